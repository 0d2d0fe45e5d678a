#include "battle/ordering.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace atb::battle {

namespace {

using Slot = Roster::iterator;

// Only a strictly larger countdown overtakes, so equal countdowns keep their order. A function
// object, so that the merges inline it.
constexpr auto goesFirst = [](const Unit& unit, const Unit& other) {
  return unit.unitATBVal() > other.unitATBVal();
};

// Merges the ordered neighbours [first, middle) and [middle, last). Units of the first run that
// nothing in the second overtakes, and units of the second that overtake nothing, stay where they
// are: after one unit's countdown changes, only the stretch it crosses moves.
void mergeRuns(Slot first, Slot middle, Slot last) {
  first = std::upper_bound(first, middle, *middle, goesFirst);
  last = std::lower_bound(middle, last, *(middle - 1), goesFirst);
  std::inplace_merge(first, middle, last, goesFirst);
}

}  // namespace

void sortUnitsByATB(Roster& roster) {
  // The roster as runs that are already in order. Between orderings only a few units change,
  // so there are few runs, and merging them costs little more than finding them.
  std::vector<std::size_t> runStarts{0};
  for (std::size_t j = 1; j < roster.size(); ++j) {
    if (goesFirst(roster[j], roster[j - 1])) {
      runStarts.push_back(j);
    }
  }
  runStarts.push_back(roster.size());

  // Neighbouring runs merge pairwise until one is left: at most log2(runs) rounds over the
  // roster, so O(n log n) even for a roster in reverse order.
  const Slot begin = roster.begin();
  const auto at = [begin](std::size_t slot) { return begin + static_cast<std::ptrdiff_t>(slot); };
  while (runStarts.size() > 2) {
    std::vector<std::size_t> merged{0};
    for (std::size_t i = 0; i + 2 < runStarts.size(); i += 2) {
      mergeRuns(at(runStarts[i]), at(runStarts[i + 1]), at(runStarts[i + 2]));
      merged.push_back(runStarts[i + 2]);
    }
    if (merged.back() != runStarts.back()) {
      merged.push_back(runStarts.back());
    }
    runStarts.swap(merged);
  }
}

}  // namespace atb::battle
