#include "combat/active_unit.hpp"

#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/saved_action.hpp"
#include "console/answer.hpp"

namespace atb::combat {

bool runActiveUnit(console::Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                   const Watch& watch) {
  battle::Unit& unit = state.roster[x];
  // No blank between the full stop and the repeated name.
  dialogue.say({unit.nameOfUnit(), " ATB is ", unit.unitATBVal(), ".", unit.nameOfUnit(),
                " is the active unit. "},
               2);
  dialogue.say({"Is ", unit.nameOfUnit(), " taking action? Yes or No? "}, 2);
  std::optional<std::string> answer = dialogue.readAnswer();
  if (!answer) {
    return false;
  }
  state.actionConfirmed = std::move(*answer);

  if (console::isYes(state.actionConfirmed)) {
    dialogue.say({"Commencing Action."}, 2);
    unit.setBackToBase();
    ++state.opportunityCount;
    battle::sortUnitsByATB(state.roster);
    printReadings(dialogue, state, watch);
    return true;
  }
  if (console::isNo(state.actionConfirmed)) {
    return runSkippedAction(dialogue, state, x, watch);
  }
  // Any other answer changes nothing; the unit is asked again when a pass next reaches it.
  return true;
}

}  // namespace atb::combat
