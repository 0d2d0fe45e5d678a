#include "battle/due_order.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace atb::battle {

namespace {

// The first of units[from, to) whose countdown is at most `limit`, or `to`. The scan a large
// roster costs on every report: a load and a comparison per unit, four at a time.
std::size_t firstAtMost(const Unit* units, std::size_t from, std::size_t to, std::int32_t limit) {
  for (; from + 4 <= to; from += 4) {
    if (units[from].unitATBVal() <= limit || units[from + 1].unitATBVal() <= limit ||
        units[from + 2].unitATBVal() <= limit || units[from + 3].unitATBVal() <= limit) {
      break;
    }
  }
  for (; from < to && units[from].unitATBVal() > limit; ++from) {
  }
  return from;
}

// The largest countdown that comes due in `pass` or sooner (`orEqual` false: sooner only), at a
// slot still ahead in the pass going on or not; the lowest there is when none does.
std::int32_t countdownBy(std::uint64_t pass, bool ahead, bool orEqual) {
  const auto limit = static_cast<std::int64_t>(pass) + (ahead ? 1 : 0) - (orEqual ? 0 : 1);
  if (limit < 1) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(limit, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::size_t soonestSlots(const BattleState& state, std::size_t x, std::span<std::size_t> slots,
                         HolderListing holders) {
  const Roster& roster = state.roster;
  const std::size_t size = roster.size();
  const std::size_t capacity = std::min({slots.size(), soonestAtMost, size});
  if (capacity == 0) {
    return 0;
  }
  // A unit's place in that order as one number, the pass it comes due in and then its slot,
  // kept sorted, the soonest first.
  std::array<std::uint64_t, soonestAtMost> places;  // filled below, before it is read
  const auto placeOf = [&roster, x](std::size_t j) {
    return (static_cast<std::uint64_t>(duePass(roster[j], j, x)) << 32U) | j;
  };
  const auto insert = [&places](std::size_t at, std::uint64_t place) {
    for (; at > 0 && place < places[at - 1]; --at) {
      places[at] = places[at - 1];
    }
    places[at] = place;
  };
  // A holder passed over is looked up only when it would be kept: the scan stays a compare a
  // unit.
  const bool passOver = holders == HolderListing::passedOver && !state.holders.empty();
  const auto counts = [&state, &roster, passOver](std::size_t j) {
    return !passOver || !state.holders.holds(roster[j]);
  };
  // A place not filled yet: later than any unit's, so that any unit found displaces it.
  constexpr std::uint64_t unfilled = std::numeric_limits<std::uint64_t>::max();
  // The last slots first: a roster is ordered by countdown, largest first, at every turn end,
  // so the soonest are most often there and few units after them displace one.
  const std::size_t lastFrom = size - capacity;
  std::size_t filled = 0;
  for (std::size_t j = lastFrom; j < size; ++j) {
    if (counts(j)) {
      insert(filled++, placeOf(j));
    }
  }
  std::fill(places.begin() + static_cast<std::ptrdiff_t>(filled),
            places.begin() + static_cast<std::ptrdiff_t>(capacity), unfilled);
  // Then the others in slot order, each compared first by its countdown alone with the bound
  // the last kept sets: due no later than it while its slot is before the last kept's, else
  // due sooner. Slots up to x are next visited a pass later than those after it.
  const std::size_t aheadFrom = x == beforeFirstSlot ? 0 : std::min(x + 1, lastFrom);
  const Unit* const units = roster.data();
  std::uint64_t last = places[capacity - 1];
  std::size_t j = 0;
  while (j < lastFrom) {
    const bool ahead = j >= aheadFrom;
    const std::size_t lastSlot = last & 0xFFFFFFFFU;
    const bool before = j < lastSlot;
    const std::size_t to = std::min({ahead ? lastFrom : aheadFrom, before ? lastSlot : lastFrom});
    j = firstAtMost(units, j, to, countdownBy(last >> 32U, ahead, before));
    if (j == to) {
      continue;
    }
    if (const std::uint64_t place = placeOf(j); place < last && counts(j)) {
      insert(capacity - 1, place);
      last = places[capacity - 1];
    }
    ++j;
  }
  std::size_t found = 0;
  for (; found < capacity && places[found] != unfilled; ++found) {
    slots[found] = static_cast<std::size_t>(places[found] & 0xFFFFFFFFU);
  }
  return found;
}

}  // namespace atb::battle
