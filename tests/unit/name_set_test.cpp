#include "table/name_set.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "battle/state.hpp"

namespace {

// The set of names entered, as the table asks it: each name is looked for, then added. Names
// counting up, names with no count, counts too long to be one and counts with leading zeros;
// with room made for them, too little room, and none. Every name added is found, before and
// after names that share its bit (a name and count in a wider run, or a random one) are looked
// for, and none of the names never added is found.
TEST(NameHashesTest, EveryNameAddedIsFoundAndNoOther) {
  using atb::table::NameHashes;
  const auto counting = [](const std::string& word, std::size_t first, std::size_t step) {
    return [=](std::size_t i) { return word + std::to_string(first + i * step); };
  };
  const auto lettered = [](std::size_t i) {
    std::string name;
    for (std::size_t rest = i + 1; rest > 0; rest /= 26) {
      name += static_cast<char>('a' + rest % 26);
    }
    return name;
  };
  struct Case {
    const char* what;
    std::size_t expected;
    std::size_t added;
    std::function<std::string(std::size_t)> name;
    std::vector<std::string> absent;
  };
  const std::vector<std::string> nearby = {"Unit",   "Unit007",   "Unit07", "unit5",
                                           "Unit5x", "Unit20000", "Unit-1", "Uni5"};
  const std::vector<Case> cases = {
      {"counting, room made", 20000, 20000, counting("Unit", 0, 1), nearby},
      {"counting, too little room", 10, 20000, counting("Unit", 0, 1), nearby},
      {"counting, no room made", 0, 20000, counting("Unit", 0, 1), nearby},
      {"no count", 5000, 5000, lettered, {"zzzz", "Unit1", "a0", ""}},
      {"counts longer than nine digits",
       3000,
       3000,
       counting("x", 4000000000000, 1000000007),
       {"x4000000000001", "x04000000000000", "x"}},
      {"mixed",
       100,
       9000,
       [&](std::size_t i) {
         return i % 3 == 0   ? lettered(i)
                : i % 3 == 1 ? "Orc" + std::to_string(i)
                             : "Unit" + std::to_string(i);
       },
       {"Orc0", "Unit1", "Orc9001"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    NameHashes names;
    if (test.expected > 0) {
      names.expect(test.expected);
    }
    std::vector<std::string> added;
    const auto hashOf = [&added](std::size_t i) { return NameHashes::keyOf(added.at(i)).hash; };
    const auto found = [&](const std::string& name) {
      return names.contains(NameHashes::keyOf(name), hashOf);
    };
    for (std::size_t i = 0; i < test.added; ++i) {
      ASSERT_FALSE(found(test.name(i))) << test.name(i) << " before it was added";
      added.push_back(test.name(i));
      names.insert(NameHashes::keyOf(added.back()));
      // Half of the time, the table is filled with every name before the next is added.
      if (i % 2 == 0) {
        ASSERT_TRUE(found(test.name(i))) << test.name(i);
      }
    }
    for (std::size_t i = 0; i < test.added; ++i) {
      ASSERT_TRUE(found(test.name(i))) << test.name(i);
    }
    for (const std::string& name : test.absent) {
      EXPECT_FALSE(found(name)) << name;
    }
  }
}

// The names entered at setup, as the table asks about them, against a plain set: random names
// (counted, lettered, with leading zeros and long counts) are looked for and, most of the time,
// entered as the next unit; a new battle, or a roster that shrank, starts again.
TEST(EnteredNamesTest, AgreesWithAPlainSet) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> count(0, 3000);
  std::uniform_int_distribution<int> letter(0, 3);
  const auto name = [&] {
    switch (kind(random)) {
      case 0:
        return "Unit" + std::to_string(count(random));
      case 1:
        return "Orc0" + std::to_string(count(random));
      case 2:
        return "x" + std::to_string(count(random)) + "000000000";
      case 3:
        return std::string(1, static_cast<char>('a' + letter(random))) +
               static_cast<char>('a' + letter(random));
      default:
        return std::to_string(count(random));
    }
  };
  for (const int battles : {0, 1}) {
    atb::battle::BattleState first;
    atb::battle::BattleState second;
    atb::table::EnteredNames entered;
    for (atb::battle::BattleState* state : {&first, &second}) {
      state->slotNumber = battles == 0 ? 4000 : 0;
      std::unordered_set<std::string> plain;
      for (int look = 0; look < 6000; ++look) {
        const std::string typed = name();
        ASSERT_EQ(entered.mayHold(*state, typed), plain.contains(typed)) << typed;
        if (!plain.contains(typed) && look % 4 != 0) {
          state->roster.emplace_back(typed, 1, static_cast<std::int32_t>(plain.size()));
          plain.insert(typed);
        }
        if (look == 3000) {
          // A roster that shrank (a new round of the same battle) is taken afresh.
          state->roster.clear();
          plain.clear();
        }
      }
    }
  }
}

}  // namespace
