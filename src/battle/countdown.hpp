#pragma once

#include "battle/roster.hpp"

namespace atb::battle {

// When every countdown is 2 or more, no unit can come due in the next pass: each only ticks
// once, and nothing is asked or printed. Takes all such passes at once, leaving the roster as
// they would have, with the lowest countdown at 1.
void skipSilentPasses(Roster& roster);

}  // namespace atb::battle
