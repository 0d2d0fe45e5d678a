#include "battle/holders.hpp"

#include <algorithm>

namespace atb::battle {

void Holders::kept(const Unit& unit) {
  if (holds(unit)) {
    return;
  }
  const auto s = static_cast<std::size_t>(unit.setupSlot());
  if (s >= places_.size()) {
    places_.resize(s + 1);
  }
  units_.push_back(unit.setupSlot());
  places_[s] = units_.size();
}

void Holders::named(const Unit& unit) {
  const std::size_t place = placeOf(unit.setupSlot());
  if (place == 0) {
    return;
  }
  units_.erase(units_.begin() + static_cast<std::ptrdiff_t>(place - 1));
  places_[static_cast<std::size_t>(unit.setupSlot())] = 0;
  for (std::size_t i = place - 1; i < units_.size(); ++i) {
    places_[static_cast<std::size_t>(units_[i])] = i + 1;
  }
}

bool Holders::holds(const Unit& unit) const { return placeOf(unit.setupSlot()) != 0; }

void Holders::slotsIn(const Roster& roster, std::vector<std::size_t>& slots) const {
  slots.assign(units_.size(), 0);
  // Done once every holder is found: parked at a long countdown, holders stand among the first
  // slots of a roster ordered at a turn end or after an action.
  std::size_t found = 0;
  for (std::size_t j = 0; j < roster.size() && found < units_.size(); ++j) {
    if (const std::size_t place = placeOf(roster[j].setupSlot()); place != 0) {
      slots[place - 1] = j;
      ++found;
    }
  }
}

}  // namespace atb::battle
