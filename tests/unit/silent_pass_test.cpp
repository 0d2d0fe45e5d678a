#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "battle/roster.hpp"
#include "battle/state.hpp"
#include "combat/combat_loop.hpp"
#include "combat/dialogue.hpp"
#include "combat/ending.hpp"
#include "combat/setup.hpp"
#include "combat/turn_end.hpp"
#include "in_memory.hpp"
#include "scripted_battle.hpp"

namespace {

using atb::battle::BattleState;
using atb::combat::Dialogue;
using atb::testing::Transcript;

// The combat loop as first written: every pass ticks every unit, one step at a time.
bool literalCombatLoop(Dialogue& dialogue, BattleState& state) {
  while (!atb::combat::isYes(state.battleOver)) {
    std::size_t& x = state.passPosition;
    for (x = 0; x < state.roster.size(); ++x) {
      atb::battle::Unit& unit = state.roster[x];
      unit.tick();
      if (unit.isDue() && !atb::combat::runActiveUnit(dialogue, state)) {
        return false;
      }
      if (state.opportunityCount >= state.slotNumber && !atb::combat::runTurnEnd(dialogue, state)) {
        return false;
      }
    }
  }
  return true;
}

// Setup, then the given combat loop; what it printed up to there, and whether it concluded.
template <typename CombatLoop>
Transcript play(std::string_view input, CombatLoop combatLoop) {
  return atb::testing::runInMemory(input, [combatLoop](Dialogue& dialogue) {
    BattleState state;
    const bool concluded = atb::combat::runSetup(dialogue, state) && combatLoop(dialogue, state);
    dialogue.flush();
    return concluded ? atb::combat::battleConcluded : atb::combat::battleNotConcluded;
  });
}

void expectSameBattle(const std::string& input) {
  const Transcript skipping = play(input, [](Dialogue& dialogue, BattleState& state) {
    return atb::combat::runCombatLoop(dialogue, state);
  });
  const Transcript literal = play(input, literalCombatLoop);
  ASSERT_EQ(skipping.status, literal.status) << input;
  ASSERT_EQ(skipping.err, literal.err) << input;
  ASSERT_EQ(skipping.out, literal.out) << input;
}

TEST(SilentPassTest, TakesThePassesUntilTheLowestCountdownIsOne) {
  atb::battle::Roster roster;
  roster.emplace_back("a", 9);
  roster.emplace_back("b", 5);
  roster.emplace_back("c", 777);
  atb::battle::skipSilentPasses(roster);
  EXPECT_EQ(roster[0].unitATBVal(), 5);
  EXPECT_EQ(roster[1].unitATBVal(), 1);
  EXPECT_EQ(roster[2].unitATBVal(), 773);
  EXPECT_EQ(roster[1].baseATBVal(), 5);  // bases stay

  // With any countdown below 2 the next pass may ask something, so nothing is skipped.
  for (const std::int32_t low : {1, 0, -1, INT32_MIN}) {
    roster[1].setUnitATBVal(low);
    atb::battle::skipSilentPasses(roster);
    EXPECT_EQ(roster[0].unitATBVal(), 5) << low;
    EXPECT_EQ(roster[1].unitATBVal(), low);
  }
}

// Random rosters and random words, valid or not, until the input runs out: every question,
// reading and complaint must come out as the tick-by-tick loop gives it.
TEST(SilentPassTest, RandomBattlesMatchTheTickByTickLoop) {
  std::mt19937 random(151226);
  const auto between = [&random](int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
  };
  for (int round = 0; round < 1500; ++round) {
    const int units = between(1, 6);
    std::string input = std::to_string(units) + "\n";
    for (int j = 0; j < units; ++j) {
      // Countdowns from -5 to 400, paused values among them.
      const int countdown = between(0, 9) == 0 ? 777 : between(-5, 400);
      input += "u" + std::to_string(j) + " " + std::to_string(100 - countdown) + "\n";
    }
    for (int words = between(0, 120); words > 0; --words) {
      switch (between(0, 9)) {
        case 0:
          input += "No ";
          break;
        case 1:
          input += "yes ";
          break;  // neither answer
        case 2:
          input += std::to_string(between(0, units)) + " ";
          break;  // a slot, or one past
        case 3:
          input += std::to_string(between(-3, 400)) + " ";
          break;  // a newest value
        case 4:
          input += "777 ";
          break;
        default:
          input += "Yes ";
          break;
      }
    }
    expectSameBattle(input);
  }
}

// Long, well-formed battles from the benchmark's scripted player.
TEST(SilentPassTest, ScriptedBattlesMatchTheTickByTickLoop) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    atb::bench::BattlePlan plan;
    plan.units = static_cast<std::int32_t>(1 + seed % 12);
    plan.turnEnds = static_cast<std::int64_t>(1 + seed % 5);
    plan.seed = seed;
    expectSameBattle(atb::bench::scriptBattle(plan));
  }
}

}  // namespace
