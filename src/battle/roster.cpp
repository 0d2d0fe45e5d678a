#include "battle/roster.hpp"

#include <algorithm>
#include <limits>

namespace atb::battle {

void skipSilentPasses(Roster& roster) {
  std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
  for (const Unit& unit : roster) {
    if (unit.unitATBVal() < 2) {
      return;
    }
    lowest = std::min(lowest, unit.unitATBVal());
  }
  if (roster.empty()) {
    return;
  }
  // Every value is at least `lowest`, so none goes below 1.
  const std::int32_t passes = lowest - 1;
  for (Unit& unit : roster) {
    unit.setUnitATBVal(unit.unitATBVal() - passes);
  }
}

}  // namespace atb::battle
