#pragma once

#include <cstddef>

#include "battle/state.hpp"
#include "combat/watch.hpp"
#include "console/dialogue.hpp"

namespace atb::combat {

// Closes the turn: asks whether the battle is over, settles the actions kept for the next turn
// and opens the next turn. Each slot number typed for a held action becomes the pass position
// `x`. False when the input ended first.
[[nodiscard]] bool runTurnEnd(console::Dialogue& dialogue, battle::BattleState& state,
                              std::size_t& x, const Watch& watch = unwatched);

}  // namespace atb::combat
