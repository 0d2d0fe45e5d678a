// Journal, resume, :undo and the status line, run in-process on in-memory standard streams and
// a real journal file.
#include "session/session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/quote.hpp"
#include "in_memory.hpp"
#include "session/journal_file.hpp"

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

  Transcript run(const std::string& input, bool status = false) const {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    atb::session::SessionOptions options;
    options.journal = journal.string();
    options.status = status;
    const int code =
        atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting);
    return {out.str(), err.str(), code};
  }

  std::string journaled() const { return slurp(journal); }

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

// Every transcript case's input, bad words included: journaling changes nothing on standard
// output, and the journal alone replays the same battle without a word to complain about.
TEST_F(SessionTest, JournalOfEveryTranscriptReplaysTheSameBattle) {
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
    const Transcript journaling = run(input);
    EXPECT_EQ(journaling.out, plain.out);
    EXPECT_EQ(journaling.status, plain.status);
    const Transcript replay = runInMemory(journaled());
    EXPECT_EQ(replay.out, plain.out);
    // Only the hints for answers that are neither Yes nor No come again: nothing discarded
    // was journaled.
    EXPECT_EQ(
        std::regex_replace(replay.err, std::regex(".*(neither Yes nor No|input ended).*\n"), ""),
        "");
  }
  EXPECT_GT(cases, 10);
}

TEST_F(SessionTest, ANumberIsJournaledAsTheDigitsTaken) {
  run("1 A 98.5");
  EXPECT_EQ(journaled(), "1\nA\n98\n.5\n");
}

// A battle left halfway resumes: the journal is replayed silently, the question it stopped at
// is shown again, and the rest of the battle goes on as if it had never stopped.
TEST_F(SessionTest, AStoppedBattleResumesWhereItStood) {
  const Transcript first = run("2 Vex 98 Kol 99 Yes");
  EXPECT_EQ(first.status, 1);
  const Transcript second = run("Yes Yes Yes");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(journaled(), asJournal(twoUnits));
  EXPECT_EQ(second.err,
            "atb-tracker: resumed \"" + journal.string() + "\": replayed 6 words; turn 1.\n");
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
  std::ofstream(journal) << "2\nVex\n98\nKo";
  const Transcript resumed = run("Kol 99 Yes Yes Yes Yes");
  EXPECT_EQ(resumed.status, 0);
  EXPECT_NE(resumed.err.find("dropped its unfinished last line \"Ko\""), std::string::npos)
      << resumed.err;
  EXPECT_EQ(journaled(), asJournal(twoUnits));
}

// Stopped inside a turn end, after its battle-over answer: the turn has advanced already, and
// the resume line says so, as the next status line will.
TEST_F(SessionTest, TheResumeLineNamesTheTurnTheBattleStandsAt) {
  ASSERT_EQ(run("2 A 99 B 98 No No Yes No").status, 1);
  const Transcript resumed = run("1 5 No", true);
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
  const std::string clean = "2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 1 5 No";
  const struct {
    const char* where;
    std::string typed;
  } cases[] = {
      {"unit count", "3 :undo 2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 1 5 No"},
      {"name", "2 Vexx :undo Vex 98 Kol 99 No Yes 3 Yes No No Yes 1 5 No"},
      {"setup value", "2 Vex 89 :undo 98 Kol 99 No Yes 3 Yes No No Yes 1 5 No"},
      {"taking action", "2 Vex 98 Kol 99 yes :undo No Yes 3 Yes No No Yes 1 5 No"},
      {"saved action used", "2 Vex 98 Kol 99 No No :undo Yes 3 Yes No No Yes 1 5 No"},
      {"newest value", "2 Vex 98 Kol 99 No Yes 30 :undo 3 Yes No No Yes 1 5 No"},
      {"battle over", "2 Vex 98 Kol 99 No Yes 3 Yes No No No :undo Yes 1 5 No"},
      {"held slot", "2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 0 :undo 1 5 No"},
      {"held value", "2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 1 50 :undo 5 No"},
      {"another held", "2 Vex 98 Kol 99 No Yes 3 Yes No No Yes 1 5 Yes :undo No"},
      {"at the first question, nothing to take back", ":undo " + clean},
      {"several in a row", "2 Vex 98 Kol 99 No Yes 3 Yes No Nope Nah :undo :undo No Yes 1 5 No"},
      {"across a turn end",
       "2 Vex 98 Kol 99 No Yes 3 Yes No No No 1 5 No :undo :undo :undo :undo Yes 1 5 No Yes Yes "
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

// Typed ahead, two :undo in a row: what the first replay held back is never shown; the question
// shown is the one the second took back to.
TEST_F(SessionTest, UndoTypedAheadShowsOnlyTheLastQuestion) {
  const Transcript undone = run("1 Ash 100 :undo :undo Ash 100 Yes Yes");
  EXPECT_EQ(undone.status, 0);
  const std::string whole = runInMemory("1 Ash 100 Yes Yes").out;
  const std::string firstAsk = "Is Ash taking action? Yes or No? \n\n";
  const std::size_t afterFirstRound = undone.out.find(firstAsk) + firstAsk.size();
  EXPECT_EQ(undone.out.substr(afterFirstRound), whole.substr(whole.find("Slot: 0")));
}

TEST_F(SessionTest, WithoutAJournalUndoIsAnOrdinaryWord) {
  const Transcript plain = runInMemory("1 :undo 100 Yes Yes");
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.out.find(":undo has 0 ATB until action."), std::string::npos);
}

// The journal cannot be had: refused before anything is read, naming the file.
TEST_F(SessionTest, AJournalThatCannotBeUsedIsRefused) {
  atb::session::JournalFile holder(journal.string());
  ASSERT_TRUE(holder.open());
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  const bool haveTerminal =
      controller >= 0 && grantpt(controller) == 0 && unlockpt(controller) == 0;
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {
      {journal.string(), "is in use by another atb-tracker"},                        // locked
      {::testing::TempDir(), "cannot open: Is a directory"},                         // a directory
      {"/nonexistent-folder/battle.atb", "cannot open: No such file or directory"},  // unwritable
      {haveTerminal ? ptsname(controller) : "", "is a terminal, not a file"},        // a terminal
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
  if (controller >= 0) {
    close(controller);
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
  EXPECT_EQ(status.err,
            "atb-tracker: turn 1 · actions 1 of 2 · soonest: Vex 1, Kol 1\n"
            "atb-tracker: turn 1 · actions 2 of 2 · soonest: Kol 1, Vex 777 · holding an action: "
            "Vex\n"
            "atb-tracker: turn 2 · actions 2 of 2 · soonest: Kol 1, Vex 5\n"
            "atb-tracker: turn 2 · actions 0 of 2 · soonest: Kol 1, Vex 5\n"
            "atb-tracker: the battle ends once this pass completes (1 slot to go).\n"
            "atb-tracker: turn 2 · actions 1 of 2 · soonest: Kol 1, Vex 5\n");
}

// The three lowest countdowns, the earlier slot first among equals.
TEST_F(SessionTest, StatusNamesTheThreeSoonestInSlotOrder) {
  const Transcript status = run("5 A 97 B 98 C 96 D 98 E 99 Yes", true);
  EXPECT_EQ(status.err.substr(0, status.err.find('\n')),
            "atb-tracker: turn 1 · actions 1 of 5 · soonest: B 1, D 1, E 1");
}

}  // namespace
