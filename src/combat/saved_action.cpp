#include "combat/saved_action.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/report.hpp"

namespace atb::combat {

bool readNewestATBValue(Dialogue& dialogue, battle::Unit& unit) {
  const std::optional<std::int32_t> enteredATBVal = dialogue.readInteger();
  if (!enteredATBVal) {
    return false;
  }
  unit.setUnitATBVal(*enteredATBVal);
  dialogue.say({unit.nameOfUnit(), "'s newest ATB Value is: ", unit.unitATBVal(), "."},
               LineEnds::three);
  return true;
}

bool runSavedAction(Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                    const Watch& watch) {
  battle::Unit& unit = state.roster[x];
  state.isThereAnActionSaved = true;
  dialogue.say({"Action Skipped."}, LineEnds::two);
  dialogue.say({unit.nameOfUnit(), " has saved their action. "}, LineEnds::two);
  unit.setBackToBase();
  dialogue.say({"Saved action confirmed. Will Saved Action be used this turn? Yes or No?"},
               LineEnds::two);
  tell(watch.asking, state, Question::savedActionUsed, x);
  std::optional<std::string> answer = dialogue.readAnswer();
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
