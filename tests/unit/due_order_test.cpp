#include "battle/due_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "battle/state.hpp"

namespace {

using atb::battle::BattleState;
using atb::battle::beforeFirstSlot;
using atb::battle::HolderListing;
using atb::battle::soonestSlots;

BattleState stateWith(const std::vector<std::int32_t>& countdowns) {
  BattleState state;
  for (const std::int32_t countdown : countdowns) {
    state.roster.emplace_back("U" + std::to_string(state.roster.size()), countdown,
                              static_cast<std::int32_t>(state.roster.size()));
  }
  return state;
}

// Every slot in announcement order, the long way: a countdown of v is due after max(v, 1)
// ticks, and a slot the pass has reached waits for the next pass; earlier slot first.
std::vector<std::size_t> announcementOrder(const BattleState& state, std::size_t x) {
  std::vector<std::tuple<std::int64_t, std::size_t>> order;
  for (std::size_t j = 0; j < state.roster.size(); ++j) {
    const std::int64_t ticks = std::max<std::int64_t>(state.roster[j].unitATBVal(), 1);
    const bool reached = x != beforeFirstSlot && j <= x;
    order.emplace_back(ticks + (reached ? 1 : 0), j);
  }
  std::sort(order.begin(), order.end());
  std::vector<std::size_t> slots;
  slots.reserve(order.size());
  for (const auto& [pass, slot] : order) {
    slots.push_back(slot);
  }
  return slots;
}

std::vector<std::size_t> found(const BattleState& state, std::size_t x, std::size_t wanted,
                               HolderListing holders = HolderListing::listed) {
  std::vector<std::size_t> slots(wanted, 9999);
  slots.resize(soonestSlots(state, x, slots, holders));
  return slots;
}

// The slots of `order` whose units hold no action.
std::vector<std::size_t> holdingNone(const BattleState& state, std::vector<std::size_t> order) {
  std::erase_if(order, [&state](std::size_t j) { return state.holders.holds(state.roster[j]); });
  return order;
}

std::vector<std::size_t> firstOf(std::vector<std::size_t> slots, std::size_t count) {
  slots.resize(std::min(count, slots.size()));
  return slots;
}

// Rosters as a turn end leaves them (largest countdown first) and as answers leave them in a
// turn, where the soonest may sit anywhere; ties, countdowns of 0 and below, and the extremes.
TEST(SoonestSlotsTest, FindsTheFirstUnitsInAnnouncementOrder) {
  constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
  const std::vector<std::vector<std::int32_t>> rosters = {
      {},
      {5},
      {9, 7, 7, 4, 2, 1},
      {1, 1, 1, 1, 1, 1, 1, 1},
      {3, 0, -1, 2, 0, 5, 1},
      {most, least, most - 1, 0, least, 1, most},
      {80, 66, 64, 54, 51, 49, 38, 34, 9, 1},
      {2, 9, 2, 8, 2, 7, 1, 6, 1, 5, 3, 3},
  };
  for (const auto& countdowns : rosters) {
    const BattleState state = stateWith(countdowns);
    std::vector<std::size_t> positions = {beforeFirstSlot};
    for (std::size_t x = 0; x < countdowns.size(); ++x) {
      positions.push_back(x);
    }
    for (const std::size_t x : positions) {
      for (const std::size_t wanted : std::array<std::size_t, 6>{0, 1, 2, 3, 5, 70}) {
        SCOPED_TRACE(::testing::Message() << "roster of " << countdowns.size() << ", x " << x
                                          << ", " << wanted << " wanted");
        EXPECT_EQ(found(state, x, wanted), firstOf(announcementOrder(state, x),
                                                   std::min(wanted, atb::battle::soonestAtMost)));
      }
    }
  }
}

// Many random rosters, small countdowns so that passes tie often, and larger rosters where the
// units after the first few must displace the ones kept; some with units holding an action,
// which are listed or passed over as asked (none left, in some, when all of them hold one).
TEST(SoonestSlotsTest, AgreesWithTheLongWayOnRandomRosters) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t size =
        std::uniform_int_distribution<std::size_t>(1, round % 2 == 1 ? 12 : 300)(random);
    const std::int32_t spread = round % 3 == 0 ? 3 : 100;
    std::uniform_int_distribution<std::int32_t> countdown(-1, spread);
    std::vector<std::int32_t> countdowns(size);
    for (std::int32_t& value : countdowns) {
      value = countdown(random);
    }
    if (round % 4 == 0) {
      std::sort(countdowns.rbegin(), countdowns.rend());
    }
    BattleState state = stateWith(countdowns);
    const auto holdOneIn = static_cast<std::uint32_t>(round % 3 == 1 ? 1 + round % 4 : 0);
    for (const atb::battle::Unit& unit : state.roster) {
      if (holdOneIn != 0 && random() % holdOneIn == 0) {
        state.holders.kept(unit);
      }
    }
    const std::size_t x = round % 5 == 0
                              ? beforeFirstSlot
                              : std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    const std::size_t wanted = round % 7 == 0 ? 64 : 3;
    ASSERT_EQ(found(state, x, wanted), firstOf(announcementOrder(state, x), wanted))
        << "round " << round;
    ASSERT_EQ(found(state, x, wanted, HolderListing::passedOver),
              firstOf(holdingNone(state, announcementOrder(state, x)), wanted))
        << "round " << round;
  }
}

}  // namespace
