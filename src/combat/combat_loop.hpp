#pragma once

#include <cstddef>

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/observer.hpp"

namespace atb::combat {

// Runs passes over the roster until one completes after the battle-over question was answered
// "Yes". False when the input ended first.
[[nodiscard]] bool runCombatLoop(Dialogue& dialogue, battle::BattleState& state,
                                 Observer& observer = nobody());

// Announces the due unit at the pass position and asks whether it takes its action. False when
// the input ended first, or the battle was ended.
[[nodiscard]] bool runActiveUnit(Dialogue& dialogue, battle::BattleState& state,
                                 Observer& observer = nobody());

}  // namespace atb::combat
