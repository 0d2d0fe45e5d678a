// The turn end's effect on the pass position and on the battle state.
#include "combat/turn_end.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using atb::battle::BattleState;
using atb::combat::Dialogue;

// Four units whose countdowns are already in order, so slot numbers stay put until a newest
// value moves one.
BattleState fourUnits(bool actionSaved) {
  BattleState state;
  for (const char* name : {"A", "B", "C", "D"}) {
    // The size is read before the unit is added, so the countdowns fall by ten: A 40, B 30, C 20,
    // D 10.
    state.roster.emplace_back(name, 40 - 10 * static_cast<int>(state.roster.size()));
  }
  state.slotNumber = 4;
  state.turnNumber = 3;
  // Starts above zero so that a reset to 0 at the turn end shows up in a test.
  state.opportunityCount = 4;
  state.isThereAnActionSaved = actionSaved;
  return state;
}

struct Result {
  bool completed;
  std::size_t x;
  BattleState state;
  std::string err;
};

// Takes the state by value, so a run cannot affect another. The dialogue's ordinary output is
// dropped; only the error text is returned.
Result runTurnEndOn(BattleState state, std::size_t x, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  Dialogue dialogue(in, out, err);
  state.passPosition = x;
  const bool completed = atb::combat::runTurnEnd(dialogue, state);
  const std::size_t next = state.passPosition;
  return {completed, next, std::move(state), err.str()};
}

// The first word of `input` answers whether the battle is over. With an action saved, slot and
// value pairs follow, each closed by a word: "No" ends the questions, another word asks for one
// more pair.
struct PositionCase {
  const char* what;
  bool actionSaved;
  std::size_t startedAt;
  const char* input;
  std::size_t passGoesOnAfter;
};

TEST(TurnEndTest, LastTypedSlotBecomesThePassPosition) {
  // The new values keep the countdowns in descending order, so a typed slot still holds the same
  // unit afterwards. In "No 3 5 Yes 0 50 No", D drops to 5, then A rises to 50, and the pass
  // position ends at 0, the later slot.
  const PositionCase cases[] = {
      {"nothing saved: position unchanged", false, 2, "No", 2},
      {"typed slot behind: pass moves back", true, 3, "No 1 25 No", 1},
      {"typed slot ahead: pass moves forward", true, 0, "No 2 15 No", 2},
      {"same slot typed", true, 2, "No 2 15 No", 2},
      {"two held actions: the last one counts", true, 1, "No 3 5 Yes 0 50 No", 0},
      {"any word but No asks again", true, 1, "No 3 5 maybe 2 15 No", 2},
      {"last slot typed: the pass is over", true, 0, "Yes 3 0 No", 3},
  };
  for (const PositionCase& c : cases) {
    const Result result = runTurnEndOn(fourUnits(c.actionSaved), c.startedAt, c.input);
    // A row that does not complete ends the whole test, while a failed expectation below lets the
    // remaining rows run.
    ASSERT_TRUE(result.completed) << c.what;
    EXPECT_EQ(result.x, c.passGoesOnAfter) << c.what;
    EXPECT_FALSE(result.state.isThereAnActionSaved) << c.what;
  }
}

TEST(TurnEndTest, OpensTheNextTurn) {
  // D's 45 beats A's 40, so it moves from slot 3 to slot 0.
  const Result result = runTurnEndOn(fourUnits(true), 1, "Yes 3 45 No");
  ASSERT_TRUE(result.completed);
  EXPECT_EQ(result.state.battleOver, "Yes");
  EXPECT_EQ(result.state.savedActionReserved, "No");
  EXPECT_EQ(result.state.turnNumber, 4);
  EXPECT_EQ(result.state.opportunityCount, 0);
  // D got 45 and was ordered to the front; the others keep their order behind it.
  std::vector<std::string> names;
  for (const auto& unit : result.state.roster) {
    names.emplace_back(unit.nameOfUnit());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"D", "A", "B", "C"}));
  EXPECT_EQ(result.state.roster[0].unitATBVal(), 45);
}

TEST(TurnEndTest, SlotOutsideTheRosterIsAskedAgain) {
  // A refused slot uses up one word only: 4 and -1 are each read as a slot, then 1 is accepted and
  // takes 25 as its value.
  const Result result = runTurnEndOn(fourUnits(true), 0, "No 4 -1 1 25 No");
  ASSERT_TRUE(result.completed);
  EXPECT_EQ(result.x, 1);
  EXPECT_EQ(result.err,
            "atb-tracker: there is no slot 4; type a slot number from 0 to 3.\n"
            "atb-tracker: there is no slot -1; type a slot number from 0 to 3.\n");
}

}  // namespace
