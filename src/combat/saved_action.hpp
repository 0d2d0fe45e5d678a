#pragma once

#include <cstddef>

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/observer.hpp"

namespace atb::combat {

// The active unit in slot x answered "No": it saves its action, which is either used at once
// with a newest ATB value or kept for the next turn at the paused value. False when the input
// ended first, or the battle was ended.
[[nodiscard]] bool runSavedAction(Dialogue& dialogue, battle::BattleState& state, std::size_t x,
                                  Observer& observer = nobody());

// Reads the newest ATB value of the unit the question is about, its countdown as typed, and
// says what it is now. False when the input ended first, or a change withdrew the question.
[[nodiscard]] bool readNewestATBValue(Dialogue& dialogue, battle::BattleState& state);

}  // namespace atb::combat
