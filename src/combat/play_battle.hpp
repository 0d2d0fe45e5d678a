#pragma once

#include "combat/watch.hpp"
#include "console/dialogue.hpp"

namespace atb::combat {

// One whole battle, from the unit count to "Battle has concluded.", told to `watch` as it goes.
// Returns how it left off, for the dialogue (or whatever wraps the battle) to finish.
[[nodiscard]] console::Ending playBattle(console::Dialogue& dialogue,
                                         const Watch& watch = unwatched);

// playBattle, then the dialogue's finish. Returns the exit status: console::battleConcluded, or
// console::battleNotConcluded with the cause on the error stream.
[[nodiscard]] int runBattle(console::Dialogue& dialogue);

}  // namespace atb::combat
