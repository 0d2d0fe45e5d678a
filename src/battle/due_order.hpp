#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "battle/state.hpp"

namespace atb::battle {

// Which pass, counted from the current one, the unit at slot j comes due in when no answer
// changes anything, with the pass going on after position x: a countdown of v needs v ticks
// (at least one), and a slot at or before x is next visited in the next pass. Before the first
// slot, every slot is still ahead.
[[nodiscard]] inline std::int64_t duePass(const Unit& unit, std::size_t j, std::size_t x) {
  const std::int64_t ticks = std::max<std::int64_t>(unit.unitATBVal(), 1);
  const bool ahead = x == beforeFirstSlot || j > x;
  return ticks - 1 + (ahead ? 0 : 1);
}

// Where the pass stands while a question waits, as a position the pass goes on after: before
// the active unit while it is asked about (it is the soonest of all), else where the pass is.
[[nodiscard]] inline std::size_t standingPosition(const BattleState& state) {
  const bool activeAsked = traitsOf(state.question).aboutActiveUnit &&
                           state.questionAbout == state.passPosition &&
                           state.passPosition != beforeFirstSlot;
  if (!activeAsked) {
    return state.passPosition;
  }
  return state.passPosition == 0 ? beforeFirstSlot : state.passPosition - 1;
}

// The most units soonestSlots finds at once.
inline constexpr std::size_t soonestAtMost = 64;

// Whether units holding an action for the turn end are listed among the soonest: a holder is
// parked at a countdown of 777 and acts when a turn end names it, before that runs out but in a
// turn of 777 passes.
enum class HolderListing { listed, passedOver };

// The slots of the units in the order they will be announced, by the pass they come due in,
// then by slot: the first `slots.size()` of them (at most soonestAtMost), written to `slots`;
// returns how many. One pass over the roster, however many units, so an observer can show the
// next few of a large battle after every report.
std::size_t soonestSlots(const BattleState& state, std::size_t x, std::span<std::size_t> slots,
                         HolderListing holders = HolderListing::listed);

}  // namespace atb::battle
