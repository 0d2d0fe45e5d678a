#include "session/session.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "combat/change.hpp"
#include "combat/ending.hpp"
#include "combat/flow.hpp"
#include "console/descriptor.hpp"
#include "console/diagnostic.hpp"
#include "console/escape.hpp"
#include "console/input.hpp"
#include "console/integer.hpp"
#include "console/process.hpp"
#include "console/stream_error.hpp"
#include "journal/journal_file.hpp"
#include "journal/journal_format.hpp"
#include "journal/replay_input.hpp"
#include "journal/replay_output.hpp"
#include "outputs/battle_view.hpp"
#include "outputs/event_stream.hpp"
#include "outputs/followers.hpp"
#include "outputs/served_view.hpp"
#include "outputs/status_line.hpp"
#include "table/onlooker.hpp"
#include "table/table.hpp"

namespace atb::session {

namespace {

using journal::checkJournal;
using journal::JournalCheck;
using journal::JournalFile;
using journal::notTakenThere;
using journal::ReplayInput;
using journal::ReplayOutput;
using outputs::Follower;
using outputs::Followers;
using table::Onlooker;
using table::Table;

std::size_t countLines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What the file at `path` already is that a page or an event stream must not be written over
// or into: the journal (open by now, so made if it was new) or a standard stream, however it is
// named. Empty when it is none of them. A device is no file to lose, but a terminal that is a
// standard stream would show the page or the events amid the dialogue.
std::string takenAs(const std::string& path, const SessionOptions& options) {
  const std::optional<console::FileIdentity> file = console::identityAt(path);
  if (!file) {
    return "";
  }
  if (!file->special && options.journal && console::identityAt(*options.journal) == file) {
    return "the journal";
  }
  constexpr std::pair<int, const char*> streams[] = {{console::standardInput, "standard input"},
                                                     {console::standardOutput, "standard output"},
                                                     {console::standardError, "standard error"}};
  for (const auto& [descriptor, name] : streams) {
    if (console::identityOf(descriptor) == file &&
        (!file->special || console::isTerminal(descriptor))) {
      return name;
    }
  }
  return "";
}

// The page and the event stream the options ask for, opened; false, said on `err`, when one
// cannot be.
bool openFollowers(const SessionOptions& options, Followers& followers, std::ostream& err) {
  using Open = std::unique_ptr<Follower> (*)(const std::string& path, std::string& problem);
  struct File {
    const std::optional<std::string>& path;
    const char* kind;
    const char* what;
    Open open;
  };
  const File files[] = {{options.view, "view ", "the page", outputs::openBattleView},
                        {options.events, "events ", "the events", outputs::openEventStream}};
  // Every name is checked before any file is opened: a page is written as it opens.
  for (const File& file : files) {
    if (!file.path) {
      continue;
    }
    if (const std::string taken = takenAs(*file.path, options); !taken.empty()) {
      console::writeDiagnostic(err, file.kind + console::quoteWord(*file.path) + ": is " + taken +
                                        "; give it a file of its own");
      return false;
    }
  }
  // The files opened so far: one the command line took for another (named before it was made,
  // on a system that finds names in either case) is refused all the same.
  std::vector<std::pair<console::FileIdentity, const char*>> opened;
  for (const File& file : files) {
    if (!file.path) {
      continue;
    }
    const std::optional<console::FileIdentity> identity = console::identityAt(*file.path);
    for (const auto& [earlier, what] : opened) {
      if (identity == earlier) {
        console::writeDiagnostic(err, file.kind + console::quoteWord(*file.path) + ": is " + what +
                                          " too; give it a file of its own");
        return false;
      }
    }
    std::string problem;
    std::unique_ptr<Follower> follower = file.open(*file.path, problem);
    if (!follower) {
      console::writeDiagnostic(err, problem);
      return false;
    }
    followers.add(std::move(follower));
    if (const std::optional<console::FileIdentity> now = console::identityAt(*file.path);
        now && !now->special) {
      opened.emplace_back(*now, file.what);
    }
  }
  if (options.serve) {
    std::string problem;
    // A terminal that does not say its width is taken as the usual 80 columns.
    std::size_t columns = 0;
    if (console::isTerminal(console::standardError) &&
        (console::terminalColumns(console::standardError, columns) != 0 || columns == 0)) {
      columns = 80;
    }
    std::unique_ptr<Follower> served = outputs::openServedView(
        *options.serve, [&err](std::string_view line) { console::writeDiagnostic(err, line); },
        columns, problem);
    if (!served) {
      console::writeDiagnostic(err, problem);
      return false;
    }
    followers.add(std::move(served));
  }
  return true;
}

// A signal's stop in plain words: for the followers, and on leaving.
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

// How the battle left off, once what it said is flushed: a battle whose last words could not
// be written did not conclude, and one stopped while a signal came stopped for it unless :quit
// was typed (a write that failed then is the signal's doing: a terminal hung up).
combat::Ending endingOf(combat::Ending ending, combat::Dialogue& dialogue, bool quit) {
  dialogue.flush();
  if (ending == combat::Ending::concluded && dialogue.writeError() != 0) {
    ending = combat::Ending::stopped;
  }
  return ending == combat::Ending::stopped && !quit && !signalWords().empty()
             ? combat::Ending::signalled
             : ending;
}

// Why a battle that did not conclude stopped, in a follower's words: the dialogue's exit
// diagnostic says the same.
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

// What a battle with no journal says when a signal stopped it; empty for any other ending.
std::string stoppedBySignal(combat::Ending ending) {
  return ending == combat::Ending::signalled
             ? std::string(signalWords()) + " before the battle concluded."
             : std::string();
}

// Everything that follows one battle, told in this order: the onlooker first (the table and
// the session read it), the status line, the journal's recorder, then the followers (the page,
// the event stream). The recorder comes before the followers: it tells them when a replay has
// caught up, and hushes them before the end of a battle stopped for :undo. Any of them may be
// missing; followers with no follower are left out.
void assemble(combat::Observers& all, combat::Observer* onlooker, combat::Observer* status,
              combat::Observer* recorder, Followers& followers) {
  for (combat::Observer* each : {onlooker, status, recorder}) {
    if (each != nullptr) {
      all.add(*each);
    }
  }
  if (!followers.empty()) {
    all.add(followers);
  }
}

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
  void changed(const battle::BattleState& state, std::size_t x,
               const combat::Change& change) override;
  // A battle stopped for :undo is played again: its end is none for the followers to hear.
  void ended(const battle::BattleState& /*state*/) override {
    if (table_.stop() == Table::Stop::undo) {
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
  void seat() {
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
  JournalFile journal_;
  ReplayOutput::Held held_;
  ReplayOutput outBuffer_;
  ReplayOutput errBuffer_;
  std::ostream out_;
  std::ostream errors_;
  // What the round's battle has told; the table and the session read it.
  Onlooker onlooker_;
  Table table_;
  // The page and the event stream, when asked for.
  Followers followers_;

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
  // The unit the change being taken named, when its name tells it apart; the last word taken
  // when it was such a change, and that word with its slot given as the name, for :undo to
  // echo as it was typed (lastNamed_ is empty after any other word).
  std::optional<std::string> changedName_;
  std::string lastWord_;
  std::string lastNamed_;
  // Everything that follows the battle, told in the order assemble gives.
  std::optional<outputs::StatusLine> status_;
  combat::Observers all_;
  // The battle, played afresh each round; what follows it reads it until it is told the stop.
  battle::BattleState state_;
};

void JournaledBattle::changed(const battle::BattleState& state, std::size_t /*x*/,
                              const combat::Change& change) {
  using Kind = combat::Change::Kind;
  changedName_.reset();
  if (change.kind != Kind::set && change.kind != Kind::removed && change.kind != Kind::renamed) {
    return;
  }
  const std::string_view name = change.kind == Kind::renamed ? change.formerName : change.name;
  // Only a name that one unit had then, and that is not read as a slot, says which unit it was.
  const console::NumberFault fault = console::parseWholeNumber(name).fault;
  if (fault == console::NumberFault::none || fault == console::NumberFault::outOfRange) {
    return;
  }
  std::size_t others = 0;
  for (std::size_t j = 0; j < state.roster.size(); ++j) {
    if (state.roster[j].nameOfUnit() == name &&
        (change.kind == Kind::removed || j != change.slot)) {
      ++others;
    }
  }
  if (others == 0) {
    changedName_ = std::string(name);
  }
}

void JournaledBattle::taken(std::string_view word) {
  // A change as journaled, by slot, is echoed by :undo with the name of the unit in that slot.
  // Only such a word is kept: every other is taken back as journaled, and copying each word
  // taken would cost more than journaling it.
  lastNamed_.clear();
  if (changedName_ && word.starts_with(':')) {
    const std::size_t slotStart = word.find(' ');
    if (slotStart != std::string_view::npos) {
      const std::size_t slotEnd = word.find(' ', slotStart + 1);
      lastWord_ = word;
      lastNamed_ = std::string(word.substr(0, slotStart + 1)) + *changedName_ +
                   std::string(word.substr(std::min(slotEnd, word.size())));
    }
  }
  changedName_.reset();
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
      const std::string& typed = dropped == lastWord_ && !lastNamed_.empty() ? lastNamed_ : dropped;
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

}  // namespace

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
