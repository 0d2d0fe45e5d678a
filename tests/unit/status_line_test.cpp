#include "outputs/status_line.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "battle/holders.hpp"
#include "battle/state.hpp"
#include "console/escape.hpp"

namespace {

using atb::battle::BattleState;
using atb::battle::Holders;
using atb::outputs::StatusLine;

// Units with the given names and countdowns, each in its own setup slot.
BattleState battleOf(const std::vector<std::string>& names,
                     const std::vector<std::int32_t>& countdowns) {
  BattleState state;
  for (std::size_t j = 0; j < names.size(); ++j) {
    state.roster.emplace_back(names[j], countdowns[j], static_cast<std::int32_t>(j));
  }
  state.slotNumber = static_cast<std::int32_t>(names.size());
  return state;
}

struct Shown {
  std::vector<std::string> lines;
  StatusLine status{[this](std::string_view line) { lines.emplace_back(line); }};
};

// The longest parts there are: names escaped to four times their shown bytes and cut, the
// largest numbers, and many holders; the line is written in place, within the room it counts.
TEST(StatusLineTest, WritesTheLongestPartsWhole) {
  const std::string controls(70, '\x01');  // 60 bytes shown as \001 each, then "…"
  const std::string quotes(60, '"');
  std::vector<std::string> names;
  std::vector<std::int32_t> countdowns;
  for (int j = 0; j < 40; ++j) {
    names.push_back(j % 2 == 0 ? controls : quotes + std::to_string(j));
    countdowns.push_back(j < 37 ? std::numeric_limits<std::int32_t>::max()
                                : std::numeric_limits<std::int32_t>::min());
  }
  BattleState state = battleOf(names, countdowns);
  state.turnNumber = std::numeric_limits<std::int64_t>::max();
  state.opportunityCount = std::numeric_limits<std::int32_t>::min();
  Holders holders;
  for (std::size_t j = 0; j < 30; ++j) {
    holders.kept(state.roster[j]);
  }

  Shown shown;
  shown.status.show(state, atb::battle::beforeFirstSlot, false, holders);
  std::string expected = "turn " + std::to_string(state.turnNumber) + " · actions " +
                         std::to_string(state.opportunityCount) + " of 40 · soonest: ";
  for (std::size_t j = 37; j < 40; ++j) {
    expected += (j > 37 ? ", " : "") + atb::console::escapeWord(names[j]) + " " +
                std::to_string(std::numeric_limits<std::int32_t>::min());
  }
  expected += " · holding an action: ";
  for (std::size_t j = 0; j < 30; ++j) {
    expected += (j > 0 ? ", " : "") + atb::console::escapeWord(names[j]) + " (slot " +
                std::to_string(j) + ")";
  }
  ASSERT_EQ(shown.lines.size(), 1U);
  EXPECT_EQ(shown.lines[0], expected);
}

// The room a long line took is kept: a shorter line after it shows nothing of the longer one,
// and a line cut to fit a terminal, then a whole line, each come out as a fresh one would.
TEST(StatusLineTest, ALineShowsNothingOfTheOneBefore) {
  const BattleState longer = battleOf({"Cassiopeia", "Bartholomew", "Aria"}, {7, 8, 9});
  const BattleState shorter = battleOf({"Bo"}, {2});
  Holders holders;
  holders.kept(longer.roster[0]);
  const Holders none;
  std::size_t width = 0;
  std::vector<std::string> lines;
  StatusLine status([&lines](std::string_view line) { lines.emplace_back(line); },
                    [&width] { return width; });
  status.show(longer, 0, false, holders);
  status.show(shorter, 0, false, none);
  width = 60;
  status.show(longer, 0, false, holders);
  width = 0;
  status.show(longer, 0, false, none);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "turn 1 · actions 0 of 3 · soonest: Cassiopeia 7, Bartholomew 8, Aria 9 · "
                       "holding an action: Cassiopeia (slot 0)",
                       "turn 1 · actions 0 of 1 · soonest: Bo 2",
                       "turn 1 · actions 0 of 3 · holding an action: Cassiopeia (slot 0)",
                       "turn 1 · actions 0 of 3 · soonest: Cassiopeia 7, Bartholomew 8, Aria 9",
                   }));
}

}  // namespace
