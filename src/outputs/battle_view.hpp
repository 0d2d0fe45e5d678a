#pragma once

#include <memory>
#include <string>

#include "outputs/followers.hpp"

namespace atb::outputs {

// A page for a second screen that players read across a room: the turn, the unit whose
// question waits, the next units to be announced with their countdowns, the units holding an
// action, what just happened and the last happenings, whether the battle concluded or stopped
// and why, and when the page was written. A self-contained HTML file at
// `path` that refreshes itself, replaced whole (never half written) when the program is about
// to wait for input and when it stops, if it changed. Every name in it is text, never markup.
// A first page is written at once.
//
// Null, with `problem` set to the diagnostic, when the page cannot be written there, or when
// something other than a page this program wrote (or an empty file) is there: it is never
// replaced.
[[nodiscard]] std::unique_ptr<Follower> openBattleView(const std::string& path,
                                                       std::string& problem);

}  // namespace atb::outputs
