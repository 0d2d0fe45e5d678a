/*
 * Settles how a battle left off and puts the reason into words. endingOf goes first, since it may
 * change the ending that stopCause and stoppedBySignal are then given.
 */
#include "session/stopping.hpp"

#include <cerrno>

#include "console/process.hpp"
#include "console/stream_error.hpp"

namespace atb::session {

std::string_view signalWords() {
  switch (console::stopSignal()) {
    case console::StopSignal::interrupted:
      return "interrupted";
    case console::StopSignal::hungUp:
      return "hung up";
    case console::StopSignal::terminated:
      return "terminated";
    case console::StopSignal::none:
      break;
  }
  return {};
}

combat::Ending endingOf(combat::Ending ending, combat::Dialogue& dialogue, bool quit) {
  // Flushing comes before writeError is asked, or a failure to write the last words would go
  // unnoticed.
  dialogue.flush();
  if (ending == combat::Ending::concluded && dialogue.writeError() != 0) {
    ending = combat::Ending::stopped;
  }
  // A battle that concluded but could not write its last words is stopped by now, so a hang-up
  // turns it into signalled here. One whose words were written stays concluded even if a signal
  // came.
  return ending == combat::Ending::stopped && !quit && !signalWords().empty()
             ? combat::Ending::signalled
             : ending;
}

std::string stopCause(combat::Ending ending, const combat::Dialogue& dialogue, bool quit) {
  switch (ending) {
    case combat::Ending::concluded:
      return {};
    case combat::Ending::outOfMemory:
      return "memory exhausted";
    case combat::Ending::signalled:
      return std::string(signalWords());
    case combat::Ending::stopped:
      break;
  }
  // The order ranks the causes: :quit hides a write error, and a write error hides whatever
  // happened to the input.
  if (quit) {
    return "quit";
  }
  if (const int error = dialogue.writeError(); error != 0) {
    // Output held back in memory fails for want of it.
    return error == ENOMEM ? "memory exhausted" : console::describeFailure("write", error);
  }
  // A read that failed inside the command cut it short: the failure is the cause.
  if (dialogue.stoppedAtCommand() && dialogue.readError() == 0) {
    return "refused command";
  }
  return dialogue.readError() != 0 ? "read error" : "input ended";
}

std::string stoppedBySignal(combat::Ending ending) {
  return ending == combat::Ending::signalled
             ? std::string(signalWords()) + " before the battle concluded."
             : std::string();
}

}  // namespace atb::session
