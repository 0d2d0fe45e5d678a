#pragma once

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/observer.hpp"

namespace atb::combat {

// Asks for the units on the field and fills the roster, then announces turn 1. False when the
// input ended first.
[[nodiscard]] bool runSetup(Dialogue& dialogue, battle::BattleState& state,
                            Observer& observer = nobody());

}  // namespace atb::combat
