#include "session/event_stream.hpp"

namespace atb::session {

// Placeholder until the follower is written: the option is refused.
std::unique_ptr<Follower> openEventStream(const std::string& path, std::string& problem) {
  problem = "not built yet: " + path;
  return nullptr;
}

}  // namespace atb::session
