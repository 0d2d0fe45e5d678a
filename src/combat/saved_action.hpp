#pragma once

#include <cstddef>

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/watch.hpp"

namespace atb::combat {

// The active unit in slot x answered "No": it saves its action, which is either used at once
// with a newest ATB value or kept for the next turn at the paused value. False when the input
// ended first.
[[nodiscard]] bool runSavedAction(Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                                  const Watch& watch = unwatched);

// Reads the unit's newest ATB value, its countdown as typed, and says what it is now. False
// when the input ended first.
[[nodiscard]] bool readNewestATBValue(Dialogue& dialogue, battle::Unit& unit);

}  // namespace atb::combat
