#include "combat/combat_loop.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "battle/roster.hpp"
#include "combat/report.hpp"
#include "combat/saved_action.hpp"
#include "combat/turn_end.hpp"

namespace atb::combat {

bool runActiveUnit(Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                   const Watch& watch) {
  battle::Unit& unit = state.roster[x];
  // No blank between the full stop and the repeated name.
  dialogue.say({unit.nameOfUnit(), " ATB is ", unit.unitATBVal(), ".", unit.nameOfUnit(),
                " is the active unit. "},
               LineEnds::two);
  dialogue.say({"Is ", unit.nameOfUnit(), " taking action? Yes or No? "}, LineEnds::two);
  tell(watch.asking, state, Question::takingAction, x);
  std::optional<std::string> answer = dialogue.readAnswer();
  if (!answer) {
    return false;
  }
  state.actionConfirmed = std::move(*answer);

  if (isYes(state.actionConfirmed)) {
    dialogue.say({"Commencing Action."}, LineEnds::two);
    unit.setBackToBase();
    ++state.opportunityCount;
    battle::sortUnitsByATB(state.roster);
    printReadings(dialogue, state.roster);
    tell(watch.reported, state, x);
    return true;
  }
  if (isNo(state.actionConfirmed)) {
    return runSavedAction(dialogue, state, x, watch);
  }
  // Any other answer changes nothing; the unit is asked again when a pass next reaches it.
  return true;
}

bool runCombatLoop(Dialogue& dialogue, battle::BattleState& state, const Watch& watch) {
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
