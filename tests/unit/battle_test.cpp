// Whole battles run in-process, and the unit rules they rest on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "battle/roster.hpp"
#include "in_memory.hpp"

namespace {

using atb::battle::Unit;
using atb::testing::runInMemory;
using atb::testing::Transcript;

constexpr const char* inputEnded = "atb-tracker: input ended before the battle concluded.\n";

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct TickCase {
  std::int32_t before;
  std::int32_t after;
  bool due;
};

TEST(UnitTest, TicksStopBelowZero) {
  const TickCase cases[] = {
      {5, 4, false},
      {2, 1, false},
      {1, 0, true},
      {0, -1, true},
      {-1, -1, true},
      {-30, -30, true},
      {INT32_MIN, INT32_MIN, true},
      {INT32_MAX, INT32_MAX - 1, false},
  };
  for (const TickCase& c : cases) {
    Unit unit("u", 0);
    unit.setUnitATBVal(c.before);
    unit.tick();
    EXPECT_EQ(unit.unitATBVal(), c.after) << c.before;
    EXPECT_EQ(unit.isDue(), c.due) << c.before;
  }
}

// Names kept inside the unit and names on the heap, on either side of the boundary, survive
// every copy and move an ordering makes, and a moved-from unit can still be written over.
TEST(UnitTest, NamesSurviveCopiesAndMoves) {
  const std::string names[] = {"", "A", std::string(16, 'x'), std::string(17, 'y'),
                               "Zo\xc3\xab " + std::string(100, 'z')};
  for (const std::string& name : names) {
    Unit unit(name, 5, 3);
    Unit copied(unit);
    EXPECT_EQ(copied.nameOfUnit(), name);
    Unit moved(std::move(copied));
    EXPECT_EQ(moved.nameOfUnit(), name);
    copied = moved;  // a moved-from unit takes a copy
    EXPECT_EQ(copied.nameOfUnit(), name);
    for (const std::string& other : names) {
      Unit target(other, 1);
      target = std::move(moved);
      EXPECT_EQ(target.nameOfUnit(), name) << "over " << other.size() << " bytes";
      moved = target;
      Unit& self = target;
      target = self;
      EXPECT_EQ(target.nameOfUnit(), name);
    }
    EXPECT_EQ(unit.nameOfUnit(), name);
    EXPECT_EQ(unit.setupSlot(), 3);
  }
}

TEST(BattleTest, ConcludesWithStatusZeroAfterTheFinalLine) {
  const Transcript run = runInMemory("1 Solo 100 Yes Yes");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(endsWith(run.out, "Battle has concluded.\n\n")) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(BattleTest, EndOfInputAnywhereEndsWithStatusOne) {
  const char* inputs[] = {
      "",                         // nothing at all
      "2",                        // after the count
      "2 Vex",                    // after a name
      "2 Vex 98",                 // after one unit
      "1 Solo 100",               // at the first active-unit question
      "1 Solo 100 No",            // at the saved-action question
      "1 Solo 100 No Yes",        // at the newest ATB value
      "1 Solo 100 Yes",           // at the battle-over question
      "1 Solo 100 No No No",      // at the held slot number
      "1 Solo 100 No No No 0",    // at the held unit's newest value
      "1 Solo 100 No No No 0 5",  // at the question about another saved action
      "1 Solo 100 Yes No Maybe",  // after answers that are neither
  };
  for (const char* input : inputs) {
    const Transcript run = runInMemory(input);
    EXPECT_EQ(run.status, 1) << input;
    EXPECT_TRUE(endsWith(run.err, inputEnded)) << input << "\n" << run.err;
    EXPECT_EQ(run.out.find("Battle has concluded."), std::string::npos) << input;
  }
}

TEST(BattleTest, HugeUnitCountAllocatesOnlyWhatIsTyped) {
  // Sizing the roster up front would need tens of gigabytes and fail.
  const Transcript run = runInMemory("2147483647 Vex 98 Kol 99");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(endsWith(run.out, "Slot: 2 -------  Unit Name: ")) << run.out;
  EXPECT_EQ(run.err, inputEnded);
}

TEST(BattleTest, SetupCountdownsStayInsideThirtyTwoBits) {
  // 100 minus the smallest accepted value is the largest countdown there is.
  const Transcript run = runInMemory("2 Far -2147483547 Near 2147483647");
  EXPECT_NE(run.out.find("Far has 2147483647 ATB until action."), std::string::npos);
  EXPECT_NE(run.out.find("Near has -2147483547 ATB until action."), std::string::npos);
}

// Words of several megabytes wherever a word is read: a name is kept whole; a number that does
// not fit and an answer are consumed whole (nothing of them is read again) but quoted short.
TEST(BattleTest, MegabyteWordsAreConsumedWholeAndOnlyNamesKept) {
  const std::string name(4 << 20, 'N');
  const std::string notANumber(3 << 20, '7');  // digits that do not fit
  const std::string answer(5 << 20, 'Y');
  const Transcript run =
      runInMemory("1 " + name + " " + notANumber + " 100 " + answer + " Yes Yes Yes");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(name + " has 0 ATB until action."), std::string::npos);
  EXPECT_NE(run.out.find("Unit Name: " + name + ".  Current ATB Value: 0."), std::string::npos);
  EXPECT_EQ(run.err, "atb-tracker: \"" + notANumber.substr(0, 60) +
                         "…\" is out of range; type a whole number from -2147483648 to "
                         "2147483647.\n"
                         "atb-tracker: \"" +
                         answer.substr(0, 60) +
                         "…\" is neither Yes nor No; answers are the exact words Yes or No "
                         "(case matters).\n");
}

}  // namespace
