#include "combat/combat_loop.hpp"

#include <cstddef>

#include "battle/countdown.hpp"
#include "combat/active_unit.hpp"
#include "combat/turn_end.hpp"
#include "console/answer.hpp"

namespace atb::combat {

bool runCombatLoop(console::Dialogue& dialogue, battle::BattleState& state, const Watch& watch) {
  while (!console::isYes(state.battleOver)) {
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
      if (state.opportunityCount >= state.slotNumber && !runTurnEnd(dialogue, state, x, watch)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace atb::combat
