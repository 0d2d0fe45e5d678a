#pragma once

#include "console/dialogue.hpp"

namespace atb::combat {

// Exit statuses of a battle.
inline constexpr int battleConcluded = 0;
inline constexpr int inputEndedEarly = 1;

// One whole battle, from the unit count to "Battle has concluded.". Returns the exit status.
[[nodiscard]] int runBattle(console::Dialogue& dialogue);

}  // namespace atb::combat
