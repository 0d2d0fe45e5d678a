#pragma once

#include <cstddef>

#include "battle/state.hpp"
#include "combat/watch.hpp"
#include "console/dialogue.hpp"

namespace atb::combat {

// Announces the due unit in slot x and asks whether it takes its action. False when the input
// ended first.
[[nodiscard]] bool runActiveUnit(console::Dialogue& dialogue, battle::BattleState& state,
                                 std::size_t x, const Watch& watch = unwatched);

}  // namespace atb::combat
