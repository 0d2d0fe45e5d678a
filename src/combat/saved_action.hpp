#pragma once

#include <cstddef>

#include "battle/state.hpp"
#include "combat/watch.hpp"
#include "console/dialogue.hpp"

namespace atb::combat {

// The active unit in slot x answered "No": it saves its action, which is either used at once
// with a newest ATB value or kept for the next turn at the paused value. False when the input
// ended first.
[[nodiscard]] bool runSavedAction(console::Dialogue& dialogue, battle::BattleState& state,
                                  std::size_t x, const Watch& watch = unwatched);

}  // namespace atb::combat
