#pragma once

#include <string>
#include <string_view>

#include "combat/dialogue.hpp"
#include "combat/ending.hpp"

namespace atb::session {

// How a session stops and says so: the ending a battle left off with, and its cause in the
// followers' words and on leaving.

// A signal's stop in plain words ("interrupted", "hung up", "terminated"); empty when no
// signal came.
[[nodiscard]] std::string_view signalWords();

// How the battle left off, once what it said is flushed: a battle whose last words could not
// be written did not conclude, and one stopped while a signal came stopped for it unless :quit
// was typed (a write that failed then is the signal's doing: a terminal hung up).
[[nodiscard]] combat::Ending endingOf(combat::Ending ending, combat::Dialogue& dialogue, bool quit);

// Why a battle that did not conclude stopped, in a follower's words: the dialogue's exit
// diagnostic says the same.
[[nodiscard]] std::string stopCause(combat::Ending ending, const combat::Dialogue& dialogue,
                                    bool quit);

// What a battle with no journal says when a signal stopped it; empty for any other ending.
[[nodiscard]] std::string stoppedBySignal(combat::Ending ending);

}  // namespace atb::session
