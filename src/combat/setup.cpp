#include "combat/setup.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "battle/roster.hpp"
#include "combat/change.hpp"
#include "combat/report.hpp"

namespace atb::combat {

namespace {

constexpr auto largest = [] { return std::numeric_limits<std::int32_t>::max(); };
// 8 MiB of units, reserved at once as address space.
constexpr std::int32_t reservedUnits = std::int32_t{1} << 18;
static_assert(sizeof(battle::Unit) * reservedUnits == std::size_t{8} << 20);

}  // namespace

bool runSetup(Dialogue& dialogue, battle::BattleState& state, Observer& observer) {
  state.turnNumber = 1;
  dialogue.say(LineEnds::one, "How many units on field? ");
  ask(state, observer, Question::unitCount, std::nullopt);
  const std::optional<std::int32_t> count =
      dialogue.readIntegerWithin(1, largest, [](std::int32_t typed) {
        return std::to_string(typed) + " is too few units; type a unit count of 1 or more.";
      });
  if (!count) {
    return false;
  }
  state.slotNumber = *count;

  // The roster grows as units are typed: the count alone may be far larger than what follows.
  // Room for up to `reservedUnits` is reserved at once; it is address space only until units
  // fill it, so a huge count costs nothing, and a roster of that size never moves as it grows.
  state.roster.reserve(static_cast<std::size_t>(std::min(state.slotNumber, reservedUnits)));
  for (std::int32_t x = 0; x < state.slotNumber; ++x) {
    dialogue.say(LineEnds::none, "Slot: ", x, " -------  ", "Unit Name: ");
    const auto slot = static_cast<std::size_t>(x);
    ask(state, observer, Question::unitName, slot);
    std::optional<std::string> nameEntered = dialogue.readWord();
    if (!nameEntered) {
      return false;
    }
    dialogue.say(LineEnds::two, "ATB Value: ");
    ask(state, observer, Question::setupValue, slot);
    const std::optional<std::int32_t> enteredATBVal =
        dialogue.readIntegerWithin(battle::lowestATBValue, largest, [](std::int32_t typed) {
          return "an ATB value of " + std::to_string(typed) +
                 " is too low to count down from; type " + std::to_string(battle::lowestATBValue) +
                 " or more.";
        });
    if (!enteredATBVal) {
      return false;
    }
    const std::int32_t nextActionCountdown = battle::defaultRoundSubtractor - *enteredATBVal;
    const battle::Unit& unit =
        state.roster.emplace_back(std::move(*nameEntered), nextActionCountdown, x);
    state.unitsEntered = x + 1;
    dialogue.say(LineEnds::two, unit.name(), " has ", nextActionCountdown, " ATB until action.");
  }

  dialogue.say(LineEnds::two, "Units and ATB values entered. Beginning Combat.");
  printTurnHeader(dialogue, state.turnNumber);
  observer.setUp(state);
  return true;
}

}  // namespace atb::combat
