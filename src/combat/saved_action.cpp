#include "combat/saved_action.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/change.hpp"
#include "combat/report.hpp"

namespace atb::combat {

bool readNewestATBValue(Dialogue& dialogue, battle::BattleState& state) {
  const std::optional<std::int32_t> enteredATBVal = dialogue.readInteger();
  if (!enteredATBVal) {
    return false;
  }
  // A change while the question waited may have moved the unit.
  battle::Unit& unit = state.roster[*state.questionAbout];
  unit.setUnitATBVal(*enteredATBVal);
  dialogue.say(LineEnds::three, unit.name(), "'s newest ATB Value is: ", unit.unitATBVal(), ".");
  return true;
}

namespace {

// A saved action is settled: the flag stays set while any unit holds one for the next turn.
void settled(battle::BattleState& state) {
  if (state.holders.empty()) {
    state.isThereAnActionSaved = false;
  }
}

}  // namespace

bool runSavedAction(Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                    Observer& observer) {
  state.isThereAnActionSaved = true;
  dialogue.say(LineEnds::two, "Action Skipped.");
  {
    battle::Unit& unit = state.roster[x];
    dialogue.say(LineEnds::two, unit.name(), " has saved their action. ");
    unit.setBackToBase();
  }
  dialogue.say(LineEnds::two,
               "Saved action confirmed. Will Saved Action be used this turn? Yes or No?");
  ask(state, observer, Question::savedActionUsed, x);
  std::optional<std::string> answer = dialogue.readAnswer();
  if (!answer) {
    // The unit left with the action it saved.
    if (dialogue.withdrawn()) {
      settled(state);
    }
    return dialogue.withdrawn();
  }
  state.savedActionBeingUsed = std::move(*answer);
  x = *state.questionAbout;

  if (isYes(state.savedActionBeingUsed)) {
    observer.answered(state, Question::savedActionUsed, true);
    observer.usedNow(state, x);
    dialogue.say(LineEnds::two, state.roster[x].name(), " is using their saved action this turn. ");
    // Deliberately unordered: the unit shows its base value where it stands.
    printReadings(dialogue, state.roster);
    observer.reported(state, state.passPosition, false);
    dialogue.say(LineEnds::two, "What is their newest ATB Value?");
    ask(state, observer, Question::newestValue, x);
    if (!readNewestATBValue(dialogue, state)) {
      if (dialogue.withdrawn()) {
        settled(state);
      }
      return dialogue.withdrawn();
    }
    // A unit that kept its action for the next turn still holds it: the turn end asks for it.
    settled(state);
  } else if (isNo(state.savedActionBeingUsed)) {
    observer.answered(state, Question::savedActionUsed, false);
    battle::Unit& unit = state.roster[x];
    dialogue.say(LineEnds::three, unit.name(), " is saving their action for the next turn.");
    unit.setUnitATBVal(battle::pausedATBVal);
    ++state.opportunityCount;
    state.holders.kept(unit);
    observer.actionKept(state, x);
  } else {
    // Any other answer leaves the unit at its base, with the action still counted as saved.
    observer.answered(state, Question::savedActionUsed, std::nullopt);
  }

  battle::sortUnitsByATB(state.roster);
  printReadings(dialogue, state.roster);
  observer.reported(state, state.passPosition, false);
  return true;
}

}  // namespace atb::combat
