#include "combat/active_unit.hpp"

#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/answer.hpp"
#include "combat/report.hpp"
#include "combat/saved_action.hpp"

namespace atb::combat {

using console::LineEnds;

bool runActiveUnit(console::Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                   const Watch& watch) {
  battle::Unit& unit = state.roster[x];
  // No blank between the full stop and the repeated name.
  dialogue.say({unit.nameOfUnit(), " ATB is ", unit.unitATBVal(), ".", unit.nameOfUnit(),
                " is the active unit. "},
               LineEnds::two);
  dialogue.say({"Is ", unit.nameOfUnit(), " taking action? Yes or No? "}, LineEnds::two);
  tell(watch.asking, state, Question::takingAction, x);
  std::optional<std::string> answer = readAnswer(dialogue);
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

}  // namespace atb::combat
