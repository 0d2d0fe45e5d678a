#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "battle/roster.hpp"
#include "battle/unit_name.hpp"

namespace atb::outputs {

// Texts made for the units an output names (each name escaped as that output escapes it), kept
// so that a unit named report after report has its text made once. Each unit has one place,
// by the slot it was given at setup or joining, which no ordering changes; a place holds one
// unit's text at a time, so memory stays the same for any roster. A text is made again
// whenever its place holds another unit's, or a name that is not the unit's now: after a
// rename, an undone one, or in another battle.
class UnitTexts {
 public:
  // The unit's text: `make(unit, text)` appends it to an empty string when it is not kept.
  template <typename Make>
  const std::string& of(const battle::Unit& unit, Make make) {
    Kept& kept = kept_[static_cast<std::size_t>(unit.setupSlot()) % kept_.size()];
    if (kept.setupSlot != unit.setupSlot() || !(kept.name == unit.name())) {
      kept.setupSlot = unit.setupSlot();
      kept.name = unit.name();
      kept.text.clear();
      make(unit, kept.text);
    }
    return kept.text;
  }

 private:
  struct Kept {
    std::int32_t setupSlot = -1;
    // What the text was made from.
    battle::UnitName name{std::string_view()};
    std::string text;
  };
  // More places than the units a report of the largest roster names.
  std::array<Kept, 256> kept_;
};

}  // namespace atb::outputs
