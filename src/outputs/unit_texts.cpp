/*
 * Adds and clears the texts kept for units, found by setup slot through a table of positions
 * counted from 1, where 0 means none.
 */
#include "outputs/unit_texts.hpp"

namespace atb::outputs {

std::string& UnitTexts::added(std::size_t s) {
  if (s >= at_.size()) {
    at_.resize(s + 1);
  }
  texts_.emplace_back();
  at_[s] = static_cast<std::uint32_t>(texts_.size());
  return texts_.back();
}

void UnitTexts::forget(const battle::Unit& unit) {
  const auto s = static_cast<std::size_t>(unit.setupSlot());
  if (s < at_.size() && at_[s] != 0) {
    texts_[at_[s] - 1].clear();
  }
}

}  // namespace atb::outputs
