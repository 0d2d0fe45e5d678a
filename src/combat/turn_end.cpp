#include "combat/turn_end.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/change.hpp"
#include "combat/report.hpp"
#include "combat/saved_action.hpp"

namespace atb::combat {

namespace {

// Settles one held action, and the pass goes on after the slot typed for it. False when the
// input ended first, or the battle was ended.
bool settleHeldAction(Dialogue& dialogue, battle::BattleState& state, Observer& observer) {
  dialogue.say(LineEnds::three,
               "Saved action(s) confirmed. Which unit was holding action? Type their slot number.");
  ask(state, observer, Question::heldSlot, std::nullopt);
  const auto lastSlot = [&state] { return state.slotNumber - 1; };
  const std::optional<std::int32_t> slot =
      dialogue.readIntegerWithin(0, lastSlot, [lastSlot](std::int32_t typed) {
        return "there is no slot " + std::to_string(typed) + "; type a slot number from 0 to " +
               std::to_string(lastSlot()) + ".";
      });
  if (!slot) {
    // The last holder left: nobody is left to name.
    return dialogue.withdrawn();
  }
  const auto x = static_cast<std::size_t>(*slot);
  state.passPosition = x;
  sayHeldValue(dialogue, state.roster[x]);
  ask(state, observer, Question::heldValue, x);
  if (!readNewestATBValue(dialogue, state)) {
    // The unit left before its value came: it is settled with it.
    return dialogue.withdrawn();
  }
  const std::size_t named = *state.questionAbout;
  state.holders.named(state.roster[named]);
  observer.holderNamed(state, named);
  battle::sortUnitsByATB(state.roster);
  printReadings(dialogue, state.roster);
  observer.reported(state, state.passPosition, false);
  return true;
}

}  // namespace

bool runTurnEnd(Dialogue& dialogue, battle::BattleState& state, Observer& observer) {
  dialogue.say(LineEnds::two, "Is battle over? Yes or No?");
  ask(state, observer, Question::battleOver, std::nullopt);
  std::optional<std::string> answer = dialogue.readAnswer();
  if (!answer) {
    return false;
  }
  state.battleOver = std::move(*answer);
  // Only Yes ends the battle, once the pass completes.
  observer.answered(state, Question::battleOver, isYes(state.battleOver));
  ++state.turnNumber;
  observer.turnEnded(state);
  // Printed whatever the answer: a "Yes" takes effect only when the pass completes.
  dialogue.say(LineEnds::three, "Battle Continuing");

  while (state.isThereAnActionSaved) {
    // The typed slot is where the pass goes on from, whatever position the turn end began at.
    if (!settleHeldAction(dialogue, state, observer)) {
      return false;
    }
    if (!state.isThereAnActionSaved) {
      break;  // the last holder left while its question waited
    }
    dialogue.say(LineEnds::two, "Is there another unit with a Saved Action reserved? Yes or No?");
    ask(state, observer, Question::anotherHeld, std::nullopt);
    answer = dialogue.readAnswer();
    if (!answer) {
      if (dialogue.withdrawn()) {
        break;  // the last holder left: nobody is left to ask about
      }
      return false;
    }
    state.savedActionReserved = std::move(*answer);
    // Another holder is asked for after anything but No.
    observer.answered(state, Question::anotherHeld, !isNo(state.savedActionReserved));
    if (isNo(state.savedActionReserved)) {
      state.isThereAnActionSaved = false;
      dialogue.say(LineEnds::two, "Proceeding with combat.");
    }
  }

  printTurnHeader(dialogue, state.turnNumber);
  battle::sortUnitsByATB(state.roster);
  printReadings(dialogue, state.roster);
  state.opportunityCount = 0;
  // The new turn's report, told once its count has started afresh.
  observer.reported(state, state.passPosition, true);
  return true;
}

}  // namespace atb::combat
