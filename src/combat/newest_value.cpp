#include "combat/newest_value.hpp"

#include <cstdint>
#include <optional>

namespace atb::combat {

bool readNewestATBValue(console::Dialogue& dialogue, battle::Unit& unit) {
  const std::optional<std::int32_t> enteredATBVal = dialogue.readInteger();
  if (!enteredATBVal) {
    return false;
  }
  unit.setUnitATBVal(*enteredATBVal);
  dialogue.say({unit.nameOfUnit(), "'s newest ATB Value is: ", unit.unitATBVal(), "."}, 3);
  return true;
}

}  // namespace atb::combat
