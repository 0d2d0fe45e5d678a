#pragma once

#include "combat/dialogue.hpp"
#include "combat/observer.hpp"

namespace atb::combat {

// One whole battle, from the unit count to "Battle has concluded.", told to `observer` as it goes.
// Returns how it left off, for the dialogue (or whatever wraps the battle) to finish.
[[nodiscard]] Ending playBattle(Dialogue& dialogue, Observer& observer = nobody());

// playBattle, then the dialogue's finish. Returns the exit status: battleConcluded, or
// battleNotConcluded with the cause on the error stream.
[[nodiscard]] int runBattle(Dialogue& dialogue);

}  // namespace atb::combat
