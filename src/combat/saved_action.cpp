#include "combat/saved_action.hpp"

#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/newest_value.hpp"
#include "console/answer.hpp"

namespace atb::combat {

bool runSkippedAction(console::Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                      const Watch& watch) {
  battle::Unit& unit = state.roster[x];
  state.isThereAnActionSaved = true;
  dialogue.say({"Action Skipped."}, 2);
  dialogue.say({unit.nameOfUnit(), " has saved their action. "}, 2);
  unit.setBackToBase();
  dialogue.say({"Saved action confirmed. Will Saved Action be used this turn? Yes or No?"}, 2);
  std::optional<std::string> answer = dialogue.readAnswer();
  if (!answer) {
    return false;
  }
  state.savedActionBeingUsed = std::move(*answer);

  if (console::isYes(state.savedActionBeingUsed)) {
    dialogue.say({unit.nameOfUnit(), " is using their saved action this turn. "}, 2);
    // Deliberately unordered: the unit shows its base value where it stands.
    printReadings(dialogue, state, watch);
    dialogue.say({"What is their newest ATB Value?"}, 2);
    if (!readNewestATBValue(dialogue, unit)) {
      return false;
    }
    state.isThereAnActionSaved = false;
  } else if (console::isNo(state.savedActionBeingUsed)) {
    dialogue.say({unit.nameOfUnit(), " is saving their action for the next turn."}, 3);
    unit.setUnitATBVal(battle::pausedATBVal);
    ++state.opportunityCount;
    tell(watch.actionKept, state, x);
  }
  // Any other answer leaves the unit at its base, with the action still counted as saved.

  battle::sortUnitsByATB(state.roster);
  printReadings(dialogue, state, watch);
  return true;
}

}  // namespace atb::combat
