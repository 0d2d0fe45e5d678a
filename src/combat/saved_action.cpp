#include "combat/saved_action.hpp"

#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/answer.hpp"
#include "combat/newest_value.hpp"
#include "combat/report.hpp"

namespace atb::combat {

using console::LineEnds;

bool runSavedAction(console::Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                    const Watch& watch) {
  battle::Unit& unit = state.roster[x];
  state.isThereAnActionSaved = true;
  dialogue.say({"Action Skipped."}, LineEnds::two);
  dialogue.say({unit.nameOfUnit(), " has saved their action. "}, LineEnds::two);
  unit.setBackToBase();
  dialogue.say({"Saved action confirmed. Will Saved Action be used this turn? Yes or No?"},
               LineEnds::two);
  tell(watch.asking, state, Question::savedActionUsed, x);
  std::optional<std::string> answer = readAnswer(dialogue);
  if (!answer) {
    return false;
  }
  state.savedActionBeingUsed = std::move(*answer);

  if (isYes(state.savedActionBeingUsed)) {
    dialogue.say({unit.nameOfUnit(), " is using their saved action this turn. "}, LineEnds::two);
    // Deliberately unordered: the unit shows its base value where it stands.
    printReadings(dialogue, state.roster);
    tell(watch.reported, state, x);
    dialogue.say({"What is their newest ATB Value?"}, LineEnds::two);
    tell(watch.asking, state, Question::newestValue, x);
    if (!readNewestATBValue(dialogue, unit)) {
      return false;
    }
    state.isThereAnActionSaved = false;
  } else if (isNo(state.savedActionBeingUsed)) {
    dialogue.say({unit.nameOfUnit(), " is saving their action for the next turn."},
                 LineEnds::three);
    unit.setUnitATBVal(battle::pausedATBVal);
    ++state.opportunityCount;
    tell(watch.actionKept, state, x);
  }
  // Any other answer leaves the unit at its base, with the action still counted as saved.

  battle::sortUnitsByATB(state.roster);
  printReadings(dialogue, state.roster);
  tell(watch.reported, state, x);
  return true;
}

}  // namespace atb::combat
