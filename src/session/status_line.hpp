#pragma once

#include <functional>
#include <string_view>

#include "combat/watch.hpp"

namespace atb::session {

// Where a status line goes: a diagnostic line of its own on the error stream.
using ShowLine = std::function<void(std::string_view line)>;

// A watch that shows, after every readings report, one line through `show` for the person at the
// table: the turn, the actions counted of the unit count, the next three units to be announced
// if no answer changes anything (those due in the same pass in slot order), and the units that
// kept an action and were not yet named at a turn end, with their slots.
// After a turn end whose battle-over answer was Yes with slots left in the pass, one more line
// says that the battle ends once the pass completes.
[[nodiscard]] combat::Watch statusWatch(const ShowLine& show);

}  // namespace atb::session
