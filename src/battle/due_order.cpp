#include "battle/due_order.hpp"

#include <array>

namespace atb::battle {

std::size_t soonestSlots(const BattleState& state, std::size_t x, std::span<std::size_t> slots) {
  const std::size_t capacity = std::min(slots.size(), soonestAtMost);
  if (capacity == 0) {
    return 0;
  }
  // A unit's place in that order as one number, the pass it comes due in and then its slot,
  // kept sorted, the soonest first. Once they are full, a unit no sooner than the last kept is
  // passed over at once: a large roster costs one comparison per unit.
  std::array<std::uint64_t, soonestAtMost> places{};
  std::size_t shown = 0;
  const Roster& roster = state.roster;
  for (std::size_t j = 0; j < roster.size(); ++j) {
    const std::uint64_t place = (static_cast<std::uint64_t>(duePass(roster[j], j, x)) << 32U) | j;
    if (shown == capacity && place >= places[shown - 1]) {
      continue;
    }
    std::size_t at = shown == capacity ? shown - 1 : shown++;
    for (; at > 0 && place < places[at - 1]; --at) {
      places[at] = places[at - 1];
    }
    places[at] = place;
  }
  for (std::size_t i = 0; i < shown; ++i) {
    slots[i] = static_cast<std::size_t>(places[i] & 0xFFFFFFFFU);
  }
  return shown;
}

}  // namespace atb::battle
