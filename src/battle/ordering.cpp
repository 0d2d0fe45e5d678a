#include "battle/ordering.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>

namespace atb::battle {

namespace {

using Slot = Roster::iterator;

// Only a strictly larger countdown overtakes, so equal countdowns keep their order. A function
// object, so that the merges inline it.
constexpr auto goesFirst = [](const Unit& unit, const Unit& other) {
  return unit.unitATBVal() > other.unitATBVal();
};

// Past this many ordered runs the roster is sorted afresh rather than merged run by run: a
// freshly typed roster, in no order at all. Between two orderings of a battle only a few units
// change, and there are rarely more than three runs.
constexpr std::size_t manyRuns = 8;

// Merges the ordered neighbours [first, middle) and [middle, last). Units of the first run that
// nothing in the second overtakes, and units of the second that overtake nothing, stay where they
// are: after one unit's countdown changes, only the stretch it crosses moves.
void mergeRuns(Slot first, Slot middle, Slot last) {
  first = std::upper_bound(first, middle, *middle, goesFirst);
  last = std::lower_bound(middle, last, *(middle - 1), goesFirst);
  // One unit crossing the whole stretch is the usual case: a unit back at its base after
  // acting. It is lifted out and the stretch shifts by one, a move per unit and no buffer.
  if (middle - first == 1) {
    Unit lifted = std::move(*first);
    const Slot to = first;
    std::move(middle, last, to);
    *(last - 1) = std::move(lifted);
  } else if (last - middle == 1) {
    Unit lifted = std::move(*middle);
    const Slot toEnd = last;
    std::move_backward(first, middle, toEnd);
    *first = std::move(lifted);
  } else {
    std::inplace_merge(first, middle, last, goesFirst);
  }
}

// A unit's place as one number: its countdown, largest first, then its slot. Sorting these
// small keys moves no unit until the order is known.
std::uint64_t keyOf(const Unit& unit, std::size_t slot) {
  const auto fromLargest = static_cast<std::uint32_t>(
      std::int64_t{std::numeric_limits<std::int32_t>::max()} - unit.unitATBVal());
  return (std::uint64_t{fromLargest} << 32U) | slot;
}

// Sorts the keys by their upper 32 bits, a byte at a time from the lowest; each pass keeps the
// order of equal bytes, and the keys start in slot order, so ties stay in slot order. A byte
// that is the same in every key (most of them, for countdowns near each other) costs one count.
// Neither array is filled with zeros first: every key is written before it is read.
using Keys = std::unique_ptr<std::uint64_t[]>;

void sortKeys(Keys& keys, std::size_t size) {
  Keys sorted;
  for (unsigned shift = 32; shift < 64; shift += 8) {
    std::array<std::size_t, 256> starts{};
    for (const std::uint64_t key : std::span(keys.get(), size)) {
      ++starts[(key >> shift) & 0xFFU];
    }
    if (std::ranges::find(starts, size) != starts.end()) {
      continue;
    }
    std::size_t start = 0;
    for (std::size_t& count : starts) {
      start += std::exchange(count, start);
    }
    if (!sorted) {
      sorted = std::make_unique_for_overwrite<std::uint64_t[]>(size);
    }
    for (const std::uint64_t key : std::span(keys.get(), size)) {
      sorted[starts[(key >> shift) & 0xFFU]++] = key;
    }
    keys.swap(sorted);
  }
}

// Orders the roster by its keys, moving each unit once: slot j takes the unit from the slot
// the j-th key names, following each cycle of that permutation.
void sortFromScratch(Roster& roster) {
  Keys keys = std::make_unique_for_overwrite<std::uint64_t[]>(roster.size());
  for (std::size_t j = 0; j < roster.size(); ++j) {
    keys[j] = keyOf(roster[j], j);
  }
  sortKeys(keys, roster.size());
  const auto from = [&keys](std::size_t j) {
    return static_cast<std::size_t>(keys[j] & 0xFFFFFFFFU);
  };
  for (std::size_t start = 0; start < roster.size(); ++start) {
    if (from(start) == start) {
      continue;
    }
    Unit carried = std::move(roster[start]);
    std::size_t j = start;
    for (std::size_t next = from(j); next != start; j = next, next = from(j)) {
      roster[j] = std::move(roster[next]);
      keys[j] = j;  // in place now
    }
    roster[j] = std::move(carried);
    keys[j] = j;
  }
}

}  // namespace

void sortUnitsByATB(Roster& roster) {
  // Each ordered run merges into the ordered stretch before it, left to right.
  const Slot begin = roster.begin();
  const auto at = [begin](std::size_t slot) { return begin + static_cast<std::ptrdiff_t>(slot); };
  std::size_t runs = 1;
  for (std::size_t start = 1; start < roster.size();) {
    if (!goesFirst(roster[start], roster[start - 1])) {
      ++start;
      continue;
    }
    if (++runs > manyRuns) {
      sortFromScratch(roster);
      return;
    }
    std::size_t end = start + 1;
    while (end < roster.size() && !goesFirst(roster[end], roster[end - 1])) {
      ++end;
    }
    mergeRuns(begin, at(start), at(end));
    start = end;
  }
}

}  // namespace atb::battle
