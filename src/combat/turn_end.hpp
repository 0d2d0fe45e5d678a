#pragma once

#include <cstddef>
#include <optional>

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/observer.hpp"

namespace atb::combat {

// Closes the turn that ended at the pass position: asks whether the battle is over, settles the
// actions kept for the next turn and opens the next turn. The pass goes on after the position
// it began at, or after the last slot number typed for a held action. False when the input
// ended first, or the battle was ended.
[[nodiscard]] bool runTurnEnd(Dialogue& dialogue, battle::BattleState& state,
                              Observer& observer = nobody());

}  // namespace atb::combat
