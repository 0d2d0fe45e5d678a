#pragma once

#include "battle/state.hpp"
#include "combat/watch.hpp"
#include "console/dialogue.hpp"

namespace atb::combat {

// Runs passes over the roster until one completes after the battle-over question was answered
// "Yes". False when the input ended first.
[[nodiscard]] bool runCombatLoop(console::Dialogue& dialogue, battle::BattleState& state,
                                 const Watch& watch = unwatched);

}  // namespace atb::combat
