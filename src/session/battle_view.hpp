#pragma once

#include <memory>
#include <string>

#include "session/follower.hpp"

namespace atb::session {

// A page for a second screen that players read across a room: the turn, the unit whose
// question waits, the next units to be announced with their countdowns, the units holding an
// action, the last change, and whether the battle concluded. A self-contained HTML file at
// `path` that refreshes itself, replaced whole (never half written) each time the program is
// about to wait for input and when it stops. Every name in it is text, never markup.
//
// Null, with `problem` set to the diagnostic, when the page cannot be written there.
[[nodiscard]] std::unique_ptr<Follower> openBattleView(const std::string& path,
                                                       std::string& problem);

}  // namespace atb::session
