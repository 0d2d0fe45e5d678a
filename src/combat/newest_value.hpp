#pragma once

#include "battle/roster.hpp"
#include "console/dialogue.hpp"

namespace atb::combat {

// Reads a unit's newest ATB value, which becomes its countdown as typed, and confirms it.
// False when the input ended first.
[[nodiscard]] bool readNewestATBValue(console::Dialogue& dialogue, battle::Unit& unit);

}  // namespace atb::combat
