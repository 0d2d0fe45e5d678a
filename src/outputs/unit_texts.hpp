#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/roster.hpp"

namespace atb::outputs {

// A text made once for each unit an output names and kept (its name escaped as that output
// escapes it), by the slot the unit was given at setup or joining, which no ordering changes.
// A large roster keeps only the texts of the units named, and an index of four bytes a unit.
class UnitTexts {
 public:
  // The unit's text: `make(unit, text)` appends it to an empty string the first time, or the
  // first time since the unit was forgotten.
  template <typename Make>
  const std::string& of(const battle::Unit& unit, Make make) {
    const auto s = static_cast<std::size_t>(unit.setupSlot());
    std::string& text = s < at_.size() && at_[s] != 0 ? texts_[at_[s] - 1] : added(s);
    // No text is empty once made: a name is never empty.
    if (text.empty()) {
      make(unit, text);
    }
    return text;
  }
  // The unit was renamed: its text is made again.
  void forget(const battle::Unit& unit);
  // Every unit's, after a replay that may have renamed any.
  void clear() {
    at_.clear();
    texts_.clear();
  }

 private:
  // A place for the text of the unit of setup slot s.
  std::string& added(std::size_t s);

  // Where each unit's text is in texts_, plus one; 0 for a unit not named yet.
  std::vector<std::uint32_t> at_;
  std::vector<std::string> texts_;
};

}  // namespace atb::outputs
