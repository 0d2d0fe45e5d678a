#include "combat/report.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "combat/slot_text.hpp"

namespace atb::combat {

void printBanner(Dialogue& dialogue) {
  dialogue.say(LineEnds::two, " ********************  ", " --------------  ",
               " ********************  ");
}

void printTurnHeader(Dialogue& dialogue, std::int64_t turnNumber) {
  dialogue.say(LineEnds::two, "Turn Number: ", turnNumber, " Commence Action. ");
}

void printReadings(Dialogue& dialogue, const battle::Roster& roster) {
  printBanner(dialogue);
  dialogue.say(LineEnds::three, "Current Unit ATB Readings: ");
  // One row per unit, formatted in place: with large rosters this is most of all output.
  // Every copy above may write past the text it copies, never past this room.
  constexpr std::size_t fixedRoom =
      64 + battle::UnitName::inlineSize + console::numberRoom + SlotText::room;
  SlotText slot;
  for (const battle::Unit& unit : roster) {
    dialogue.sayFormatted(
        fixedRoom + unit.nameOfUnit().size(),
        [&unit, &slot](char* at) {
          using message::put;
          at = put(at, "Unit Name: ");
          at = put(at, unit.name());
          at = put(at, ".  Current ATB Value: ");
          at = put(at, unit.unitATBVal());
          at = put(at, ".  Unit Number: ");
          return slot.put(at);
        },
        LineEnds::two);
    slot.next();
  }
  printBanner(dialogue);
}

}  // namespace atb::combat
