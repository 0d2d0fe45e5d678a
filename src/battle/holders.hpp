#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "battle/roster.hpp"

namespace atb::battle {

// The units that kept an action for the next turn and were not yet named at a turn end, each
// once, in the order they kept it. Units are told apart by their setup slot, which no ordering
// changes, so two units of one name stay two.
class Holders {
 public:
  void kept(const Unit& unit);
  void named(const Unit& unit);
  [[nodiscard]] bool empty() const { return units_.empty(); }
  [[nodiscard]] std::size_t size() const { return units_.size(); }
  [[nodiscard]] bool holds(const Unit& unit) const;
  // Where each holder stands now, in the order they kept their actions: one pass over the roster.
  [[nodiscard]] std::vector<std::size_t> slotsIn(const Roster& roster) const {
    std::vector<std::size_t> slots;
    slotsIn(roster, slots);
    return slots;
  }
  // The same, into `slots`, whose memory is kept from one report to the next.
  void slotsIn(const Roster& roster, std::vector<std::size_t>& slots) const;

 private:
  // Where the unit of setup slot s is in units_, plus one; 0 (or beyond the end) when it holds
  // nothing. A report looks up every unit of the roster here.
  [[nodiscard]] std::size_t placeOf(std::int32_t setupSlot) const {
    const auto s = static_cast<std::size_t>(setupSlot);
    return s < places_.size() ? places_[s] : 0;
  }

  std::vector<std::int32_t> units_;
  std::vector<std::size_t> places_;
};

}  // namespace atb::battle
