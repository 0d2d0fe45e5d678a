/*
 * Remembers units by their setup slot, at most once each, in the order they were first kept.
 */
#include "session/holders.hpp"

#include <algorithm>

namespace atb::session {

void Holders::kept(const battle::Unit& unit) {
  if (!holds(unit)) {
    units_.push_back(unit.setupSlot());
  }
}

void Holders::named(const battle::Unit& unit) { std::erase(units_, unit.setupSlot()); }

bool Holders::holds(const battle::Unit& unit) const {
  return std::find(units_.begin(), units_.end(), unit.setupSlot()) != units_.end();
}

// Answers in the order of units_, not of the roster: with units_ {7, 3} and those units at places
// 4 and 0, it gives {4, 0}.
std::vector<std::size_t> Holders::slotsIn(const battle::Roster& roster) const {
  std::vector<std::size_t> slots(units_.size());
  for (std::size_t j = 0; j < roster.size() && !units_.empty(); ++j) {
    if (const auto held = std::find(units_.begin(), units_.end(), roster[j].setupSlot());
        held != units_.end()) {
      slots[static_cast<std::size_t>(held - units_.begin())] = j;
    }
  }
  return slots;
}

}  // namespace atb::session
