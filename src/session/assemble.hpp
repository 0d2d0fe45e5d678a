#pragma once

#include "combat/observer.hpp"
#include "outputs/followers.hpp"

namespace atb::session {

// Everything that follows one battle, told in this order: the onlooker first (the table and
// the session read it), the status line, the journal's recorder, then the followers (the page,
// the event stream). The recorder comes before the followers: it tells them when a replay has
// caught up, and hushes them before the end of a battle stopped for :undo. Any of them may be
// missing; followers with no follower are left out.
inline void assemble(combat::Observers& all, combat::Observer* onlooker, combat::Observer* status,
                     combat::Observer* recorder, outputs::Followers& followers) {
  for (combat::Observer* each : {onlooker, status, recorder}) {
    if (each != nullptr) {
      all.add(*each);
    }
  }
  if (!followers.empty()) {
    all.add(followers);
  }
}

}  // namespace atb::session
