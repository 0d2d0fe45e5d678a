#pragma once

#include <cstddef>
#include <optional>

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/watch.hpp"

namespace atb::combat {

// Closes the turn that ended at pass position x: asks whether the battle is over, settles the
// actions kept for the next turn and opens the next turn. Returns the pass position to go on
// after: x, or the last slot number typed for a held action. Nothing when the input ended first.
[[nodiscard]] std::optional<std::size_t> runTurnEnd(Dialogue& dialogue, battle::BattleState& state,
                                                    std::size_t x, const Watch& watch = unwatched);

}  // namespace atb::combat
