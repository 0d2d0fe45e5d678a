#pragma once

#include "console/dialogue.hpp"

namespace atb::combat {

// One whole battle, from the unit count to "Battle has concluded.". Returns the exit status:
// console::battleConcluded, or console::inputEndedEarly.
[[nodiscard]] int runBattle(console::Dialogue& dialogue);

}  // namespace atb::combat
