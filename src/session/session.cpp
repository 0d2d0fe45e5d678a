#include "session/session.hpp"

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

#include "combat/flow.hpp"
#include "console/diagnostic.hpp"
#include "console/exit_status.hpp"
#include "console/input.hpp"
#include "console/quote.hpp"
#include "session/journal_file.hpp"
#include "session/replay_input.hpp"
#include "session/replay_output.hpp"
#include "session/status_line.hpp"

namespace atb::session {

namespace {

std::size_t countWords(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (const char byte : text) {
    const bool white = console::isWhiteSpace(static_cast<unsigned char>(byte));
    words += !white && !inWord ? 1 : 0;
    inWord = !white;
  }
  return words;
}

// A battle whose every taken word goes to a journal. The battle is a function of its words, so
// resuming and undoing are both a replay: the journal's words are fed to a fresh battle with
// its output thrown away, up to the last of them; what the battle prints after that word (the
// question now waiting) is held back until the battle asks for live input, then shown.
class JournaledBattle {
 public:
  JournaledBattle(const SessionOptions& options, std::istream& in, std::ostream& out,
                  std::ostream& err, console::Flushing flushing)
      : options_(options),
        in_(in),
        err_(err),
        flushing_(flushing),
        journal_(*options.journal),
        outBuffer_(*out.rdbuf()),
        errBuffer_(*err.rdbuf()),
        out_(&outBuffer_),
        errors_(&errBuffer_) {}

  int run();

 private:
  // Plays the battle once, replaying the journal first. The exit status, or nothing when :undo
  // stopped it and the battle is to be played again.
  std::optional<int> playRound();
  // Shows what the replay held back, after a line saying what was replayed.
  void release();

  const SessionOptions& options_;
  std::istream& in_;
  std::ostream& err_;
  console::Flushing flushing_;
  JournalFile journal_;
  ReplayOutput outBuffer_;
  ReplayOutput errBuffer_;
  std::ostream out_;
  std::ostream errors_;

  // Said once, when the first round has replayed a journal left by an earlier session.
  std::string resumeNote_;
  // Whether the next round replays; a battle afresh shows everything at once.
  bool replaying_ = false;
  // Bytes read from standard input that a round stopped by :undo had not taken yet.
  std::string carried_;
  std::size_t replayed_ = 0;
  std::int64_t turn_ = 1;
  bool released_ = false;
};

void JournaledBattle::release() {
  if (released_) {
    return;
  }
  released_ = true;
  if (!resumeNote_.empty()) {
    console::writeDiagnostic(err_, resumeNote_ + "; turn " + std::to_string(turn_) + ".");
    resumeNote_.clear();
  }
  // The dialogue first: a status line held back belongs after the report it follows.
  outBuffer_.release();
  errBuffer_.release();
}

int JournaledBattle::run() {
  if (const std::string problem = journal_.open(); !problem.empty()) {
    console::writeDiagnostic(err_, problem);
    return console::battleNotConcluded;
  }
  if (!journal_.tornTail().empty()) {
    console::writeDiagnostic(err_, "journal " + console::quoteWord(*options_.journal) +
                                       ": dropped its unfinished last line " +
                                       console::quoteWord(journal_.tornTail()));
  }
  replayed_ = countWords(journal_.words());
  replaying_ = replayed_ > 0;
  if (replaying_) {
    resumeNote_ = "resumed " + console::quoteWord(*options_.journal) + ": replayed " +
                  std::to_string(replayed_) + (replayed_ == 1 ? " word" : " words");
  }
  while (true) {
    if (const std::optional<int> status = playRound()) {
      return *status;
    }
  }
}

std::optional<int> JournaledBattle::playRound() {
  const std::size_t replayed = replayed_;
  turn_ = 1;
  // Afresh, everything shows at once. A replay throws away what its words bring, holds back
  // what follows the last of them, and shows that once the battle waits for the user.
  using Mode = ReplayOutput::Mode;
  released_ = !replaying_;
  outBuffer_.restart(!replaying_ ? Mode::pass : replayed == 0 ? Mode::hold : Mode::discard);
  errBuffer_.restart(!replaying_ ? Mode::pass : replayed == 0 ? Mode::hold : Mode::discard);

  ReplayInput input(journal_.words() + carried_, *in_.rdbuf(), [this] {
    // Nothing taken is lost once the program waits for the user.
    const bool synced = journal_.sync();
    release();
    return synced;
  });
  carried_.clear();
  std::istream inStream(&input);
  console::Dialogue dialogue(inStream, out_, errors_, flushing_);
  std::size_t taken = 0;
  dialogue.setStopWord(undoWord);
  dialogue.onAccepted([&](std::string_view word) {
    ++taken;
    if (taken == replayed) {
      dialogue.flush();
      outBuffer_.setMode(Mode::hold);
      errBuffer_.setMode(Mode::hold);
    } else if (taken > replayed) {
      journal_.append(word);
    }
  });

  combat::Watch watch = options_.status ? statusWatch(errors_) : combat::Watch{};
  watch.reported = [this, status = watch.reported](const battle::BattleState& now) {
    turn_ = now.turnNumber;
    combat::tell(status, now);
  };
  watch.turnEnded = [this, status = watch.turnEnded](const battle::BattleState& now,
                                                     std::size_t x) {
    turn_ = now.turnNumber;
    combat::tell(status, now, x);
  };
  console::Ending ending = combat::playBattle(dialogue, watch);

  if (dialogue.stoppedAtStopWord()) {
    // :undo: what was asked is on screen already. The battle is played again without the last
    // word, and whatever was typed after :undo is read after the replay.
    dialogue.flush();
    carried_ = dialogue.takeUnread() + input.takeUnread();
    std::string dropped;
    const bool tookBack = journal_.dropLast(dropped);
    if (tookBack || journal_.problem().empty()) {
      console::writeDiagnostic(err_, tookBack ? "took back " + console::quoteWord(dropped)
                                              : std::string("nothing to take back"));
      replayed_ = countWords(journal_.words());
      replaying_ = true;
      return std::nullopt;
    }
  }
  if (!journal_.sync() && ending == console::Ending::concluded) {
    ending = console::Ending::stopped;
  }
  release();
  return dialogue.finish(ending, journal_.problem());
}

}  // namespace

int runSession(const SessionOptions& options, std::istream& in, std::ostream& out,
               std::ostream& err, console::Flushing flushing) {
  if (!options.journal) {
    console::Dialogue dialogue(in, out, err, flushing);
    const combat::Watch watch = options.status ? statusWatch(err) : combat::Watch{};
    return dialogue.finish(combat::playBattle(dialogue, watch));
  }
  JournaledBattle battle(options, in, out, err, flushing);
  return battle.run();
}

}  // namespace atb::session
