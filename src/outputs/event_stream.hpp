#pragma once

#include <memory>
#include <string>

#include "outputs/followers.hpp"

namespace atb::outputs {

// The battle's events for other programs, as JSON Lines appended to `path` (a file, or a FIFO
// that a reader follows): one object a line, each with its type and a sequence number, written
// and flushed each time the program is about to wait for input and when it stops.
//
// Null, with `problem` set to the diagnostic, when the file cannot be opened.
[[nodiscard]] std::unique_ptr<Follower> openEventStream(const std::string& path,
                                                        std::string& problem);

}  // namespace atb::outputs
