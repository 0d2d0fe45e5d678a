#include "session/session.hpp"

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "combat/dialogue.hpp"
#include "combat/ending.hpp"
#include "combat/flow.hpp"
#include "journal/replay_input.hpp"
#include "outputs/followers.hpp"
#include "outputs/status_line.hpp"
#include "session/assemble.hpp"
#include "session/follower_files.hpp"
#include "session/journaled_battle.hpp"
#include "session/stopping.hpp"

namespace atb::session {

using journal::ReplayInput;
using outputs::Followers;

int runSession(const SessionOptions& options, std::istream& in, std::ostream& out,
               std::ostream& err, console::Flushing flushing) {
  if (options.journal) {
    JournaledBattle battle(options, in, out, err, flushing);
    return battle.run();
  }
  Followers followers;
  if (!openFollowers(options, followers, err)) {
    return combat::battleNotConcluded;
  }
  // Nothing follows the battle: the plain dialogue alone.
  if (!options.status && followers.empty()) {
    combat::Dialogue dialogue(in, out, err, flushing);
    const combat::Ending ending = endingOf(combat::playBattle(dialogue), dialogue, false);
    return dialogue.finish(ending, stoppedBySignal(ending));
  }
  // A status line in its place in a log of both streams, or following the dialogue.
  combat::Dialogue* talking = nullptr;
  std::optional<outputs::StatusLine> status;
  if (options.status) {
    status.emplace(
        [&talking, inPlace = options.statusInPlace](std::string_view line) {
          if (inPlace) {
            talking->diagnose(line);
          } else {
            talking->note(line);
          }
        },
        options.statusWidth);
  }
  combat::Observers both;
  assemble(both, nullptr, status ? &*status : nullptr, nullptr, followers);
  // The status line alone, or the followers alone, are told directly rather than as a list of
  // one, a call less for each question and word: 4% of a battle of 200,000 units with --view
  // (bench/run). The session tests hold each alone against both together.
  combat::Observer* all = &both;
  if (!status) {
    all = &followers;
  } else if (followers.empty()) {
    all = &*status;
  }
  // Followers deliver whenever the program is about to wait for more input.
  const std::string none;
  std::optional<ReplayInput> input;
  std::optional<std::istream> inStream;
  if (!followers.empty()) {
    input.emplace(none, std::string(), *in.rdbuf(), [all](bool mayWait) {
      if (mayWait) {
        all->waiting();
      }
      return true;
    });
    inStream.emplace(&*input);
  }
  combat::Dialogue dialogue(inStream ? *inStream : in, out, err, flushing);
  talking = &dialogue;
  followers.setDiagnoseAll([&dialogue](std::string_view message) { dialogue.diagnose(message); });
  // The status line needs no word: with it alone, the dialogue tells nobody.
  if (!followers.empty()) {
    dialogue.observe(*all);
  }
  battle::BattleState state;
  const combat::Ending ending =
      endingOf(combat::playBattle(dialogue, *all, state), dialogue, false);
  all->stopped(ending, stopCause(ending, dialogue, false));
  return dialogue.finish(ending, stoppedBySignal(ending));
}

}  // namespace atb::session
