// The commands that change a battle while it runs: where the pass goes on, which questions are
// withdrawn, what the turn end still asks, and that :undo and a resume give back the very same
// battle.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "in_memory.hpp"
#include "scripted_battle.hpp"
#include "session/session.hpp"

namespace {

using atb::testing::runInMemory;
using atb::testing::Transcript;

// The course of a battle in short: "T1" for a turn header, "Ana:0" for an active unit and its
// countdown, "END?" for the battle-over question, "HELD?" for a held slot asked for, "DONE" when
// the battle concluded.
std::string course(const std::string& out) {
  static const std::regex event(
      "(Turn Number: (\\d+))|(([^\\n]*) ATB is (-?\\d+)\\.[^\\n]* is the active unit)|"
      "(Is battle over\\?)|(Which unit was holding action\\?)|(Battle has concluded\\.)");
  std::string shown;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), event); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    shown += shown.empty() ? "" : " ";
    if (m[1].matched) {
      shown += "T" + m[2].str();
    } else if (m[3].matched) {
      shown += m[4].str() + ":" + m[5].str();
    } else if (m[6].matched) {
      shown += "END?";
    } else if (m[7].matched) {
      shown += "HELD?";
    } else {
      shown += "DONE";
    }
  }
  return shown;
}

struct ChangeCase {
  const char* what;
  const char* typed;
  const char* course;
  const char* err;  // standard error, but for "input ended"
};

// Three units due at their first tick stand in the order typed; Ana, then Bo, then Cy.
const ChangeCase changeRules[] = {
    // Peers' pitfall: removing a unit before the current one skips the next unit's turn. Cy is
    // still visited, after the turn end the removal brought on.
    {"a unit before the pass position leaves", "3 Ana 99 Bo 99 Cy 99 Yes :remove Ana Yes Yes Yes",
     "T1 Ana:0 Bo:0 END? T2 Cy:0 DONE", "Ana (slot 0) left the battle.\n"},
    // Peers' pitfall: deleting the unit whose turn it is starts the wrong unit's turn.
    {"the unit whose question waits leaves", "3 Ana 99 Bo 99 Cy 99 :remove 0 Yes Yes Yes",
     "T1 Ana:0 Bo:0 Cy:0 END? T2 DONE", "Ana (slot 0) left the battle.\n"},
    {"a unit after the pass position leaves", "3 Ana 99 Bo 99 Cy 99 :remove Cy Yes Yes Yes",
     "T1 Ana:0 Bo:0 END? T2 DONE", "Cy (slot 2) left the battle.\n"},
    {"the last holder leaves: the turn end asks nothing of it",
     "2 Ana 99 Bo 98 No No :remove Ana Yes Yes", "T1 Ana:0 Bo:0 END? T2 DONE",
     "Ana (slot 0) left the battle.\n"},
    {"the last holder leaves while its slot is asked for: the question is withdrawn",
     "2 Ana 99 Bo 98 No No Yes No :remove Ana Yes Yes",
     "T1 Ana:0 Bo:0 END? HELD? T2 Bo:0 END? T3 DONE", "Ana (slot 0) left the battle.\n"},
    {"a removal brings the count to the units left: the turn end runs",
     "3 Ana 99 Bo 99 Cy 99 Yes :remove Cy Yes Yes", "T1 Ana:0 Bo:0 END? T2 DONE",
     "Cy (slot 2) left the battle.\n"},
    {"the last unit cannot leave", "1 Ana 100 :remove Ana Yes Yes", "T1 Ana:-1 END? T2 DONE",
     "the last unit cannot leave; :end ends the battle.\n"},
    {"a unit joins after the pass position: it ticks in this pass",
     "2 Ana 99 Bo 99 :add Cy 100 Yes Yes Yes Yes", "T1 Ana:0 Bo:0 Cy:-1 END? T2 DONE",
     "Cy joined in slot 2, counting down from 0.\n"},
    // Cy lands before Bo, whose question waits: due at its first tick, it is not ticked in this
    // pass.
    {"a unit joins before the pass position: it waits for the next pass",
     "2 Ana 99 Bo 99 Yes :add Cy 99 Yes Yes Yes Yes Yes",
     "T1 Ana:0 Bo:0 Ana:0 END? T2 Cy:0 Bo:0 DONE", "Cy joined in slot 1, counting down from 1.\n"},
    {"the waiting unit set above 0: its question is withdrawn",
     "2 Ana 99 Bo 98 :set Ana 5 Yes Yes Yes Yes Yes Yes", "T1 Ana:0 Bo:0 Bo:0 END? T2 DONE",
     "Ana (slot 0) counts down from 5 now.\n"},
    {"the waiting unit set to 0 or less: still due", "2 Ana 99 Bo 98 :set Ana -3 Yes Yes Yes",
     "T1 Ana:0 Ana:0 END? T2 DONE", "Ana (slot 0) counts down from -3 now.\n"},
    {"a change during the turn end's questions", "2 Ana 99 Bo 98 No No Yes No :rename 0 Ann 0 5 No",
     "T1 Ana:0 Bo:0 END? HELD? T2 Bo:0", "Ana (slot 0) is now called Ann.\n"},
    {"the battle ended now", "2 Ana 99 Bo 99 Yes :end", "T1 Ana:0 Bo:0 DONE", ""},
    {"a name already on the field is refused",
     "2 Ana 99 Bo 99 :add Bo 50 :rename Ana Bo Yes Yes Yes", "T1 Ana:0 Bo:0 END? T2 DONE",
     "Bo is in slot 1; give this one another name, such as Bo2.\n"
     "Bo is in slot 1; give this one another name, such as Bo2.\n"},
    {"a unit named twice over is named by its slot",
     "2 Ana 99 Ana2 99 :remove Ana9 :set 7 1 Yes Yes Yes", "T1 Ana:0 Ana2:0 END? T2 DONE",
     "no unit is named \"Ana9\"; nearest: Ana (slot 0), Ana2 (slot 1); name a unit or its slot "
     "number.\n"
     "there is no slot 7; slots run from 0 to 1.\n"},
    // A unit is found by its name in another case only when no other fits it so; an exact name
    // always wins, and a name that fits none is refused with the names close to it.
    {"a name in another case names the one unit it fits",
     "3 Ana 99 Bo 99 Cy 99 :remove cY Yes Yes Yes", "T1 Ana:0 Bo:0 END? T2 DONE",
     "Cy (slot 2) left the battle.\n"},
    {"an exact name wins; two in another case are refused",
     "3 Ana 99 ANA 99 Cy 99 :remove ana :set ANA 50 Yes Yes Yes Yes Yes",
     "T1 Ana:0 Ana:0 Cy:0 END? T2 DONE",
     "no unit is named \"ana\"; nearest: Ana (slot 0), ANA (slot 1); name a unit or its slot "
     "number.\nANA (slot 1) counts down from 50 now.\n"},
    {"a name that fits no unit: the nearest names, or none when none is close",
     "3 Wolfrider 99 Bo 99 Cy 99 :remove wolfrydr :set Boo 5 :remove Goblin Yes Yes Yes",
     "T1 Wolfrider:0 Bo:0 Cy:0 END?",
     "no unit is named \"wolfrydr\"; nearest: Wolfrider (slot 0); name a unit or its slot "
     "number.\nno unit is named \"Boo\"; nearest: Bo (slot 1); name a unit or its slot number.\n"
     "no unit is named \"Goblin\"; name a unit or its slot number.\n"},
    // The name suggested is one free to take, and one that can be typed as the hint shows it.
    {"a name taken: the first free one is suggested",
     "3 Bo 99 Bo2 99 Cy 99 :add Bo 50 :rename Cy Bo :add Bo2 50 Yes Yes Yes",
     "T1 Bo:0 Bo2:0 Cy:0 END?",
     "Bo is in slot 0; give this one another name, such as Bo3.\n"
     "Bo is in slot 0; give this one another name, such as Bo3.\n"
     "Bo2 is in slot 1; give this one another name, such as Bo22.\n"},
    {"a long name taken: none is suggested, as the hint cuts it",
     "2 LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL 99 Bo 99 :rename Bo "
     "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL Yes Yes Yes",
     "T1 LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL:0 Bo:0 END? T2 "
     "DONE",
     "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL… is in slot 0; give this one "
     "another name.\n"},
    {"no change during setup", "1 :remove 0 Ana 100 Yes Yes", "T1 Ana:-1 END? T2 DONE",
     ":remove changes a battle once combat has begun; finish entering the units.\n"},
    // Each kind of argument is read by one function: its edge cases.
    {"UNIT: a whole number is a slot however it is written",
     "2 Ana 99 Bo 99 :set +1 5 :set 00 -2 :remove -0 Yes Yes Yes", "T1 Ana:0 Bo:0 END? T2 DONE",
     "Bo (slot 1) counts down from 5 now.\nAna (slot 0) counts down from -2 now.\n"
     "Ana (slot 0) left the battle.\n"},
    {"UNIT: a number too large for any slot, or below 0, is no slot",
     "2 Ana 99 Bo 99 :remove 99999999999 :remove -1 Yes Yes Yes", "T1 Ana:0 Bo:0 END? T2 DONE",
     "there is no slot 99999999999; slots run from 0 to 1.\n"
     "there is no slot -1; slots run from 0 to 1.\n"},
    {"VALUE: the lowest ATB value is taken, one below it or glued is not",
     "1 Ana 99 :add Bo -2147483548 :add Bo 5x :add Bo -2147483547 Yes Yes", "T1 Ana:0 Ana:0 END?",
     "\"-2147483548\" is no ATB value; type a whole number from -2147483547 to 2147483647, as at "
     "setup.\n"
     "\"5x\" is no ATB value; type a whole number from -2147483547 to 2147483647, as at setup.\n"
     "Bo joined in slot 0, counting down from 2147483647.\n"},
    {"COUNTDOWN: any whole number alone, as typed",
     "1 Ana 99 :set 0 5x :set 0 2147483648 :set 0 x :set 0 -2147483648 Yes Yes",
     "T1 Ana:0 END? T2 DONE",
     "\"5x\" is not a whole number on its own; type the number alone.\n"
     "\"2147483648\" is out of range; type a whole number from -2147483648 to 2147483647.\n"
     "\"x\" is not a whole number; type a whole number.\n"
     "Ana (slot 0) counts down from -2147483648 now.\n"},
    {"NAME: a name that begins with a colon is a command",
     "2 Ana 99 Bo 99 :add :x 50 :rename 0 :Bo Yes Yes Yes", "T1 Ana:0 Bo:0 END? T2 DONE",
     "a name cannot begin with \":\"; \":x\" is a command.\n"
     "a name cannot begin with \":\"; \":Bo\" is a command.\n"},
    {"NAME is read last: a value or a unit that does not fit is said first",
     "2 Ana 99 Bo 99 :add Bo 5x :rename 7 Bo Yes Yes Yes", "T1 Ana:0 Bo:0 END? T2 DONE",
     "\"5x\" is no ATB value; type a whole number from -2147483547 to 2147483647, as at setup.\n"
     "there is no slot 7; slots run from 0 to 1.\n"},
    // Ana and Bo both keep their actions; Bo is named first, and Ana, the last holder, leaves
    // while the turn end asks whether another holds one: nothing is left to ask, and the three
    // answers typed next are the next turn's.
    {"the last holder leaves while another holder is asked for: the question is withdrawn",
     "3\nAna 99\nBo 98\nCy 97\nNo\nNo\nNo\nNo\nYes\nNo\n0\n5\n:remove Ana\nYes\nYes\nYes\n",
     "T1 Ana:0 Bo:0 Cy:0 END? HELD? T2 Cy:0 Bo:0 END? T3 DONE", "Ana (slot 0) left the battle.\n"},
    // The roster out of order, as :set leaves it: [Q 0, A 5, B 0, C 0, D 0, E 5]. N (3) comes
    // after E (5), the last unit it does not overtake, and ticks in this pass.
    {"a unit joins after the last unit whose countdown is not smaller",
     "6\nQ 99\nA 94\nB 94\nC 94\nD 94\nE 94\n:set B 0\n:set C 0\n:set D 0\n:set A 5\n:set E 5\n"
     ":add N 97\nYes\nYes\nYes\nYes\nYes\nYes\nYes\nYes\nYes\n",
     "T1 Q:0 Q:0 B:-1 C:-1 D:-1 Q:0 N:0 END? T2 Q:0 DONE",
     "B (slot 2) counts down from 0 now.\nC (slot 3) counts down from 0 now.\n"
     "D (slot 4) counts down from 0 now.\nA (slot 1) counts down from 5 now.\n"
     "E (slot 5) counts down from 5 now.\nN joined in slot 6, counting down from 3.\n"},
    // Names are kept count of once a change asks about one: a name given up by leaving or by a
    // new name may be taken again, and one still on the field may not.
    {"a name given up may be taken again",
     "2\nAna 99\nBo 99\n:rename Ana Al\n:add Ana 50\n:remove Bo\n:add Bo 50\n:rename Al Bo\n"
     ":rename Al Al\n:add Al 40\nYes\nYes\nYes\nYes\nYes\nYes\nYes\nYes\n",
     "T1 Ana:0 Al:0 Al:0 END? T2 DONE",
     "Ana (slot 0) is now called Al.\nAna joined in slot 0, counting down from 50.\n"
     "Bo (slot 2) left the battle.\nBo joined in slot 1, counting down from 50.\n"
     "Bo is in slot 1; give this one another name, such as Bo2.\n"
     "Al (slot 2) is now called Al.\nAl is in slot 2; give this one another name, such as Al2.\n"},
};

std::string withoutInputEnded(const std::string& err) {
  return std::regex_replace(err, std::regex("atb-tracker: input ended[^\\n]*\\n"), "");
}

std::string prefixed(const char* lines) {
  return std::regex_replace(std::string(lines), std::regex("([^\\n]*\\n)"), "atb-tracker: $1");
}

// The flow as a forgiving reader sees it: a refused command is said and the battle goes on (a
// script without a journal stops there instead; see below).
Transcript forgiving(const std::string& typed) {
  return runInMemory(typed, [](atb::combat::Dialogue& dialogue) {
    dialogue.setStopAtRefusedCommand(false);
    return atb::combat::runBattle(dialogue);
  });
}

TEST(ChangeTest, TheRulesOfEachChange) {
  for (const ChangeCase& c : changeRules) {
    SCOPED_TRACE(c.what);
    const Transcript plain = forgiving(c.typed);
    EXPECT_EQ(course(plain.out), c.course);
    EXPECT_EQ(withoutInputEnded(plain.err), prefixed(c.err));
  }
}

class JournaledChangeTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(journal); }

  Transcript run(const std::string& input) const {
    atb::session::SessionOptions options;
    options.journal = journal.string();
    return atb::testing::runSessionInMemory(options, input);
  }
  std::string journaled() const {
    std::ifstream file(journal, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // The journal now: replayed through the plain dialogue it shows `plainOut`; cut after any
  // line and resumed with the rest, it ends as it is; with :undo and the change again after
  // each change line, it ends as it is.
  void expectResumesAndUndosAgree(const std::string& plainOut) {
    const std::string words = journaled();
    EXPECT_EQ(runInMemory(words).out, plainOut);
    std::size_t lines = 0;
    for (std::size_t at = words.find('\n'); at != std::string::npos;
         at = words.find('\n', at + 1)) {
      ++lines;
      std::filesystem::remove(journal);
      std::ofstream(journal, std::ios::binary) << words.substr(0, at + 1);
      run(words.substr(at + 1));
      EXPECT_EQ(journaled(), words) << "cut after line " << lines;
    }
    std::string typed;
    std::istringstream lineStream(words);
    for (std::string line; std::getline(lineStream, line);) {
      typed += line + "\n";
      if (line.starts_with(':') && line != ":end") {
        typed += ":undo\n" + line + "\n";
      }
    }
    std::filesystem::remove(journal);
    run(typed);
    EXPECT_EQ(journaled(), words) << typed;
  }

  std::filesystem::path journal = std::filesystem::path(::testing::TempDir()) /
                                  ("atb-change-" + std::to_string(getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// Each change is journaled as one line; the journal replays to the same battle, in a resume and
// through the plain dialogue; :undo right after the change takes it back whole, and typing it
// again gives the same journal.
TEST_F(JournaledChangeTest, UndoAndResumeGiveTheSameBattle) {
  for (const ChangeCase& c : changeRules) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal);
    run(atb::testing::typedAtTheTable(c.typed));
    EXPECT_EQ(course(runInMemory(journaled()).out), c.course);
    expectResumesAndUndosAgree(forgiving(c.typed).out);
  }
}

// Random battles with changes at random questions: the same, and the journal replays to what
// the uninterrupted battle showed.
TEST_F(JournaledChangeTest, RandomBattlesWithChanges) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    atb::bench::BattlePlan plan;
    plan.units = 4;
    plan.turnEnds = 5;
    plan.seed = seed;
    plan.declineOneIn = 3;
    plan.changeOneIn = 3;
    const std::string typed = atb::bench::scriptBattle(plan);
    ASSERT_NE(typed.find("\n:"), std::string::npos) << "no change made";
    std::filesystem::remove(journal);
    EXPECT_EQ(run(typed).status, 0);
    expectResumesAndUndosAgree(runInMemory(typed).out);
  }
}

}  // namespace
