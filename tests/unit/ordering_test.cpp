/*
 * Checks that sortUnitsByATB puts the largest current value first and keeps units with equal
 * values in the order they stood. Small hand-written rosters pin down single rules, and another
 * test checks that a unit's name, current value and base move as one. The last test builds random
 * rosters and compares each result with that of a plain neighbour-exchange sort, which serves as
 * the reference.
 */
#include "battle/ordering.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "battle/state.hpp"

namespace {

using atb::battle::Roster;
using atb::battle::sortUnitsByATB;
using atb::battle::Unit;

struct Entry {
  std::string name;
  std::int32_t value;
};

// Units whose base is their own name's number, so a moved base shows up as a mismatch.
Roster rosterOf(const std::vector<Entry>& entries) {
  Roster roster;
  std::int32_t base = 1000;
  for (const Entry& entry : entries) {
    Unit& unit = roster.emplace_back(entry.name, base++);
    // The current value is set apart from the base, so the two differ and a sort that mixed them
    // up would show.
    unit.setUnitATBVal(entry.value);
  }
  return roster;
}

std::vector<std::string> namesOf(const Roster& roster) {
  std::vector<std::string> names;
  for (const Unit& unit : roster) {
    names.emplace_back(unit.nameOfUnit());
  }
  return names;
}

// Only names are listed in `after`, so a case checks the order alone; tied units need different
// names for a swap between them to be seen.
struct OrderingCase {
  const char* what;
  std::vector<Entry> before;
  std::vector<std::string> after;
};

// The tie cases fail under a sort that isn't stable: with a=1, b=7, c=1, d=7, e=1 the sevens must
// come out as b, d and the ones as a, c, e. The 32-bit extremes catch a comparison made by
// subtracting, since highest minus lowest doesn't fit in 32 bits.
TEST(OrderingTest, LargestFirstAndTiesKeepTheirOrder) {
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  const OrderingCase cases[] = {
      {"one slot", {{"a", 4}}, {"a"}},
      {"ties behind a larger value",
       {{"a", 3}, {"b", 5}, {"c", 5}, {"d", 1}},
       {"b", "c", "a", "d"}},
      {"all equal", {{"a", 2}, {"b", 2}, {"c", 2}}, {"a", "b", "c"}},
      {"already ordered", {{"a", 9}, {"b", 5}, {"c", -1}}, {"a", "b", "c"}},
      {"reversed", {{"a", -1}, {"b", 0}, {"c", 1}, {"d", 2}}, {"d", "c", "b", "a"}},
      {"paused unit goes first", {{"a", 4}, {"b", 0}, {"c", 777}}, {"c", "a", "b"}},
      {"paused unit behind a larger one", {{"a", 900}, {"b", 777}, {"c", 5}}, {"a", "b", "c"}},
      {"equal to paused and standing before it", {{"a", 777}, {"b", 777}}, {"a", "b"}},
      {"negatives behind zero and above",
       {{"a", -5}, {"b", 0}, {"c", -1}, {"d", 3}},
       {"d", "b", "c", "a"}},
      {"extremes of 32 bits", {{"a", lowest}, {"b", highest}, {"c", 0}}, {"b", "c", "a"}},
      {"ties spread apart",
       {{"a", 1}, {"b", 7}, {"c", 1}, {"d", 7}, {"e", 1}},
       {"b", "d", "a", "c", "e"}},
  };
  for (const OrderingCase& c : cases) {
    Roster roster = rosterOf(c.before);
    sortUnitsByATB(roster);
    EXPECT_EQ(namesOf(roster), c.after) << c.what;
  }
}

TEST(OrderingTest, NameCurrentAndBaseTravelTogether) {
  Roster roster = rosterOf({{"a", 1}, {"b", 3}, {"c", 2}});  // bases 1000, 1001, 1002
  sortUnitsByATB(roster);
  ASSERT_EQ(namesOf(roster), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(roster[0].unitATBVal(), 3);
  EXPECT_EQ(roster[0].baseATBVal(), 1001);
  EXPECT_EQ(roster[1].unitATBVal(), 2);
  EXPECT_EQ(roster[1].baseATBVal(), 1002);
  EXPECT_EQ(roster[2].unitATBVal(), 1);
  EXPECT_EQ(roster[2].baseATBVal(), 1000);

  // Setting a moved unit back to base gives its own base, not the slot's earlier occupant's.
  roster[2].setBackToBase();
  // Unit a began in slot 0 with base 1000 and now stands in slot 2, where c with base 1002 began.
  EXPECT_EQ(roster[2].unitATBVal(), 1000);
}

// The ordering as first written: exchange neighbours until a whole sweep exchanges nothing.
void exchangeSort(Roster& roster) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // Written as `j + 1 < size` because `size() - 1` would wrap round to a huge number on an empty
    // roster.
    for (std::size_t j = 0; j + 1 < roster.size(); ++j) {
      // The strict comparison keeps ties in order and lets the loop end: with `<=`, two equal
      // neighbours would be exchanged in every sweep forever.
      if (roster[j].unitATBVal() < roster[j + 1].unitATBVal()) {
        std::swap(roster[j], roster[j + 1]);
        swapped = true;
      }
    }
  }
}

struct Seen {
  std::string name;
  std::int32_t value;
  std::int32_t base;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> seenIn(const Roster& roster) {
  std::vector<Seen> seen;
  for (const Unit& unit : roster) {
    seen.push_back({std::string(unit.nameOfUnit()), unit.unitATBVal(), unit.baseATBVal()});
  }
  return seen;
}

// Thousands of rosters of every shape the battle makes: random ones with many ties, and
// ordered ones after a pass has ticked some units and a few have been reset or parked.
TEST(OrderingTest, SameOrderAsTheExchangeSort) {
  std::mt19937 random(20261215);
  // Gives 0 to n - 1, so n must be at least 1; callers guard against an empty roster before
  // passing its size.
  const auto below = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  for (int round = 0; round < 6000; ++round) {
    const int size = below(80);
    const int spread = 1 + below(12);  // small spreads make ties common
    Roster roster;
    for (int j = 0; j < size; ++j) {
      roster.emplace_back("u" + std::to_string(j), below(1000));
      // A spread of 12 gives values from -4 to 7, while a spread of 1 makes every unit tie at 0.
      roster.back().setUnitATBVal(below(spread) - spread / 3);
    }
    if (round % 2 == 1) {
      exchangeSort(roster);
      // Ticks only a leading run, at most size - 1 units, so the last unit is never ticked and the
      // order may break where the run ends.
      const int ticked = size == 0 ? 0 : below(size);
      for (int j = 0; j < ticked; ++j) {
        roster[static_cast<std::size_t>(j)].tick();
      }
      for (int changes = below(4); changes > 0 && size > 0; --changes) {
        Unit& unit = roster[static_cast<std::size_t>(below(size))];
        switch (below(3)) {
          case 0:
            unit.setBackToBase();
            break;
          case 1:
            unit.setUnitATBVal(atb::battle::pausedATBVal);
            break;
          default:
            unit.setUnitATBVal(below(2) == 0 ? std::numeric_limits<std::int32_t>::min()
                                             : std::numeric_limits<std::int32_t>::max());
        }
      }
    }
    // Copied before either sort runs, so both start from the same order, which decides how ties
    // come out.
    Roster expected = roster;
    exchangeSort(expected);
    sortUnitsByATB(roster);
    ASSERT_EQ(seenIn(roster), seenIn(expected)) << "round " << round;
  }
}

}  // namespace
