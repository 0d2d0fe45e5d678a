#include "combat/report.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "combat/slot_text.hpp"

namespace atb::combat {

namespace {

// The literal pieces of a report's row.
constexpr char nameLabel[] = "Unit Name: ";
constexpr char valueLabel[] = ".  Current ATB Value: ";
constexpr char slotLabel[] = ".  Unit Number: ";
constexpr char slotEnd[] = ". ";

}  // namespace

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
  // One row per unit, formatted in place: with large rosters this is most of all output. Its
  // room is its pieces' rooms, summed: a name's is its bytes and at most its inline bytes
  // beyond them, as a short name is copied as all of its inline bytes.
  constexpr std::size_t fixedRoom = message::roomFor(nameLabel) + battle::UnitName::inlineSize +
                                    message::roomFor(valueLabel) + console::numberRoom +
                                    message::roomFor(slotLabel) + SlotText::room;
  // Slots below 1000 come straight from putNumber's table, which costs less than counting them
  // up; from 1000 on, each is counted up from the one before.
  constexpr std::size_t counted = 1000;
  std::size_t index = 0;
  SlotText slot(counted);
  for (const battle::Unit& unit : roster) {
    dialogue.sayFormatted(
        fixedRoom + unit.nameOfUnit().size(),
        [&unit, index, &slot](char* at) {
          using message::put;
          at = put(at, nameLabel);
          at = put(at, unit.name());
          at = put(at, valueLabel);
          at = put(at, unit.unitATBVal());
          at = put(at, slotLabel);
          if (index < counted) {
            return put(put(at, index), slotEnd);
          }
          at = slot.put(at);
          slot.next();
          return at;
        },
        LineEnds::two);
    ++index;
  }
  printBanner(dialogue);
}

}  // namespace atb::combat
