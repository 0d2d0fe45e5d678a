#include "battle/due_order.hpp"

#include <algorithm>

namespace atb::battle {

std::int64_t duePass(const Unit& unit, std::size_t j, std::size_t x) {
  const std::int64_t ticks = std::max<std::int64_t>(unit.unitATBVal(), 1);
  const bool ahead = x == beforeFirstSlot || j > x;
  return ticks - 1 + (ahead ? 0 : 1);
}

std::size_t soonestSlots(const BattleState& state, std::size_t x, std::span<std::size_t> slots) {
  // A unit's place in that order as one number: the pass it comes due in, then its slot.
  const auto place = [&state, x](std::size_t j) {
    return (static_cast<std::uint64_t>(duePass(state.roster[j], j, x)) << 32U) | j;
  };
  // `slots` is kept sorted, the soonest first; a unit later than the last kept is passed over
  // at once, so nothing is allocated and a large roster costs one look per unit.
  const std::size_t capacity = slots.size();
  std::size_t shown = 0;
  for (std::size_t j = 0; j < state.roster.size(); ++j) {
    const std::uint64_t due = place(j);
    if (shown == capacity && (capacity == 0 || due >= place(slots[shown - 1]))) {
      continue;
    }
    std::size_t at = shown == capacity ? shown - 1 : shown++;
    for (; at > 0 && due < place(slots[at - 1]); --at) {
      slots[at] = slots[at - 1];
    }
    slots[at] = j;
  }
  return shown;
}

}  // namespace atb::battle
