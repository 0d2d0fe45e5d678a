#pragma once

#include "battle/roster.hpp"

namespace atb::battle {

// Orders the roster by current countdown, largest first. Units with equal countdowns keep
// their relative order.
void sortUnitsByATB(Roster& roster);

}  // namespace atb::battle
