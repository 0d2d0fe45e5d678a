#include "battle/ordering.hpp"

#include <cstddef>
#include <utility>

namespace atb::battle {

void sortUnitsByATB(Roster& roster) {
  if (roster.size() < 2) {
    return;
  }
  // Exchange sort to a fixed point; the strict comparison never exchanges equal neighbours,
  // which is what keeps ties in their order.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (std::size_t j = 0; j + 1 < roster.size(); ++j) {
      if (roster[j].unitATBVal() < roster[j + 1].unitATBVal()) {
        std::swap(roster[j], roster[j + 1]);
        swapped = true;
      }
    }
  }
}

}  // namespace atb::battle
