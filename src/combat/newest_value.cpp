/*
 * Stores one typed integer as a unit's countdown, then confirms it by reading the value back from
 * the unit.
 */
#include "combat/newest_value.hpp"

#include <cstdint>
#include <optional>

namespace atb::combat {

using console::LineEnds;

bool readNewestATBValue(console::Dialogue& dialogue, battle::Unit& unit) {
  const std::optional<std::int32_t> enteredATBVal = dialogue.readInteger();
  // Without an integer the unit keeps its old countdown.
  if (!enteredATBVal) {
    return false;
  }
  unit.setUnitATBVal(*enteredATBVal);
  dialogue.say({unit.nameOfUnit(), "'s newest ATB Value is: ", unit.unitATBVal(), "."},
               LineEnds::three);
  return true;
}

}  // namespace atb::combat
