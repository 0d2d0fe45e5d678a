#include "session/journaled_battle.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "combat/change.hpp"
#include "combat/ending.hpp"
#include "combat/flow.hpp"
#include "console/diagnostic.hpp"
#include "journal/journal_format.hpp"
#include "journal/replay_input.hpp"
#include "session/assemble.hpp"
#include "session/follower_files.hpp"
#include "session/stopping.hpp"

namespace atb::session {

namespace {

using journal::checkJournal;
using journal::JournalCheck;
using journal::notTakenThere;
using journal::ReplayInput;
using journal::ReplayOutput;
using table::Table;

std::size_t countLines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

void JournaledBattle::seat() {
  table_.seat(*dialogue_, [this] {
    dialogue_->flush();
    // A question that names its unit names it as it is called now.
    if (const battle::BattleState* state = onlooker_.state();
        state != nullptr && combat::sayAgainByName(*dialogue_, *state)) {
      return;
    }
    const std::string question = outBuffer_.since(dialogue_->messageStart());
    dialogue_->say(combat::LineEnds::none, question);
  });
}

void JournaledBattle::taken(std::string_view word) {
  undoEcho_.taken(word);
  ++taken_;
  if (taken_ <= replayed_) {
    if (checking_) {
      check(word);
    }
    if (taken_ == replayed_ && refusal_.empty()) {
      followers_.caughtUp();
      dialogue_->flush();
      outBuffer_.setMode(ReplayOutput::Mode::hold);
      errBuffer_.setMode(ReplayOutput::Mode::hold);
      seat();
    }
  } else if (refusal_.empty()) {
    journal_.append(word);
  }
}

void JournaledBattle::check(std::string_view word) {
  if (!refusal_.empty()) {
    return;
  }
  const std::size_t end = journal_.words().find('\n', nextLine_);
  const std::string_view line = journal_.words().substr(nextLine_, end - nextLine_);
  nextLine_ = end + 1;
  if (word == line) {
    return;
  }
  refusal_ =
      "line " + std::to_string(taken_) + ": " + notTakenThere(word, line, line.starts_with(word));
  // Nothing of a refused journal is shown, nor heard by the followers.
  followers_.hush();
  outBuffer_.restart(ReplayOutput::Mode::discard);
  errBuffer_.restart(ReplayOutput::Mode::discard);
}

bool JournaledBattle::checked(bool concluded) {
  if (!checking_) {
    return refusal_.empty();
  }
  checking_ = false;
  if (refusal_.empty() && taken_ < replayed_) {
    std::string_view rest = journal_.words().substr(nextLine_);
    rest = rest.substr(0, rest.find('\n'));
    refusal_ = "line " + std::to_string(taken_ + 1) + ": " +
               (concluded ? "comes after the battle concluded" : notTakenThere({}, rest, false));
  }
  if (!refusal_.empty()) {
    return false;
  }
  if (!journal_.tornTail().empty()) {
    const std::string tail = journal_.tornTail();
    if (!journal_.cutTornTail()) {
      return false;
    }
    console::writeDiagnostic(
        err_, journalName() + ": dropped its unfinished last line " + console::quoteWord(tail));
  }
  return true;
}

void JournaledBattle::release() {
  if (released_) {
    return;
  }
  released_ = true;
  if (!resumeNote_.empty()) {
    // The turn the battle stands at now, which a turn end may have advanced before its report.
    console::writeDiagnostic(err_,
                             resumeNote_ + "; turn " + std::to_string(onlooker_.turn()) + ".");
    resumeNote_.clear();
  }
  // Both streams' held text comes out in the order it was written.
  outBuffer_.release();
  errBuffer_.release();
}

bool JournaledBattle::open() {
  if (!journal_.open()) {
    console::writeDiagnostic(err_, journal_.problem());
    return false;
  }
  // Checked as it is read, so that a file that is no journal is never read whole.
  const JournalCheck found = checkJournal(journal_);
  if (found.outOfMemory) {
    // The journal is not at fault, and stays as it was.
    console::writeDiagnostic(err_, "memory exhausted");
    return false;
  }
  if (!found.fault.empty()) {
    console::writeDiagnostic(err_, journalName() + " " + found.fault);
    return false;
  }
  if (!journal_.problem().empty() ||
      !journal_.load(found.linesEnd, found.tailSize, found.tailStart)) {
    console::writeDiagnostic(err_, journal_.problem());
    return false;
  }
  replayed_ = found.lines;
  replaying_ = replayed_ > 0;
  checking_ = replaying_;
  if (replaying_) {
    resumeNote_ = "resumed " + console::quoteWord(*options_.journal) + ": replayed " +
                  std::to_string(replayed_) + (replayed_ == 1 ? " word" : " words");
  }
  return true;
}

int JournaledBattle::run() {
  try {
    if (!open() || !openFollowers(options_, followers_, err_)) {
      return combat::battleNotConcluded;
    }
    // A status line follows the report it is about and comes before the question after it,
    // held back with the round's other output while a replay is not done.
    if (options_.status) {
      status_.emplace(
          [this](std::string_view line) {
            dialogue_->flush();
            console::writeDiagnostic(errors_, line);
          },
          options_.statusWidth);
    }
    assemble(all_, &onlooker_, status_ ? &*status_ : nullptr, this, followers_);
    while (true) {
      if (const std::optional<int> status = playRound()) {
        return *status;
      }
    }
  } catch (const std::bad_alloc&) {
    // Outside the battle itself: while reading the journal or holding output back. What was
    // due is still shown unless the journal was found wanting.
    if (refusal_.empty() && !checking_) {
      release();
    }
    console::writeDiagnostic(err_, "memory exhausted");
    return combat::battleNotConcluded;
  }
}

std::optional<int> JournaledBattle::playRound() {
  taken_ = 0;
  // A battle played again after :undo says what a resumed one would.
  countdownNoted_ = false;
  // Afresh, everything shows at once. A replay throws away what its words bring, holds back
  // what follows the last of them, and shows that once the battle waits for the user.
  using Mode = ReplayOutput::Mode;
  released_ = !replaying_;
  const Mode first = !replaying_ ? Mode::pass : replayed_ == 0 ? Mode::hold : Mode::discard;
  outBuffer_.restart(first);
  errBuffer_.restart(first);
  // The followers hear nothing of a replay until it is back where the battle stands.
  if (replaying_) {
    followers_.replaying(!resumeNote_.empty(), replayed_);
  }

  ReplayInput input(journal_.words(), std::move(carried_), *in_.rdbuf(), [this](bool mayWait) {
    if (!checked()) {
      return false;
    }
    // Nothing taken is lost once the program waits for the user; input that is ready (a
    // pipe's, a file's) is taken first.
    const bool synced = !mayWait || journal_.sync();
    if (const std::string notice = journal_.takeNotice(); !notice.empty()) {
      console::writeDiagnostic(err_, notice);
    }
    release();
    followers_.readingOn();
    if (mayWait) {
      all_.waiting();
    }
    return synced;
  });
  carried_.clear();
  std::istream inStream(&input);
  combat::Dialogue dialogue(inStream, out_, errors_, flushing_);
  // At the table a refused command is said and typed again; the journal's own were checked.
  dialogue.setStopAtRefusedCommand(false);
  dialogue_ = &dialogue;
  followers_.setDiagnoseAll([&dialogue](std::string_view message) { dialogue.diagnose(message); });
  // The journal's words are replayed as they stand; what the person types goes by the table's
  // rules (seated once the replay's last word is taken).
  if (replayed_ == 0) {
    seat();
  }
  onlooker_.restart();
  dialogue.observe(all_);
  combat::Ending ending = combat::playBattle(dialogue, all_, state_);
  // Nothing told after the battle needs the round's dialogue, which goes with the round.
  dialogue_ = nullptr;

  if (checking_ && ending == combat::Ending::outOfMemory) {
    // The journal is not at fault, and stays as it was; nothing of the replay is due.
    console::writeDiagnostic(err_, "memory exhausted");
    return combat::battleNotConcluded;
  }
  if (!checked(ending == combat::Ending::concluded)) {
    console::writeDiagnostic(err_, journalName() + " " + refusal_);
    return combat::battleNotConcluded;
  }
  if (table_.stop() == Table::Stop::undo) {
    // :undo: what was asked is on screen already. The battle is played again without the last
    // word, and whatever was typed after :undo is read after the replay.
    dialogue.flush();
    carried_ = dialogue.takeUnread() + input.takeUnread();
    std::string dropped;
    const bool tookBack = journal_.dropLast(dropped);
    if (tookBack || journal_.problem().empty()) {
      const std::string& typed = undoEcho_.typed(dropped);
      console::writeDiagnostic(err_, tookBack ? "took back " + console::quoteWord(typed)
                                              : std::string("nothing to take back"));
      if (tookBack) {
        all_.undone(dropped);
      }
      replayed_ = countLines(journal_.words());
      replaying_ = true;
      return std::nullopt;
    }
  }
  if (!journal_.sync() && ending == combat::Ending::concluded) {
    ending = combat::Ending::stopped;
  }
  if (const std::string notice = journal_.takeNotice(); !notice.empty()) {
    console::writeDiagnostic(err_, notice);
  }
  release();
  const bool quit = table_.stop() == Table::Stop::quit;
  ending = endingOf(ending, dialogue, quit);
  if (ending == combat::Ending::concluded && replayed_ > 0 && taken_ == replayed_) {
    // Run again on a journal whose battle concluded: nothing to go on with.
    console::writeDiagnostic(err_, "the battle in " + console::quoteWord(*options_.journal) +
                                       " has concluded; to start another, name a new file: " +
                                       journalCommand("NEW-FILE", options_.repeated));
  }
  all_.stopped(ending, !journal_.problem().empty() ? std::string("journal error")
                                                   : stopCause(ending, dialogue, quit));
  const int exitStatus = dialogue.finish(
      ending, journal_.problem().empty() ? leaving(dialogue, ending) : journal_.problem());
  followers_.setDiagnoseAll(
      [this](std::string_view message) { console::writeDiagnostic(err_, message); });
  return exitStatus;
}

std::string JournaledBattle::leaving(const combat::Dialogue& dialogue,
                                     combat::Ending ending) const {
  // A name that cannot be pasted is not printed as if it could: its escapes would name another
  // file.
  const std::string name = console::quoteForShell(*options_.journal);
  const std::string command = name.empty() ? "" : journalCommand(name, options_.repeated);
  const std::string kept =
      "the battle is kept in " + console::quoteWord(*options_.journal) +
      (command.empty() ? "; its name cannot be typed at a shell: to go on with it, rename the "
                         "file and type: " +
                             journalCommand("NEW-NAME", options_.repeated)
                       : "; to go on with it, type: " + command);
  if (table_.stop() == Table::Stop::quit) {
    return "quit: " + kept;
  }
  if (ending == combat::Ending::signalled) {
    return std::string(signalWords()) + ": " + kept;
  }
  if (ending == combat::Ending::stopped && dialogue.readError() == 0) {
    return "input ended before the battle concluded; " + kept;
  }
  return "";
}

}  // namespace atb::session
