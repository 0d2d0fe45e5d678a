#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "battle/roster_memory.hpp"
#include "battle/unit_name.hpp"

namespace atb::battle {

// One unit on the field. Its name and base countdown are fixed when it is entered; only its
// current countdown changes during the battle.
class Unit {
 public:
  Unit(std::string_view name, std::int32_t countdown, std::int32_t setupSlot = 0)
      : unitATBVal_(countdown), baseATBVal_(countdown), setupSlot_(setupSlot), nameOfUnit_(name) {}

  [[nodiscard]] std::string_view nameOfUnit() const { return nameOfUnit_.view(); }
  // For the readings report: the name's bytes as kept inside the unit.
  [[nodiscard]] const UnitName& name() const { return nameOfUnit_; }
  // The current ATB value: the countdown until the unit is due, not a reading typed at setup.
  [[nodiscard]] std::int32_t unitATBVal() const { return unitATBVal_; }
  [[nodiscard]] std::int32_t baseATBVal() const { return baseATBVal_; }
  // The slot the unit was typed into at setup (for a unit that joined later, the next number
  // after all given before). Ordering changes every other slot number, and two units may share
  // a name: this alone tells a unit apart for as long as the battle lasts.
  [[nodiscard]] std::int32_t setupSlot() const { return setupSlot_; }

  void setUnitATBVal(std::int32_t value) { unitATBVal_ = value; }
  void rename(std::string_view name) { nameOfUnit_ = UnitName(name); }
  void setBackToBase() { unitATBVal_ = baseATBVal_; }

  // One step of the countdown. Values below 0 stay put, so ticking never goes under -1 by
  // itself and can never overflow. Inline: every unit ticks at every pass.
  void tick() {
    if (unitATBVal_ >= 0) {
      --unitATBVal_;
    }
  }

  [[nodiscard]] bool isDue() const { return unitATBVal_ <= 0; }

 private:
  std::int32_t unitATBVal_;
  std::int32_t baseATBVal_;
  std::int32_t setupSlot_;
  UnitName nameOfUnit_;
};

// Slot j of the roster is element j. A slot number is a position: ordering moves whole units
// between slots.
using Roster = std::vector<Unit, RosterAllocator<Unit>>;

// Ticks the units from slot `from` on until one comes due, and returns its slot, or the roster's
// size when none does. Inline and free of calls: most ticks of a pass find nobody due.
inline std::size_t tickUntilDue(Roster& roster, std::size_t from) {
  for (; from < roster.size(); ++from) {
    Unit& unit = roster[from];
    unit.tick();
    if (unit.isDue()) {
      break;
    }
  }
  return from;
}

// When every countdown is 2 or more, no unit can come due in the next pass: each only ticks
// once, and nothing is asked or printed. Takes all such passes at once, leaving the roster as
// they would have, with the lowest countdown at 1.
void skipSilentPasses(Roster& roster);

}  // namespace atb::battle
