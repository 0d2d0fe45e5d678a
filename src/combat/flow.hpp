#pragma once

#include "console/dialogue.hpp"

namespace atb::combat {

// One whole battle, from the unit count to "Battle has concluded.". Returns the exit status:
// console::battleConcluded, or console::battleNotConcluded with the cause on the error stream.
[[nodiscard]] int runBattle(console::Dialogue& dialogue);

}  // namespace atb::combat
