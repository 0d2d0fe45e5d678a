#pragma once

#include <cstddef>
#include <iosfwd>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/observer.hpp"
#include "console/escape.hpp"
#include "console/output.hpp"
#include "journal/journal_file.hpp"
#include "journal/replay_output.hpp"
#include "outputs/followers.hpp"
#include "outputs/status_line.hpp"
#include "session/session.hpp"
#include "session/undo_echo.hpp"
#include "table/onlooker.hpp"
#include "table/table.hpp"

namespace atb::session {

// A battle whose every taken word goes to a journal. The battle is a function of its words, so
// resuming and undoing are both a replay: the journal's words are fed to a fresh battle with
// its output thrown away, up to the last of them; what the battle prints after that word (the
// question now waiting) is held back until the battle asks for live input, then shown.
//
// A journal left by an earlier session is checked as it is read (checkJournal), then once more
// by the first replay: each of its lines must be exactly what the battle takes at that point.
// One that is not is refused before anything is read, written or changed.
class JournaledBattle final : public combat::Observer {
 public:
  JournaledBattle(const SessionOptions& options, std::istream& in, std::ostream& out,
                  std::ostream& err, console::Flushing flushing)
      : options_(options),
        in_(in),
        err_(err),
        flushing_(flushing),
        journal_(*options.journal),
        outBuffer_(*out.rdbuf(), held_),
        errBuffer_(*err.rdbuf(), held_),
        out_(&outBuffer_),
        errors_(&errBuffer_),
        table_(onlooker_) {}

  int run();

  // The journal's recorder, told every word the battle takes: a replayed word is checked
  // against the journal's line, and once the replay's last word is taken the table is seated;
  // a word typed after that is journaled.
  void taken(std::string_view word) override;
  // At the table, the first question of a round that wants a countdown says so as it is asked,
  // with the unit's base: a value typed as at setup (85) would make the unit wait that long.
  // Said as it is asked, not as the person is waited for, so that a battle says the same however
  // its input arrives; not in a replay, whose words were answered before.
  void asking(const battle::BattleState& state, combat::Question question,
              std::optional<std::size_t> slot) override {
    // Asked before every question: the kind of question rules out nearly all at once.
    if ((question != combat::Question::newestValue && question != combat::Question::heldValue) ||
        countdownNoted_ || dialogue_ == nullptr || taken_ < replayed_ || !slot ||
        *slot >= state.roster.size()) {
      return;
    }
    countdownNoted_ = true;
    const battle::Unit& unit = state.roster[*slot];
    const std::string name = console::escapeWord(unit.nameOfUnit());
    dialogue_->diagnose("the answer is " + name + "'s countdown, not an ATB value: the ticks " +
                        "until " + name + " acts again (its base is " +
                        std::to_string(unit.baseATBVal()) + ", from an ATB value of " +
                        std::to_string(battle::defaultRoundSubtractor - unit.baseATBVal()) + ").");
  }
  // The name of the unit a command changed, as it was called then, for :undo to echo.
  void changed(const battle::BattleState& state, std::size_t /*x*/,
               const combat::Change& change) override {
    undoEcho_.changed(state, change);
  }
  // A battle stopped for :undo is played again: its end is none for the followers to hear.
  void ended(const battle::BattleState& /*state*/) override {
    if (table_.stop() == table::Table::Stop::undo) {
      followers_.hush();
    } else if (taken_ == replayed_) {
      // The replay's last word concluded the battle (a journal run again after its end): the
      // followers are told where it stands, as on a resume, before its end.
      followers_.readingOn();
    }
  }

 private:
  // Opens, locks and checks the journal, and readies its replay; false when it cannot be
  // used, said on the error stream.
  bool open();
  // Plays the battle once, replaying the journal first. The exit status, or nothing when :undo
  // stopped it and the battle is to be played again.
  std::optional<int> playRound();
  // The replay took `word` as the journal's next word: the first round checks it against the
  // journal's line.
  void check(std::string_view word);
  // Once the journal's words are all replayed, or the battle `concluded` on them: whether the
  // journal held up. When it did, its unfinished last line, if any, is cut off.
  bool checked(bool concluded = false);
  // Shows what the replay held back, after a line saying what was replayed.
  void release();
  // Seats the table at the round's dialogue: a word it refuses is followed by the question
  // again, as the replay held it back.
  void seat();

  // Why the battle stopped and how to go on with it, when the person left it; empty when
  // something else stopped it.
  [[nodiscard]] std::string leaving(const combat::Dialogue& dialogue, combat::Ending ending) const;
  [[nodiscard]] std::string journalName() const {
    return "journal " + console::quoteWord(*options_.journal);
  }

  const SessionOptions& options_;
  std::istream& in_;
  std::ostream& err_;
  console::Flushing flushing_;
  journal::JournalFile journal_;
  journal::ReplayOutput::Held held_;
  journal::ReplayOutput outBuffer_;
  journal::ReplayOutput errBuffer_;
  std::ostream out_;
  std::ostream errors_;
  // What the round's battle has told; the table and the session read it.
  table::Onlooker onlooker_;
  table::Table table_;
  // The page and the event stream, when asked for.
  outputs::Followers followers_;

  // Said once, when the first round has replayed a journal left by an earlier session.
  std::string resumeNote_;
  // Whether the next round replays; a battle afresh shows everything at once.
  bool replaying_ = false;
  // Bytes read from standard input that a round stopped by :undo had not taken yet.
  std::string carried_;
  // Lines in the journal, and how many of them this round's battle has taken.
  std::size_t replayed_ = 0;
  std::size_t taken_ = 0;
  bool countdownNoted_ = false;
  // While the journal from an earlier session is replayed for the first time: where its next
  // line starts, and what is wrong with it ("line N: …"), once something is.
  bool checking_ = false;
  std::size_t nextLine_ = 0;
  std::string refusal_;
  bool released_ = false;
  // The round's dialogue, while a round is played.
  combat::Dialogue* dialogue_ = nullptr;
  // How :undo says what it took back.
  UndoEcho undoEcho_;
  // Everything that follows the battle, told in the order assemble gives.
  std::optional<outputs::StatusLine> status_;
  combat::Observers all_;
  // The battle, played afresh each round; what follows it reads it until it is told the stop.
  battle::BattleState state_;
};

}  // namespace atb::session
