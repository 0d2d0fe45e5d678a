#pragma once

#include <iosfwd>

#include "combat/watch.hpp"

namespace atb::session {

// A watch that writes, after every readings report, one line on `err` for the person at the
// table: the turn, the actions counted of the unit count, the three units closest to acting
// (ties in slot order) and the units that kept an action and were not yet named at a turn end.
// After a turn end whose battle-over answer was Yes with slots left in the pass, one more line
// says that the battle ends once the pass completes.
[[nodiscard]] combat::Watch statusWatch(std::ostream& err);

}  // namespace atb::session
