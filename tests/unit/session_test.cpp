// Journal, resume, :undo and the status line, run in-process on in-memory standard streams and
// a real journal file.
#include "session/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#if !defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "console/escape.hpp"
#include "in_memory.hpp"
#include "journal/journal_file.hpp"

namespace {

using atb::testing::runInMemory;
using atb::testing::Transcript;

std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A journal path of its own for each test, removed afterwards.
class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(journal); }

  // Both streams of a session with --status in one log, as a terminal shows them.
  std::string logOf(const std::string& input) const {
    atb::session::SessionOptions options;
    options.journal = journal.string();
    options.status = true;
    return atb::testing::runSessionInMemory(options, oneALine(input), true).out;
  }

  Transcript run(const std::string& input, bool status = false,
                 const std::vector<std::string>& repeated = {}) const {
    atb::session::SessionOptions options;
    options.journal = journal.string();
    options.status = status;
    options.repeated = repeated;
    return atb::testing::runSessionInMemory(options, oneALine(input));
  }

  std::string journaled() const { return slurp(journal); }

  // Words written on one line are typed an answer a line; text with lines of its own as it is.
  static std::string oneALine(const std::string& input) {
    const std::size_t end = input.find('\n');
    return end == std::string::npos || end + 1 == input.size()
               ? atb::testing::typedAtTheTable(input)
               : input;
  }

  std::filesystem::path journal = std::filesystem::path(::testing::TempDir()) /
                                  ("atb-journal-" + std::to_string(getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// The words of `text`, one a line, as a journal holds them.
std::string asJournal(const std::string& text) {
  std::istringstream words(text);
  std::string journal;
  for (std::string word; words >> word;) {
    journal += word + "\n";
  }
  return journal;
}

const std::string twoUnits = "2 Vex 98 Kol 99 Yes Yes Yes Yes\n";

// Every transcript case's input, bad words included, typed at the table (an answer a line, as
// the table takes them): the journal holds only
// words the battle took, so it replays without a word to complain about; and where nothing was
// refused, the table changes nothing on standard output. (The table refuses a name already on
// the field, which the plain dialogue takes.)
TEST_F(SessionTest, JournalOfEveryTranscriptReplaysTheSameBattle) {
  const std::regex inputEnded(".*input ended.*\n");
  int cases = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ATB_TRANSCRIPTS)) {
    const std::filesystem::path folder = entry.path().parent_path();
    if (entry.path().filename() != "in" || std::filesystem::exists(folder / "args")) {
      continue;
    }
    SCOPED_TRACE(folder.string());
    ++cases;
    std::filesystem::remove(journal);
    const std::string input = slurp(entry.path());
    const Transcript plain = runInMemory(input);
    const Transcript journaling = run(atb::testing::typedAtTheTable(input));
    const Transcript replay = runInMemory(journaled());
    // Nothing to complain about; what a change says of itself, the plain battle said too.
    std::istringstream said(std::regex_replace(replay.err, inputEnded, ""));
    for (std::string line; std::getline(said, line);) {
      EXPECT_NE(plain.err.find(line + "\n"), std::string::npos) << line;
    }
    if (std::regex_replace(plain.err, inputEnded, "").empty() &&
        journaling.err.find("give this one another name") == std::string::npos) {
      EXPECT_EQ(journaling.out, plain.out);
      EXPECT_EQ(journaling.status, plain.status);
      EXPECT_EQ(replay.out, plain.out);
    }
  }
  EXPECT_GT(cases, 10);
}

TEST_F(SessionTest, ANumberIsJournaledAsTyped) {
  run("1 A +098");
  EXPECT_EQ(journaled(), "1\nA\n+098\n");
}

// A battle left halfway resumes: the journal is replayed silently, the question it stopped at
// is shown again, and the rest of the battle goes on as if it had never stopped.
TEST_F(SessionTest, AStoppedBattleResumesWhereItStood) {
  const Transcript first = run("2 Vex 98 Kol 99 Yes");
  EXPECT_EQ(first.status, 1);
  const Transcript second = run("Yes Yes Yes");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(journaled(), asJournal(twoUnits));
  EXPECT_EQ(second.err, "atb-tracker: resumed " + atb::console::quoteWord(journal.string()) +
                            ": replayed 6 words; turn 1.\n");
  // What followed the last replayed word: the report after Kol's action and Vex's question.
  const std::string whole = runInMemory(twoUnits).out;
  const std::string afterKol = "Commencing Action.\n\n";
  ASSERT_TRUE(second.out.starts_with(afterKol));
  EXPECT_EQ(second.out, whole.substr(whole.find(afterKol)));
}

TEST_F(SessionTest, AConcludedJournalReplaysToTheEndAndConcludes) {
  ASSERT_EQ(run(twoUnits).status, 0);
  const Transcript again = run("");
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.out.ends_with("Battle has concluded.\n\n"));
  EXPECT_FALSE(again.out.starts_with("How many units"));
}

TEST_F(SessionTest, AnUnfinishedLastLineIsDroppedWithAWarning) {
  // A word, or a change, cut short by a crash in mid-append.
  for (const char* const tail : {"Ko", ":remove 1"}) {
    std::filesystem::remove(journal);
    std::ofstream(journal, std::ios::binary) << "2\nVex\n98\n" << tail;
    const Transcript resumed = run("Kol 99 Yes Yes Yes Yes");
    EXPECT_EQ(resumed.status, 0);
    EXPECT_NE(resumed.err.find("dropped its unfinished last line \"" + std::string(tail) + "\""),
              std::string::npos)
        << resumed.err;
    EXPECT_EQ(journaled(), asJournal(twoUnits));
  }
}

// Stopped inside a turn end, after its battle-over answer: the turn has advanced already, and
// the resume line says so, as the next status line will.
TEST_F(SessionTest, TheResumeLineNamesTheTurnTheBattleStandsAt) {
  ASSERT_EQ(run("2 A 99 B 98 No No Yes No").status, 1);
  const Transcript resumed = run("0 5 No", true);
  EXPECT_EQ(resumed.err.substr(0, resumed.err.find('\n') + 1),
            "atb-tracker: resumed " + atb::console::quoteWord(journal.string()) +
                ": replayed 9 words; turn 2.\n");
  EXPECT_NE(resumed.err.find("atb-tracker: turn 2 · "), std::string::npos) << resumed.err;
  EXPECT_EQ(resumed.err.find("atb-tracker: turn 1 · "), std::string::npos) << resumed.err;
}

// An undo once resumed takes back the journal's own words too, and they can be typed again.
TEST_F(SessionTest, UndoAfterResumingTakesBackTheJournalsWords) {
  ASSERT_EQ(run("2 Vex 98 Kol 99 Yes").status, 1);
  const Transcript resumed = run(":undo :undo Kol 99 Yes Yes Yes Yes");
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(journaled(), asJournal(twoUnits));
}

// A typo at every kind of question, taken back: the journal is as if it had never been typed,
// and it replays to the battle typed without it.
TEST_F(SessionTest, UndoTakesBackATypoAtEveryQuestion) {
  const std::string clean = "2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 0 5 No Yes";
  const struct {
    const char* where;
    std::string typed;
  } cases[] = {
      {"unit count", "3 :undo 2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 0 5 No Yes"},
      {"name", "2 Vexx :undo Vex 98 Kol 99 No Yes 3 Yes No No Yes 0 5 No Yes"},
      {"setup value", "2 Vex 89 :undo 98 Kol 99 No Yes 3 Yes No No Yes 0 5 No Yes"},
      {"taking action", "2 Vex 98 Kol 99 yes :undo No Yes 3 Yes No No Yes 0 5 No Yes"},
      {"saved action used", "2 Vex 98 Kol 99 No No :undo Yes 3 Yes No No Yes 0 5 No Yes"},
      {"newest value", "2 Vex 98 Kol 99 No Yes 30 :undo 3 Yes No No Yes 0 5 No Yes"},
      {"battle over", "2 Vex 98 Kol 99 No Yes 3 Yes No No No :undo Yes 0 5 No Yes"},
      {"held slot, by name", "2 Vex 98 Kol 99 No Yes 3 Yes No No Yes Kol :undo 0 5 No Yes"},
      {"held value", "2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 0 50 :undo 5 No Yes"},
      {"another held", "2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 0 5 Yes :undo No Yes"},
      {"at the first question, nothing to take back", ":undo " + clean},
      {"several in a row", "2 Vex 98 Kol 99 No Yes 3 Yes No Yes 4 :undo :undo No Yes 0 5 No Yes"},
      {"across a turn end",
       "2 Vex 98 Kol 99 No Yes 3 Yes No No No 0 5 No :undo :undo :undo :undo Yes 0 5 No Yes Yes "
       "Yes Yes"},
  };
  const Transcript cleanRun = runInMemory(clean);
  ASSERT_EQ(cleanRun.status, 0) << cleanRun.err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    std::filesystem::remove(journal);
    const Transcript undone = run(c.typed);
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(journaled(), asJournal(clean));
    EXPECT_EQ(runInMemory(journaled()).out, cleanRun.out);
    EXPECT_TRUE(undone.out.ends_with("Battle has concluded.\n\n"));
  }
}

// Undo shows the question again: what followed the word before the one taken back.
TEST_F(SessionTest, UndoAsksTheSameQuestionAgain) {
  const Transcript undone = run("1 Ash :undo Ash 100 Yes Yes");
  EXPECT_EQ(undone.err, "atb-tracker: took back \"Ash\"\n");
  // :undo came at the ATB value question: the name is taken back and asked for again.
  const std::string ask = "Slot: 0 -------  Unit Name: ";
  EXPECT_TRUE(undone.out.starts_with("How many units on field? \n" + ask + "ATB Value: \n\n" + ask +
                                     "ATB Value: \n\nAsh has 0 ATB until action."))
      << undone.out;
}

// :undo says a change it took back with its unit's name as the unit was called then, as it
// would have been typed; by its slot when the name does not tell the unit apart. Each row: a
// journal left before, what is typed, and what :undo says it took back. Kol stands in slot 1.
TEST_F(SessionTest, UndoNamesTheUnitOfAChange) {
  const std::string setUp = "2\nVex\n98\nKol\n99\n";
  const struct {
    std::string journal;
    std::string typed;
    std::string tookBack;
  } cases[] = {
      {"", setUp + ":set 1 50\n:undo\n", ":set Kol 50"},
      {"", setUp + ":set kol 50\n:undo\n", ":set Kol 50"},
      {"", setUp + ":rename 1 Vax\n:undo\n", ":rename Kol Vax"},
      {"", setUp + ":rename 1 Kol\n:undo\n", ":rename Kol Kol"},
      {"", setUp + ":remove 1\n:undo\n", ":remove Kol"},
      {"", setUp + ":add Ash 50\n:undo\n", ":add Ash 50"},
      {"", setUp + ":set 1 50\nYes\n:undo\n:undo\n", ":set Kol 50"},
      // replayed from the journal: the name it had then
      {setUp + ":rename 1 Vax\n", ":undo\n", ":rename Kol Vax"},
      // a name read as a slot, and a name two units had (a journal from before names were
      // kept apart)
      {"", "2\nVex\n98\n7\n99\n:set 1 50\n:undo\n", ":set 1 50"},
      {"2\nVex\n98\nVex\n99\n:set 0 50\n", ":undo\n", ":set 0 50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove(journal);
    if (!c.journal.empty()) {
      std::ofstream(journal, std::ios::binary) << c.journal;
    }
    const Transcript undone = run(c.typed + ":quit\n");
    EXPECT_NE(undone.err.find("atb-tracker: took back \"" + c.tookBack + "\"\n"), std::string::npos)
        << undone.err;
  }
}

// A journal line of which the battle takes only the start: the refusal shows where the two
// part, also when both are longer than a quote.
TEST_F(SessionTest, AJournalLineTakenInPartIsRefusedWhereItParts) {
  const struct {
    std::string line;
    std::string why;
  } cases[] = {
      {"98Kol", "line 3: the battle takes only \"98\" of \"98Kol\" there"},
      {std::string(58, '0') + "98xyz", "line 3: the battle takes only the first 60 bytes of \"" +
                                           std::string(58, '0') +
                                           "98…\" there, not the rest from byte 61: \"xyz\""},
      {std::string(58, '0') + "98" + std::string(100, 'x'),
       "line 3: the battle takes only the first 60 bytes of \"" + std::string(58, '0') +
           "98…\" there, not the rest from byte 61: \"" + std::string(60, 'x') + "…\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string words = "2\nVex\n" + c.line + "\n";
    std::filesystem::remove(journal);
    std::ofstream(journal, std::ios::binary) << words;
    const Transcript refused = run("");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(c.why + "\n"), std::string::npos) << refused.err;
    EXPECT_EQ(journaled(), words);
  }
}

// Hands out its text a byte at a time, with nothing more ready: as if every byte were typed
// after the program asked for it.
class Trickle : public std::streambuf {
 public:
  explicit Trickle(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    if (at_ == text_.size()) {
      return traits_type::eof();
    }
    setg(&text_[at_], &text_[at_], &text_[at_] + 1);
    ++at_;
    return traits_type::to_int_type(*gptr());
  }
  std::streamsize showmanyc() override { return 0; }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// What the table shows never depends on how the input arrives: words typed ahead, :undo among
// them included, give the dialogue and the complaints that the same words typed one by one give.
TEST_F(SessionTest, OutputIsTheSameHoweverTheInputIsSplit) {
  const char* const inputs[] = {
      "2\nA\n100\nB\n99\nYes\n:undo\nYes\nYes\nNo\nYes\n:undo\nYes\nYes\nYes\n",
      "1 A :undo B :undo C 99 Yes Yes\n",
      "1 Ash 100 :undo :undo Ash 100 Yes Yes\n",
      "2 Vex 98 Kol 99 No maybe No :roster Yes :undo yes Yes n :help 0 5 n\n",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    const Transcript whole = run(input);
    std::filesystem::remove(journal);
    Trickle trickle(oneALine(input));
    std::istream in(&trickle);
    std::ostringstream out;
    std::ostringstream err;
    atb::session::SessionOptions options;
    options.journal = journal.string();
    const int status =
        atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting);
    std::filesystem::remove(journal);
    EXPECT_EQ(out.str(), whole.out);
    EXPECT_EQ(err.str(), whole.err);
    EXPECT_EQ(status, whole.status);
  }
}

// A word that begins with ":" is a command in every mode: never a name, never an answer.
// Without a journal, a command refused stops the battle there, loudly: a script stops at its
// first slip rather than play on a battle it did not mean.
TEST_F(SessionTest, WithoutAJournalARefusedCommandStopsTheBattle) {
  // Where each stops: asking for the first unit's name. (A command cut short by the end of the
  // input is said as the end of the input.)
  const std::string before = runInMemory("1").out;
  const struct {
    const char* typed;
    const char* said;
  } cases[] = {
      {"1 :undo Ash 100 Yes Yes",
       "\":undo\" is no command here; the commands that change a battle are :remove UNIT, :add "
       "NAME VALUE, :set UNIT COUNTDOWN, :rename UNIT NAME and :end."},
      {"1 :sett Ash 100 Yes Yes",
       "\":sett\" is no command here; the commands that change a battle are :remove UNIT, :add "
       "NAME VALUE, :set UNIT COUNTDOWN, :rename UNIT NAME and :end."},
      {"1 :set 0 5", ":set changes a battle once combat has begun; finish entering the units."},
      {"1 :add Ogre 90", ":add changes a battle once combat has begun; finish entering the units."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Transcript plain = runInMemory(c.typed);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, before);
    EXPECT_EQ(plain.err, std::string("atb-tracker: ") + c.said +
                             "\natb-tracker: stopped at the refused command: without a journal, a "
                             "battle stops at its first slip.\n");
  }
  const Transcript cutShort = runInMemory("1 :add Ogre");
  EXPECT_EQ(cutShort.status, 1);
  EXPECT_EQ(cutShort.err, "atb-tracker: input ended before the battle concluded.\n");
}

// The journal cannot be had: refused before anything is read, naming the file.
TEST_F(SessionTest, AJournalThatCannotBeUsedIsRefused) {
  atb::journal::JournalFile holder(journal.string());
  ASSERT_TRUE(holder.open());
  // A pseudo-terminal where there are such, none on Windows.
#if defined(_WIN32)
  const std::string terminal;
  const std::string nullDevice = "NUL";
#else
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  const std::string terminal =
      controller >= 0 && grantpt(controller) == 0 && unlockpt(controller) == 0 ? ptsname(controller)
                                                                               : "";
  const std::string nullDevice = "/dev/null";
#endif
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {
      {journal.string(), "is in use by another atb-tracker"},                        // locked
      {::testing::TempDir(), "cannot open: Is a directory"},                         // a directory
      {"/nonexistent-folder/battle.atb", "cannot open: No such file or directory"},  // unwritable
      {terminal, "is a terminal, not a file"},                                       // a terminal
      {nullDevice, "is not a regular file"},                                         // a device
  };
  for (const auto& c : cases) {
    if (c.path.empty()) {
      std::cout << "no pseudo-terminal here: the terminal row is skipped\n";
      continue;
    }
    std::istringstream in(twoUnits);
    std::ostringstream out;
    std::ostringstream err;
    atb::session::SessionOptions options;
    options.journal = c.path;
    EXPECT_EQ(
        atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(c.problem), std::string::npos) << err.str();
    EXPECT_EQ(in.tellg(), 0) << "nothing read";
  }
#if !defined(_WIN32)
  if (controller >= 0) {
    close(controller);
  }
#endif
}

// Standard input that, once the words before it are all read, lets another program change the
// journal, as if while the tracker waited for the person; then the words after it.
class ChangedWhileWaiting : public std::streambuf {
 public:
  ChangedWhileWaiting(std::string before, std::function<void()> meanwhile, std::string after)
      : before_(std::move(before)), meanwhile_(std::move(meanwhile)), after_(std::move(after)) {
    setg(before_.data(), before_.data(), before_.data() + before_.size());
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (!meanwhile_) {
      return traits_type::eof();
    }
    std::exchange(meanwhile_, nullptr)();
    setg(after_.data(), after_.data(), after_.data() + after_.size());
    return after_.empty() ? traits_type::eof() : traits_type::to_int_type(*gptr());
  }

 private:
  std::string before_;
  std::function<void()> meanwhile_;
  std::string after_;
};

// Another program changes the journal between two words: before writing or cutting anything,
// the tracker finds it is not as it left it, says what it found, and stops (status 1, even on
// a battle that concluded), leaving the file as the other left it.
TEST_F(SessionTest, AJournalChangedByAnotherProgramIsLeftAsTheOtherLeftIt) {
  const auto appendJunk = [this] {
    std::ofstream(journal, std::ios::app | std::ios::binary) << "JUNK\n";
  };
  const auto cutShort = [this] { std::filesystem::resize_file(journal, 2); };
  const auto rewriteLast = [this] {
    std::fstream file(journal, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(-3, std::ios::end);
    file << "97";
  };
  const std::string bytes = "it holds 14 bytes where the tracker left 9";
  const struct {
    const char* what;
    std::string before;
    std::function<void()> change;
    std::string after;
    std::string found;
    std::string left;
  } cases[] = {
      {"cut short, then a word", "2 Vex 98", cutShort, "Kol",
       "it holds 2 bytes where the tracker left 9", "2\n"},
      {"cut short, then the input ends", "2 Vex 98", cutShort, "",
       "it holds 2 bytes where the tracker left 9", "2\n"},
      {"appended to, then :undo", "2 Vex 98", appendJunk, ":undo", bytes, "2\nVex\n98\nJUNK\n"},
      {"appended to, then the last word of the battle", "1 A 100 Yes", appendJunk, "Yes",
       "it holds 17 bytes where the tracker left 12", "1\nA\n100\nYes\nJUNK\n"},
      {"its last line rewritten, then :undo", "2 Vex 98", rewriteLast, ":undo",
       "its last line is no longer \"98\"", "2\nVex\n97\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal);
    ChangedWhileWaiting typed(atb::testing::typedAtTheTable(c.before), c.change, c.after + "\n");
    std::istream in(&typed);
    std::ostringstream out;
    std::ostringstream err;
    atb::session::SessionOptions options;
    options.journal = journal.string();
    EXPECT_EQ(
        atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting), 1);
    EXPECT_EQ(err.str(), "atb-tracker: journal " + atb::console::quoteWord(journal.string()) +
                             ": was changed by another program while the battle ran: " + c.found +
                             "; left it untouched\n");
    EXPECT_EQ(journaled(), c.left);
  }
}

TEST_F(SessionTest, StatusLinesGoToStandardErrorOnly) {
  // Kol acts; Vex keeps its action for the next turn; the battle is declared over and Vex, in
  // slot 0 after the ordering, is named; one slot of the pass is left.
  const std::string input = "2 Vex 98 Kol 99 Yes No No Yes 0 5 No Yes";
  const Transcript plain = runInMemory(input);
  const Transcript status = run(input, true);
  EXPECT_EQ(status.out, plain.out);
  EXPECT_EQ(status.status, plain.status);
  EXPECT_EQ(
      status.err,
      "atb-tracker: turn 1 · actions 0 of 2 · soonest: Kol 1, Vex 2\n"
      "atb-tracker: turn 1 · actions 1 of 2 · soonest: Vex 1, Kol 1\n"
      "atb-tracker: turn 1 · actions 2 of 2 · soonest: Kol 1, Vex 777 · holding an action: "
      "Vex (slot 0)\n"
      "atb-tracker: the answer is Vex's countdown, not an ATB value: the ticks until Vex acts "
      "again (its base is 2, from an ATB value of 98).\n"
      "atb-tracker: turn 2 · actions 2 of 2 · soonest: Kol 1, Vex 5\n"
      "atb-tracker: turn 2 · actions 0 of 2 · soonest: Kol 1, Vex 5\n"
      "atb-tracker: the battle ends once this pass completes (1 slot to go).\n"
      "atb-tracker: turn 2 · actions 1 of 2 · soonest: Kol 1, Vex 5\n");
}

// Without a journal, a status line waits for the dialogue's next flush, yet never falls behind
// a diagnostic that comes after it; when both streams share one log, it is written in its place.
TEST(PlainStatusTest, StatusLinesKeepTheirPlace) {
  const std::string opening = "atb-tracker: turn 1 · actions 0 of 2 · soonest: Kol 1, Vex 2\n";
  const std::string statusLine = "atb-tracker: turn 1 · actions 1 of 2 · soonest: Vex 1, Kol 1\n";
  const std::string hint =
      "atb-tracker: \"Maybe\" is neither Yes nor No; answers are the exact words Yes or No "
      "(case matters).\n";
  const std::string ended = "atb-tracker: input ended before the battle concluded.\n";
  const std::string input = "2 Vex 98 Kol 99 Yes Maybe";
  const std::string plain = runInMemory(input).out;
  const std::string reportEnd =
      " ********************   --------------   ********************  \n\n";
  for (const bool inPlace : {false, true}) {
    atb::session::SessionOptions options;
    options.status = true;
    options.statusInPlace = inPlace;
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(
        atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting), 1);
    EXPECT_EQ(out.str(), plain);
    EXPECT_EQ(err.str(), std::string(opening).append(statusLine).append(hint).append(ended))
        << inPlace;

    // One log for both streams.
    std::istringstream again(input);
    std::ostringstream log;
    ASSERT_EQ(
        atb::session::runSession(options, again, log, log, atb::console::Flushing::beforeWaiting),
        1);
    const std::string both = log.str();
    const std::string header = "Turn Number: 1 Commence Action. \n\n";
    const std::size_t setupEnd = plain.find(header) + header.size();
    const std::size_t firstReportEnd =
        plain.find(reportEnd, plain.find("Current Unit ATB Readings")) + reportEnd.size();
    const std::size_t openingAt = both.find(opening);
    const std::size_t statusAt = both.find(statusLine);
    if (inPlace) {
      EXPECT_EQ(openingAt, setupEnd) << both;
      // The opening line stands before it in the log.
      EXPECT_EQ(statusAt, firstReportEnd + opening.size()) << both;
    } else {
      // Held until the dialogue is flushed, here for the hint: after the question it answers,
      // in the order they were shown.
      const std::string question = "Is Vex taking action? Yes or No? \n\n";
      EXPECT_EQ(openingAt, plain.find(question) + question.size()) << both;
      EXPECT_EQ(statusAt, openingAt + opening.size()) << both;
    }
    EXPECT_GT(both.find(hint), statusAt);
  }
}

// The status line after the first report: the second, after the one shown once setup is done.
std::string afterFirstReport(const std::string& err) {
  const std::size_t start = err.find('\n') + 1;
  return err.substr(start, err.find('\n', start) - start);
}

// The three lowest countdowns, the earlier slot first among equals.
TEST_F(SessionTest, StatusNamesTheThreeSoonestInSlotOrder) {
  const Transcript status = run("5 A 97 B 98 C 96 D 98 E 99 Yes", true);
  EXPECT_EQ(afterFirstReport(status.err),
            "atb-tracker: turn 1 · actions 1 of 5 · soonest: B 1, D 1, E 1");
}

// "Soonest" is the order of announcement from where the pass stands: Cass has just acted in
// slot 0, so Aria and Bo, still ahead in this pass, come before it.
TEST_F(SessionTest, StatusNamesUnitsInTheOrderTheyWillBeAnnounced) {
  const Transcript status = run("3 Cass 99 Aria 99 Bo 100 Yes", true);
  EXPECT_EQ(afterFirstReport(status.err),
            "atb-tracker: turn 1 · actions 1 of 3 · soonest: Aria 1, Bo 0, Cass 1");
}

// Once setup is done no pass has begun: every slot is still ahead, so units due in the first
// pass come in slot order, Cass first.
TEST_F(SessionTest, BeforeTheFirstPassEverySlotIsAhead) {
  const struct {
    const char* typed;
    const char* line;
  } cases[] = {
      {"3 Cass 99 Aria 99 Bo 100",
       "atb-tracker: turn 1 · actions 0 of 3 · soonest: Cass 1, Aria 1, Bo 0"},
      {"5 A 97 B 98 C 96 D 98 E 99",
       "atb-tracker: turn 1 · actions 0 of 5 · soonest: E 1, B 2, D 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove(journal);
    const Transcript status = run(c.typed, true);
    EXPECT_EQ(status.err.substr(0, status.err.find('\n')), c.line);
  }
}

// With standard output and standard error in one log, a status line comes after the report it
// is about and before the question that follows, on resuming and after :undo as well.
TEST_F(SessionTest, StatusLinesComeBeforeTheQuestionAfterResumingAndUndoing) {
  const std::string status = "atb-tracker: turn 1 · actions 1 of 2 · soonest: Vex 1, Kol 1\n";
  const std::string question =
      "Vex ATB is 0.Vex is the active unit. \n\nIs Vex taking action? Yes or No? \n\n";
  const std::string banner = " ********************   --------------   ********************  \n\n";
  const std::string fresh = logOf("2 Vex 98 Kol 99 Yes");
  EXPECT_NE(fresh.find(banner + status + question), std::string::npos) << fresh;
  const std::string resumed = logOf("");
  EXPECT_NE(resumed.find(banner + status + question), std::string::npos) << resumed;
  const std::string undone = logOf("No :undo");
  EXPECT_NE(undone.rfind(banner + status + question), std::string::npos) << undone;
}

// At a terminal the status line fits its width, "atb-tracker: " included, counted in characters
// (a name's escaped form, by code points: "\xC3\x85" is one): first fewer soonest units, down to
// one; then fewer holders, down to one, the rest counted; then no soonest unit and as many
// holders as fit. A name is never cut, so a line that cannot fit keeps the turn and the first
// holder, whole. Each row: the width, which status line of the battle, and that line.
TEST(StatusWidthTest, TheLineFitsTheTerminal) {
  // Åsa, Bo and Cassiopeia keep their actions in turn; Dmitri is still to come.
  const std::string input = "4 \xC3\x85sa 99 Bo 99 Cassiopeia 99 Dmitri 99 No No No No No No";
  const std::string turn = "atb-tracker: turn 1 · actions 3 of 4";
  const std::string all =
      " · holding an action: \xC3\x85sa (slot 0), Bo (slot 1), Cassiopeia (slot 2)";
  const std::string opening = "atb-tracker: turn 1 · actions 0 of 4";
  const struct {
    std::size_t width;
    std::size_t line;
    std::string shown;
  } cases[] = {
      // 141 characters in 147 bytes
      {0, 3, turn + " · soonest: Dmitri 1, \xC3\x85sa 777, Bo 777" + all},
      {141, 3, turn + " · soonest: Dmitri 1, \xC3\x85sa 777, Bo 777" + all},
      {140, 3, turn + " · soonest: Dmitri 1, \xC3\x85sa 777" + all},
      {124, 3, turn + " · soonest: Dmitri 1" + all},
      {123, 3,
       turn +
           " · soonest: Dmitri 1 · holding an action: \xC3\x85sa (slot 0), Bo (slot 1) and 1 more"},
      {113, 3, turn + " · soonest: Dmitri 1 · holding an action: \xC3\x85sa (slot 0) and 2 more"},
      {100, 3, turn + " · holding an action: \xC3\x85sa (slot 0), Bo (slot 1) and 1 more"},
      {93, 3, turn + " · holding an action: \xC3\x85sa (slot 0) and 2 more"},
      {80, 3, turn + " · holding an action: \xC3\x85sa (slot 0) and 2 more"},  // 81: nothing fits
      {73, 0, opening + " · soonest: \xC3\x85sa 1, Bo 1, Cassiopeia 1"},
      {72, 0, opening + " · soonest: \xC3\x85sa 1, Bo 1"},
      {52, 0, opening},
      {12, 0, opening},  // narrower than "atb-tracker: " itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    atb::session::SessionOptions options;
    options.status = true;
    options.statusWidth = [&c] { return c.width; };
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    static_cast<void>(
        atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting));
    std::istringstream lines(err.str());
    std::string line;
    for (std::size_t i = 0; i <= c.line; ++i) {
      std::getline(lines, line);
    }
    EXPECT_EQ(line, c.shown);
  }
}

// With standard output and standard error in one log, the status line shown once setup is done
// follows the first turn's header and comes before the first question: afresh, resumed in setup
// or at that question, and after :undo took the question's answer back. Each row's inputs are
// typed in turn on one journal; the last run's log holds the opening line as often as it shows
// the first question that way.
TEST_F(SessionTest, AStatusLineComesBeforeTheFirstQuestion) {
  const std::string opening = "atb-tracker: turn 1 · actions 0 of 2 · soonest: Kol 1, Vex 2\n";
  const std::string inPlace =
      "Units and ATB values entered. Beginning Combat.\n\nTurn Number: 1 Commence Action. \n\n" +
      opening + "Kol ATB is 0.Kol is the active unit. \n\nIs Kol taking action? Yes or No? \n\n";
  const struct {
    const char* what;
    std::vector<std::string> inputs;
    std::size_t shown;
  } cases[] = {
      {"afresh", {"2 Vex 98 Kol 99"}, 1},
      {"resumed at the first question", {"2 Vex 98 Kol 99", ""}, 1},
      {"resumed in setup", {"2 Vex 98", "Kol 99"}, 1},
      {"the first answer taken back", {"2 Vex 98 Kol 99 Yes :undo"}, 2},
      {"resumed, then the first answer taken back", {"2 Vex 98 Kol 99 Yes", ":undo"}, 1},
      {"past the first question", {"2 Vex 98 Kol 99 Yes", ""}, 0},
  };
  const auto count = [](const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal);
    std::string log;
    for (const std::string& input : c.inputs) {
      log = logOf(input);
    }
    EXPECT_EQ(count(log, inPlace), c.shown) << log;
    EXPECT_EQ(count(log, opening), c.shown) << log;
  }
}

}  // namespace

namespace {

// What :help says for a question that wants `wanted`.
std::string helpFor(const std::string& wanted) {
  return "atb-tracker: this question wants " + wanted +
         ".\n"
         "atb-tracker: Yes and No may be typed as yes, y, no or n, in any case.\n"
         "atb-tracker: commands: :roster lists the units, :help says what the question wants, "
         ":undo takes back the last word or change, :quit stops (nothing is lost); once combat has "
         "begun, :remove UNIT, :add NAME VALUE, :set UNIT COUNTDOWN, :rename UNIT NAME and :end "
         "change the battle (UNIT: a slot number or a name only one unit has). A unit's name "
         "cannot "
         "begin with \":\".\n";
}

// The standard output of a plain battle on `plain`, with the first `question` in it shown
// `reshown` times more.
std::string withQuestionAgain(const std::string& plainOut, const std::string& question,
                              std::size_t reshown) {
  std::string out = plainOut;
  if (reshown > 0) {
    const std::size_t at = out.find(question);
    EXPECT_NE(at, std::string::npos) << question;
    for (std::size_t i = 0; i < reshown && at != std::string::npos; ++i) {
      out.insert(at, question);
    }
  }
  return out;
}

// The question's unit is where the battle keeps it: a unit that left before it moves it up a
// slot, and :roster and :help name it there.
TEST_F(SessionTest, TheRosterFollowsTheQuestionAfterAChange) {
  const Transcript shown = run("3\nAa\n50\nBb\n60\nCc\n99\n:remove 0\n:roster\n:help\n:quit\n");
  EXPECT_NE(shown.err.find("atb-tracker: turn 1, actions 0 of 2, 2 units; the question is about "
                           "Cc (slot 1):\n"
                           "atb-tracker:   slot 0: Bb, countdown 39\n"
                           "atb-tracker:   slot 1: Cc, countdown 0  <- the question is about this "
                           "unit\n"),
            std::string::npos)
      << shown.err;
  EXPECT_NE(shown.err.find("this question wants Yes or No: whether Cc takes its action now"),
            std::string::npos)
      << shown.err;
}

// :roster and :help follow the question's unit to the slot a change moves it to, never the
// unit that comes to stand in its old slot: C is asked about in slot 2, and D stands at 3.
TEST_F(SessionTest, RosterAndHelpFollowTheUnitAChangeMoves) {
  const std::string setUp = "4\nA 90\nB 90\nC 99\nD 90\n";
  const struct {
    const char* change;
    const char* about;
  } cases[] = {
      {":remove 0\n", "C (slot 1):\n"},
      {":add Z 80\n", "C (slot 3):\n"},
      {":remove D\n", "C (slot 2):\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    std::filesystem::remove(journal);
    const Transcript shown = run(setUp + c.change + ":help\n:roster\n");
    EXPECT_NE(shown.err.find("whether C takes its action now"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("; the question is about " + std::string(c.about)), std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find(": C, countdown 0  <- the question is about this unit"),
              std::string::npos)
        << shown.err;
  }
}

// :undo says what it took back as the person would have typed it: a change journaled by slot
// is echoed with the name that told its unit apart then, however the unit was named.
TEST_F(SessionTest, UndoEchoesAChangeByTheNameItsUnitHad) {
  const struct {
    const char* typed;
    const char* echoed;
  } cases[] = {
      {":remove Vex", ":remove Vex"},         {":remove 0", ":remove Vex"},
      {":set Kol 5", ":set Kol 5"},           {":set 1 5", ":set Kol 5"},
      {":rename Kol Kal", ":rename Kol Kal"}, {":rename 0 Vex", ":rename Vex Vex"},
      {":rename 0 vex", ":rename Vex vex"},   {"Yes", "Yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove(journal);
    const Transcript shown =
        run("2\nVex\n98\nKol\n99\n" + std::string(c.typed) + "\n:undo\n:quit\n");
    EXPECT_NE(shown.err.find("took back \"" + std::string(c.echoed) + "\"\n"), std::string::npos)
        << shown.err;
  }
}

// The table's rules hold after any replay, whatever its last line: a journal resumed right
// after a change, or replayed for :undo back to that change, reads on as the same words typed in
// one run. Each row: the journal's lines up to the change and the change, a word that :undo
// takes back, what is typed after it, and a complaint the table makes of it.
TEST_F(SessionTest, TheTableHoldsAfterAReplayThatEndsWithAChange) {
  const std::string heldAsked = "2\nVex\n98\nKol\n99\nNo\nNo\nYes\nNo\n";
  const struct {
    const char* what;
    std::string journal;
    std::string undone;
    std::string typed;
    std::string complaint;
  } cases[] = {
      {"at the held slot", heldAsked + ":set 1 5\n", "0\n",
       "1\n98.5\n:help\n:roster\nKol\n5\nNo\nYes\n",
       "slot 1 (Vex) is not holding an action; the one holding an action is Kol (slot 0)."},
      {"at the held slot, quit", heldAsked + ":set 1 5\n", "0\n", ":quit\n0\n5\nNo\n",
       "quit: the battle is kept in"},
      {"at the held slot, undo", heldAsked + ":set 1 5\n", "0\n", ":undo\n1\n0\n5\nNo\nYes\n",
       "took back \":set Vex 5\""},
      {"at the held value", heldAsked + "0\n:set 1 5\n", "7\n", "98.5\n:roster\n5\nNo\nYes\n",
       "\"98.5\" is not a whole number on its own"},
      {"at the newest value", "1\nAsh\n99\nNo\nYes\n:rename 0 Bob\n", "4\n",
       "3.5\n:help\n3\nYes\nYes\n", "\"3.5\" is not a whole number on its own"},
      {"at taking action", "2\nVex\n98\nKol\n99\n:rename 1 Kal\n", "Yes\n",
       "maybe\ny\nn\nn\ny\n0\n5\nn\nY\n", "\"maybe\" is neither Yes nor No"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal);
    const Transcript whole = run(c.journal + c.typed);
    const std::string words = journaled();
    EXPECT_NE(whole.err.find(c.complaint), std::string::npos) << whole.err;

    // Resumed: what follows the resume line is what the whole run said after the change.
    std::filesystem::remove(journal);
    std::ofstream(journal, std::ios::binary) << c.journal;
    const Transcript resumed = run(c.typed);
    EXPECT_EQ(journaled(), words);
    EXPECT_EQ(resumed.status, whole.status);
    const std::string afterResume = resumed.err.substr(resumed.err.find('\n') + 1);
    EXPECT_TRUE(whole.err.ends_with(afterResume)) << resumed.err;
    EXPECT_TRUE(whole.out.ends_with(resumed.out)) << resumed.out;

    // Undone back to the change: the same.
    std::filesystem::remove(journal);
    const Transcript undone = run(c.journal + c.undone + ":undo\n" + c.typed);
    EXPECT_EQ(journaled(), words);
    EXPECT_EQ(undone.status, whole.status);
    EXPECT_TRUE(undone.err.ends_with(afterResume)) << undone.err;
  }
}

// A question that names its unit names it as it is called after :rename, when it is shown
// again: the active unit's, and the held action's value.
TEST_F(SessionTest, AQuestionShownAgainNamesItsUnitAsRenamed) {
  const struct {
    const char* what;
    std::string typed;
    std::string renamed;
  } cases[] = {
      {"taking action", "2\nVex\n98\nKol\n99\n:rename Kol Kal\nmaybe\n",
       "Is Kal taking action? Yes or No? \n\n"},
      {"the held value", "2\nVex\n98\nKol\n99\nNo\nNo\nYes\nNo\n0\n:rename 0 Kal\n98.5\n",
       "Kal was holding their action. What is the unit's newest ATB Value?\n\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal);
    const Transcript shown = run(c.typed);
    // Shown again after the change and after the refused word, and nothing after them.
    std::string twice = c.renamed + c.renamed;
    EXPECT_TRUE(shown.out.ends_with(twice)) << shown.out;
  }
}

// Names on the field are found however many units came before: of 3,000, those typed again
// in slots far apart are refused with the slot they are in, and only the words taken are
// journaled.
TEST_F(SessionTest, ANameOnTheFieldIsRefusedInALargeBattle) {
  constexpr int units = 3000;
  std::string input = std::to_string(units) + "\n";
  std::string taken = input;
  for (int j = 0; j < units; ++j) {
    if (j == 1500 || j == units - 1) {
      input += "U" + std::to_string(j - 1400) + "\n";  // on the field already
    }
    input += "U" + std::to_string(j) + "\n50\n";
    taken += "U" + std::to_string(j) + "\n50\n";
  }
  const Transcript shown = run(input);
  EXPECT_TRUE(shown.err.starts_with(
      "atb-tracker: U100 is in slot 100; give this one another name, such as U10010.\n"
      "atb-tracker: U1599 is in slot 1599; give this one another name, such as U15992.\n"
      "atb-tracker: input ended"))
      << shown.err.substr(0, 300);
  EXPECT_EQ(journaled(), taken);
}

}  // namespace

// At the table a line is the unit of a slip: a line that is not one answer, or one command with
// exactly its arguments, is refused whole with what was wanted, nothing of it reaches the
// question, and no later line is eaten. The journal comes out as without the slip.
TEST_F(SessionTest, ASlipIsRefusedWholeAndTheJournalIsAsWithoutIt) {
  const std::string setup = "2\n";
  const std::string entered = "Vex 98\nKol 99\n";
  const std::string answers = "Yes\nYes\nYes\nYes\n";
  const struct {
    const char* what;
    bool atSetup;  // typed before the units are entered, else at "Is Kol taking action?"
    const char* slip;
    const char* said;
  } cases[] = {
      {"unknown command with arguments", false, ":sett Dax 5\n",
       "unknown command \":sett\"; nearest: :set UNIT COUNTDOWN; commands: :roster"},
      // The commands near an unknown one, as they are typed: a slip of a byte, or another case.
      {"a table command mistyped", false, ":rostr\n",
       "unknown command \":rostr\"; nearest: :roster; commands: :roster"},
      {"a command in another case", false, ":SET 0 5\n",
       "unknown command \":SET\"; nearest: :set UNIT COUNTDOWN; commands: :roster"},
      {"several commands near, the nearest first", false, ":renove 0\n",
       "unknown command \":renove\"; nearest: :remove UNIT, :rename UNIT NAME; commands: "
       ":roster"},
      {"no command near", false, ":bogus\n", "unknown command \":bogus\"; commands: :roster"},
      {"missing argument", false, ":rename 0\n",
       "\":rename 0\" wants NAME too: type :rename UNIT NAME, all on one line"},
      {"missing arguments", false, ":add Ogre\n", "\":add Ogre\" wants VALUE too"},
      {"no argument", false, ":remove\n", "\":remove\" wants UNIT too"},
      {"extra argument", false, ":set 0 5 7\n",
       "\":set 0 5 7\" has 1 word too many: type :set UNIT COUNTDOWN, all on one line"},
      {"a name of two words in :rename", false, ":rename 0 Iron Golem\n",
       "A name is one word, such as Iron-Golem."},
      {"glued argument", false, ":set 0 5x\n", "\"5x\""},
      {"a table command with an argument", false, ":roster all\n",
       "\":roster all\" has 1 word too many"},
      {"two answers on a line", false, "Yes No\n", "\"Yes No\" is 2 words"},
      {"a name of two words at setup", true, "Goblin Archer\n",
       "\"Goblin Archer\" is 2 words; each answer goes on a line of its own (a name may have its "
       "ATB value after it), and a name is one word: type it as Goblin-Archer."},
      {"a name of two words and its value", true, "Goblin Archer 2\n",
       "type it as Goblin-Archer-2, or Goblin-Archer 2 for that name and its ATB value."},
      {"a name and a word that is no value", true, "Goblin x\n", "\"Goblin x\" is 2 words"},
      {"a long name of two words: nothing cut is suggested", true,
       "Lllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll Archer\n",
       "and a name is one word.\n"},
  };
  const std::string clean = setup + entered + answers;
  const Transcript cleanRun = run(clean);
  ASSERT_EQ(cleanRun.status, 0) << cleanRun.err;
  const std::string cleanJournal = journaled();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal);
    std::string typed = setup;
    typed += c.atSetup ? c.slip + entered : entered + c.slip;
    typed += answers;
    const Transcript slipped = run(typed);
    EXPECT_EQ(slipped.status, 0) << slipped.err;
    EXPECT_EQ(journaled(), cleanJournal);
    EXPECT_NE(slipped.err.find(c.said), std::string::npos) << slipped.err;
    // One refusal, said once.
    EXPECT_EQ(std::count(slipped.err.begin(), slipped.err.end(), '\n'), 1) << slipped.err;
  }
}

// The questions that want a countdown say so at the table as they are asked, with the unit's
// base, once each, and alike however the input comes: all at once or a byte at a time.
TEST_F(SessionTest, ACountdownQuestionSaysItWantsACountdown) {
  // Kol keeps its action to the turn end, where its newest value is asked.
  const std::string typed = "2\nVex 85\nKol 99\nNo\nNo\nYes\nNo\n0\n5\nYes\n";
  Trickle trickle(typed);
  std::istream in(&trickle);
  std::ostringstream out;
  std::ostringstream err;
  atb::session::SessionOptions options;
  options.journal = journal.string();
  static_cast<void>(
      atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting));
  EXPECT_NE(err.str().find("the answer is Kol's countdown, not an ATB value: the ticks until "
                           "Kol acts again (its base is 1, from an ATB value of 99).\n"),
            std::string::npos)
      << err.str();
  // Said once, though each byte of the answer was waited for.
  EXPECT_EQ(err.str().find("countdown"), err.str().rfind("countdown")) << err.str();
  std::filesystem::remove(journal);
  EXPECT_EQ(run(typed).err, err.str());
}

// At the table, every kind of question with a command, forgiving and refused answers, numbers
// glued to other characters, and the turn end's guard. Each row gives what was typed, the words
// of the same battle as a journal holds them, the question shown again after each refusal, and
// standard error exactly ("JOURNAL" stands for the journal's quoted name, "RESUME" for the
// command that goes on with it). Standard output is the plain battle's with that question shown
// again; the journal holds exactly the plain words, and replays to the plain battle.
TEST_F(SessionTest, AtTheTableALookIsNeverAnAnswer) {
  const std::string battle = "2 Vex 98 Kol 99 Yes No No Yes 0 5 No Yes";
  const std::string usedAtOnce = "1 Ash 99 No Yes 3 Yes Yes";
  const std::string askName = "Slot: 1 -------  Unit Name: ";
  const std::string askValue = "ATB Value: \n\n";
  const std::string askCount = "How many units on field? \n";
  const std::string askAction = "Is Kol taking action? Yes or No? \n\n";
  const std::string askUsed =
      "Saved action confirmed. Will Saved Action be used this turn? Yes or No?\n\n";
  const std::string askNewest = "What is their newest ATB Value?\n\n";
  const std::string askOver = "Is battle over? Yes or No?\n\n";
  const std::string askHeld =
      "Saved action(s) confirmed. Which unit was holding action? Type their slot number.\n\n\n";
  const std::string askHeldValue =
      "Vex was holding their action. What is the unit's newest ATB Value?\n\n\n";
  const std::string askAnother =
      "Is there another unit with a Saved Action reserved? Yes or No?\n\n";
  const struct {
    const char* what;
    std::string typed;
    std::string plain;
    std::string question;
    std::size_t reshown;
    std::string err;
    int status;
    // The options the command line asks the hints to repeat.
    std::vector<std::string> repeated{};
  } cases[] = {
      {"help at the unit count", ":help " + battle, battle, askCount, 1,
       helpFor("a whole number of 1 or more: how many units are on the field"), 0},
      {"help at a name", "2 Vex 98 :help Kol 99 Yes No No Yes 0 5 No Yes", battle, askName, 1,
       helpFor("a name, one word that does not begin with \":\", for the unit in slot 1"), 0},
      {"help at a setup value", "2 Vex :help 98 Kol 99 Yes No No Yes 0 5 No Yes", battle, askValue,
       1,
       helpFor("a whole number: the unit's ATB value; the higher it is, the sooner the unit acts "
               "(it counts down from 100 minus the value)"),
       0},
      {"help at taking action", "2 Vex 98 Kol 99 :help Yes No No Yes 0 5 No Yes", battle, askAction,
       1, helpFor("Yes or No: whether Kol takes its action now (No saves it)"), 0},
      {"help at a saved action", "2 Vex 98 Kol 99 Yes No :help No Yes 0 5 No Yes", battle, askUsed,
       1,
       helpFor("Yes or No: whether Vex uses its saved action this turn (No keeps it for the next "
               "turn)"),
       0},
      {"help at a newest value", "1 Ash 99 No Yes :help 3 Yes Yes", usedAtOnce, askNewest, 1,
       helpFor("a whole number: Ash's newest ATB value, its countdown as typed"), 0},
      {"help at battle over", "2 Vex 98 Kol 99 Yes No No :help Yes 0 5 No Yes", battle, askOver, 1,
       helpFor("Yes or No: whether the battle is over (it ends once this pass completes)"), 0},
      {"help at the held slot", "2 Vex 98 Kol 99 Yes No No Yes :help 0 5 No Yes", battle, askHeld,
       1,
       helpFor("the slot number or the name of a unit holding an action; the one holding an action "
               "is Vex (slot 0)"),
       0},
      {"help at the held value", "2 Vex 98 Kol 99 Yes No No Yes 0 :help 5 No Yes", battle,
       askHeldValue, 1, helpFor("a whole number: Vex's newest ATB value, its countdown as typed"),
       0},
      {"help at another held", "2 Vex 98 Kol 99 Yes No No Yes 0 5 :help No Yes", battle, askAnother,
       1, helpFor("Yes or No: whether another unit holds a saved action"), 0},
      {"roster at taking action", "2 Vex 98 Kol 99 :roster Yes No No Yes 0 5 No Yes", battle,
       askAction, 1,
       "atb-tracker: turn 1, actions 0 of 2, 2 units; the question is about Kol (slot 1):\n"
       "atb-tracker:   slot 0: Vex, countdown 1\n"
       "atb-tracker:   slot 1: Kol, countdown 0  <- the question is about this unit\n",
       0},
      {"roster at the held slot", "2 Vex 98 Kol 99 Yes No No Yes :roster 0 5 No Yes", battle,
       askHeld, 1,
       "atb-tracker: turn 2, actions 2 of 2, 2 units:\n"
       "atb-tracker:   slot 0: Vex, countdown 777, holding an action\n"
       "atb-tracker:   slot 1: Kol, countdown 1\n",
       0},
      {"unknown command", "2 Vex 98 Kol 99 Yes No No Yes 0 5 :bogus No Yes", battle, askAnother, 1,
       "atb-tracker: unknown command \":bogus\"; commands: :roster lists the units, :help says "
       "what the question wants, :undo takes back the last word or change, :quit stops (nothing is "
       "lost); once combat has begun, :remove UNIT, :add NAME VALUE, :set UNIT COUNTDOWN, :rename "
       "UNIT NAME and :end change the battle (UNIT: a slot number or a name only one unit has).\n",
       0},
      {"quit", "2 Vex 98 :quit Kol 99", "2 Vex 98", askName, 0,
       "atb-tracker: quit: the battle is kept in JOURNAL; to go on with it, type: RESUME\n", 1},
      {"end of input", "2 Vex 98", "2 Vex 98", askName, 0,
       "atb-tracker: input ended before the battle concluded; the battle is kept in JOURNAL; to "
       "go on with it, type: RESUME\n",
       1},
      {"quit, the options repeated",
       "2 Vex 98 :quit Kol 99",
       "2 Vex 98",
       askName,
       0,
       "atb-tracker: quit: the battle is kept in JOURNAL; to go on with it, type: RESUME "
       "--status\n",
       1,
       {"--status"}},
      {"end of input, the options repeated",
       "2 Vex 98",
       "2 Vex 98",
       askName,
       0,
       "atb-tracker: input ended before the battle concluded; the battle is kept in JOURNAL; to "
       "go on with it, type: RESUME --status\n",
       1,
       {"--status"}},
      {"forgiving answers", "2 Vex 98 Kol 99 y NO n YES 0 5 nO Y", battle, askAction, 0, "", 0},
      {"a refused answer", "2 Vex 98 Kol 99 Yes No No maybe Yes 0 5 No Yes", battle, askOver, 1,
       "atb-tracker: \"maybe\" is neither Yes nor No; type Yes or No (y and n will do).\n", 0},
      {"a glued number", "2 Vex 98x 98 Kol 99 Yes No No Yes 0 5 No Yes", battle, askValue, 1,
       "atb-tracker: \"98x\" is not a whole number on its own; type the number alone.\n", 0},
      {"a fraction", "1 Ash 99 No Yes 3.5 3 Yes Yes", usedAtOnce, askNewest, 1,
       "atb-tracker: \"3.5\" is not a whole number on its own; type the number alone.\n", 0},
      {"holder by name", "2 Vex 98 Kol 99 Yes No No Yes Vex 5 No Yes", battle, askHeld, 0, "", 0},
      {"a slot not holding an action", "2 Vex 98 Kol 99 Yes No No Yes 1 0 5 No Yes", battle,
       askHeld, 1,
       "atb-tracker: slot 1 (Kol) is not holding an action; the one holding an action is Vex (slot "
       "0).\n",
       0},
      // a number means its value: -0 is slot 0, which holds nothing here
      {"minus zero is slot 0", "2 A -900 B 99 No No Yes No 0 -0 1 5 No",
       "2 A -900 B 99 No No Yes No 1 5 No", askHeld, 2,
       "atb-tracker: slot 0 (A) is not holding an action; the one holding an action is B (slot "
       "1).\n"
       "atb-tracker: slot 0 (A) is not holding an action; the one holding an action is B (slot "
       "1).\n"
       "atb-tracker: input ended before the battle concluded; the battle is kept in JOURNAL; to "
       "go on with it, type: RESUME\n",
       1},
      {"a name not holding an action", "2 Vex 98 Kol 99 Yes No No Yes Kol 0 5 No Yes", battle,
       askHeld, 1,
       "atb-tracker: no unit holding an action is named \"Kol\"; the one holding an action is Vex "
       "(slot 0).\n",
       0},
      {"a name already on the field", "2 Vex 98 Vex Kol 99 Yes No No Yes 0 5 No Yes", battle,
       askName, 1, "atb-tracker: Vex is in slot 0; give this one another name, such as Vex2.\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal);
    const Transcript table = run(c.typed, false, c.repeated);
    const Transcript plain = runInMemory(c.plain);
    std::string err = c.err;
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"JOURNAL", atb::console::quoteWord(journal.string())},
          {"RESUME", "atb-tracker -j " + atb::console::quoteForShell(journal.string())}}) {
      for (std::size_t at = err.find(name); at != std::string::npos; at = err.find(name)) {
        err.replace(at, name.size(), value);
      }
    }
    EXPECT_EQ(table.status, c.status);
    // The note a countdown question adds has a test of its own.
    EXPECT_EQ(std::regex_replace(table.err,
                                 std::regex("atb-tracker: the answer is .*'s countdown, "
                                            "not an ATB value: .*\n"),
                                 ""),
              err);
    EXPECT_EQ(table.out, withQuestionAgain(plain.out, c.question, c.reshown));
    EXPECT_EQ(journaled(), asJournal(c.plain));
    EXPECT_EQ(runInMemory(journaled()).out, plain.out);
  }
}

// The hints that name a command to type and are not at a question: the one for a journal whose
// battle concluded, and the ones for a journal whose name cannot be typed at a shell. Each
// repeats the options it is given ("JOURNAL" stands for the journal's quoted name). Each row's
// inputs are typed in turn; the hint is the last line of standard error.
TEST_F(SessionTest, EveryCommandToTypeRepeatsTheOptions) {
  // What cannot be pasted: a control byte; on Windows, where no file name holds one, a % that
  // cmd would expand.
#if defined(_WIN32)
  const std::string untypeable = "battle%PATH%.atb";
#else
  const std::string untypeable = "battle\x01.atb";
#endif
  const std::string kept =
      "the battle is kept in JOURNAL; its name cannot be typed at a shell: to go on with it, "
      "rename the file and type: atb-tracker -j NEW-NAME --status";
  const struct {
    const char* what;
    std::string name;  // the journal's, in the test's scratch folder
    std::vector<std::string> inputs;
    std::string hint;
  } cases[] = {
      {"a concluded battle",
       "concluded.atb",
       {twoUnits, ""},
       "atb-tracker: the battle in JOURNAL has concluded; to start another, name a new file: "
       "atb-tracker -j NEW-FILE --status"},
      {"quit, a name that cannot be typed",
       untypeable,
       {"2 Vex 98 :quit"},
       "atb-tracker: quit: " + kept},
      {"end of input, a name that cannot be typed",
       untypeable,
       {"2 Vex 98"},
       "atb-tracker: input ended before the battle concluded; " + kept},
  };
  const std::filesystem::path own = journal;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    journal = std::filesystem::path(::testing::TempDir()) / c.name;
    std::filesystem::remove(journal);
    Transcript last;
    for (const std::string& input : c.inputs) {
      last = run(input, true, {"--status"});
    }
    std::string hint = c.hint;
    if (const std::size_t at = hint.find("JOURNAL"); at != std::string::npos) {
      hint.replace(at, 7, atb::console::quoteWord(journal.string()));
    }
    EXPECT_TRUE(last.err.ends_with(hint + "\n")) << last.err;
    std::filesystem::remove(journal);
  }
  journal = own;
}

// A journal from before names had to differ still resumes, and the turn end's guard asks for
// the slot where two holders share a name.
TEST_F(SessionTest, AJournalWithRepeatedNamesResumes) {
  std::ofstream(journal, std::ios::binary) << asJournal("2 A 99 A 99 No No No No Yes");
  const Transcript resumed = run("A 0 5 Yes 0 5 No");
  EXPECT_EQ(resumed.status, 0);
  EXPECT_NE(resumed.err.find("2 units holding an action are named \"A\", in slots 0, 1; type the "
                             "slot number.\n"),
            std::string::npos)
      << resumed.err;
  EXPECT_EQ(journaled(), asJournal("2 A 99 A 99 No No No No Yes 0 5 Yes 0 5 No"));
}

// Without a journal, a number glued to other characters is split as it always was, and a hint
// says so; standard output is the plain dialogue's.
TEST(GluedNumberTest, WithoutAJournalTheRestIsTheNextAnswer) {
  const Transcript plain = runInMemory("1 Ash 99x Yes Yes");
  EXPECT_EQ(plain.err,
            "atb-tracker: took 99 as the number; what follows it without a blank is read as the "
            "next answer.\n"
            "atb-tracker: \"x\" is neither Yes nor No; answers are the exact words Yes or No (case "
            "matters).\n");
  EXPECT_EQ(plain.out, runInMemory("1 Ash 99 x Yes Yes").out);
}
