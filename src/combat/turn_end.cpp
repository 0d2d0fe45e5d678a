#include "combat/turn_end.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/report.hpp"
#include "combat/saved_action.hpp"

namespace atb::combat {

namespace {

// Settles one held action. The slot typed for it, or nothing when the input ended first.
std::optional<std::size_t> settleHeldAction(Dialogue& dialogue, battle::BattleState& state,
                                            const Watch& watch) {
  dialogue.say(
      {"Saved action(s) confirmed. Which unit was holding action? Type their slot number."},
      LineEnds::three);
  tell(watch.asking, state, Question::heldSlot, std::nullopt);
  const std::int32_t lastSlot = state.slotNumber - 1;
  const std::optional<std::int32_t> slot =
      dialogue.readIntegerWithin(0, lastSlot, [lastSlot](std::int32_t typed) {
        return "there is no slot " + std::to_string(typed) + "; type a slot number from 0 to " +
               std::to_string(lastSlot) + ".";
      });
  if (!slot) {
    return std::nullopt;
  }
  const auto x = static_cast<std::size_t>(*slot);
  battle::Unit& unit = state.roster[x];
  dialogue.say(
      {unit.nameOfUnit(), " was holding their action. What is the unit's newest ATB Value?"},
      LineEnds::three);
  tell(watch.asking, state, Question::heldValue, x);
  if (!readNewestATBValue(dialogue, unit)) {
    return std::nullopt;
  }
  tell(watch.holderNamed, state, x);
  battle::sortUnitsByATB(state.roster);
  printReadings(dialogue, state.roster);
  tell(watch.reported, state, x);
  return x;
}

}  // namespace

std::optional<std::size_t> runTurnEnd(Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                                      const Watch& watch) {
  dialogue.say({"Is battle over? Yes or No?"}, LineEnds::two);
  tell(watch.asking, state, Question::battleOver, std::nullopt);
  std::optional<std::string> answer = dialogue.readAnswer();
  if (!answer) {
    return std::nullopt;
  }
  state.battleOver = std::move(*answer);
  ++state.turnNumber;
  // Printed whatever the answer: a "Yes" takes effect only when the pass completes.
  dialogue.say({"Battle Continuing"}, LineEnds::three);

  while (state.isThereAnActionSaved) {
    // The typed slot is where the pass goes on from, whatever position the turn end began at.
    const std::optional<std::size_t> slot = settleHeldAction(dialogue, state, watch);
    if (!slot) {
      return std::nullopt;
    }
    x = *slot;
    dialogue.say({"Is there another unit with a Saved Action reserved? Yes or No?"}, LineEnds::two);
    tell(watch.asking, state, Question::anotherHeld, std::nullopt);
    answer = dialogue.readAnswer();
    if (!answer) {
      return std::nullopt;
    }
    state.savedActionReserved = std::move(*answer);
    if (isNo(state.savedActionReserved)) {
      state.isThereAnActionSaved = false;
      dialogue.say({"Proceeding with combat."}, LineEnds::two);
    }
  }

  printTurnHeader(dialogue, state.turnNumber);
  battle::sortUnitsByATB(state.roster);
  printReadings(dialogue, state.roster);
  state.opportunityCount = 0;
  // The new turn's report, told once its count has started afresh.
  tell(watch.turnEnded, state, x);
  return x;
}

}  // namespace atb::combat
