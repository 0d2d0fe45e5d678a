#include "combat/turn_end.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "combat/newest_value.hpp"
#include "combat/turn_header.hpp"
#include "console/answer.hpp"
#include "console/report.hpp"

namespace atb::combat {

namespace {

// Settles one held action. False when the input ended first.
bool settleHeldAction(console::Dialogue& dialogue, battle::BattleState& state, std::size_t& x,
                      const Watch& watch) {
  dialogue.say(
      {"Saved action(s) confirmed. Which unit was holding action? Type their slot number."}, 3);
  const std::int32_t lastSlot = state.slotNumber - 1;
  const std::optional<std::int32_t> slot =
      dialogue.readIntegerWithin(0, lastSlot, [lastSlot](std::int32_t typed) {
        return "there is no slot " + std::to_string(typed) + "; type a slot number from 0 to " +
               std::to_string(lastSlot) + ".";
      });
  if (!slot) {
    return false;
  }
  // The typed slot is where the pass goes on from, whatever position the turn end began at.
  x = static_cast<std::size_t>(*slot);
  battle::Unit& unit = state.roster[x];
  dialogue.say(
      {unit.nameOfUnit(), " was holding their action. What is the unit's newest ATB Value?"}, 3);
  if (!readNewestATBValue(dialogue, unit)) {
    return false;
  }
  tell(watch.holderNamed, state, x);
  battle::sortUnitsByATB(state.roster);
  printReadings(dialogue, state, watch);
  return true;
}

}  // namespace

bool runTurnEnd(console::Dialogue& dialogue, battle::BattleState& state, std::size_t& x,
                const Watch& watch) {
  dialogue.say({"Is battle over? Yes or No?"}, 2);
  std::optional<std::string> answer = dialogue.readAnswer();
  if (!answer) {
    return false;
  }
  state.battleOver = std::move(*answer);
  ++state.turnNumber;
  // Printed whatever the answer: a "Yes" takes effect only when the pass completes.
  dialogue.say({"Battle Continuing"}, 3);

  while (state.isThereAnActionSaved) {
    if (!settleHeldAction(dialogue, state, x, watch)) {
      return false;
    }
    dialogue.say({"Is there another unit with a Saved Action reserved? Yes or No?"}, 2);
    answer = dialogue.readAnswer();
    if (!answer) {
      return false;
    }
    state.savedActionReserved = std::move(*answer);
    if (console::isNo(state.savedActionReserved)) {
      state.isThereAnActionSaved = false;
      dialogue.say({"Proceeding with combat."}, 2);
    }
  }

  printTurnHeader(dialogue, state.turnNumber);
  battle::sortUnitsByATB(state.roster);
  console::printReadings(dialogue, state.roster);
  state.opportunityCount = 0;
  // The new turn's report, told once its count has started afresh.
  tell(watch.turnEnded, state, x);
  return true;
}

}  // namespace atb::combat
