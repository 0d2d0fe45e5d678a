#include "combat/combat_loop.hpp"

#include <cstddef>
#include <optional>

#include "battle/countdown.hpp"
#include "combat/active_unit.hpp"
#include "combat/answer.hpp"
#include "combat/turn_end.hpp"

namespace atb::combat {

bool runCombatLoop(console::Dialogue& dialogue, battle::BattleState& state, const Watch& watch) {
  while (!isYes(state.battleOver)) {
    battle::skipSilentPasses(state.roster);
    // x is the pass position. Orderings move units under it, and a turn end may set it, so a
    // unit can be ticked twice in one pass or not at all.
    for (std::size_t x = 0; x < state.roster.size(); ++x) {
      battle::Unit& unit = state.roster[x];
      unit.tick();
      const bool actionEngaged = unit.isDue();
      if (actionEngaged && !runActiveUnit(dialogue, state, x, watch)) {
        return false;
      }
      if (state.opportunityCount >= state.slotNumber) {
        const std::optional<std::size_t> next = runTurnEnd(dialogue, state, x, watch);
        if (!next) {
          return false;
        }
        x = *next;
      }
    }
  }
  return true;
}

}  // namespace atb::combat
