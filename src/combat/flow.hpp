#pragma once

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/observer.hpp"

namespace atb::combat {

// One whole battle, from the unit count to "Battle has concluded.", told to `observer` as it goes,
// played in `state`, which it begins afresh. Returns how it left off, for the dialogue (or
// whatever wraps the battle) to finish. The state is the caller's: what followed the battle may
// still read it as it ended until the caller tells them the program stopped, so that nothing
// keeps a copy of a large field. When memory runs out it is emptied, and `ended` is not told.
[[nodiscard]] Ending playBattle(Dialogue& dialogue, Observer& observer, battle::BattleState& state);
// One whole battle that nothing follows.
[[nodiscard]] Ending playBattle(Dialogue& dialogue);

// playBattle, then the dialogue's finish. Returns the exit status: battleConcluded, or
// battleNotConcluded with the cause on the error stream.
[[nodiscard]] int runBattle(Dialogue& dialogue);

}  // namespace atb::combat
