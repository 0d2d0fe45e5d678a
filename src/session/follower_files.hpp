#pragma once

#include <iosfwd>

#include "outputs/followers.hpp"
#include "session/session.hpp"

namespace atb::session {

// The outputs the options ask for, opened before the battle: the page's file (--view), the
// events' file (--events) and the served view (--serve). No file is written over or into that
// is the journal or a standard stream, nor one that another option names too. False, said on
// `err`, when one cannot be opened; nothing is written then.
[[nodiscard]] bool openFollowers(const SessionOptions& options, outputs::Followers& followers,
                                 std::ostream& err);

}  // namespace atb::session
