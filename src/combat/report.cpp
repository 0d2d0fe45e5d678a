#include "combat/report.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "combat/slot_text.hpp"

namespace atb::combat {

namespace {

// The separator, without its line ends, and the literal pieces of a report.
constexpr char banner[] = " ********************   --------------   ********************  ";
// What follows the opening banner.
constexpr char heading[] = "\n\nCurrent Unit ATB Readings: \n\n\n";
constexpr char nameLabel[] = "Unit Name: ";
constexpr char valueLabel[] = ".  Current ATB Value: ";
constexpr char slotLabel[] = ".  Unit Number: ";
constexpr char slotEnd[] = ". ";
constexpr char rowEnd[] = "\n\n";

}  // namespace

void printBanner(Dialogue& dialogue) { dialogue.say(LineEnds::two, banner); }

void printTurnHeader(Dialogue& dialogue, std::int64_t turnNumber) {
  dialogue.say(LineEnds::two, "Turn Number: ", turnNumber, " Commence Action. ");
}

void printReadings(Dialogue& dialogue, const battle::Roster& roster) {
  // With large rosters the rows are most of all output, and with small ones a report is said
  // after nearly every answer: the report is formatted in place, in runs of rows that each take
  // one request for room, the first run with the opening and the last with the closing banner.
  // A row's room is its pieces' rooms, summed: a name's is its bytes and at most its inline bytes
  // beyond them, as a short name is copied as all of its inline bytes.
  constexpr std::size_t rowRoom =
      message::roomFor(nameLabel) + battle::UnitName::inlineSize + message::roomFor(valueLabel) +
      console::numberRoom + message::roomFor(slotLabel) + SlotText::room + message::roomFor(rowEnd);
  // Well within an output block.
  constexpr std::size_t runRoom = 4096;
  // Slots below 1000 come straight from putNumber's table; from 1000 on, each is counted up from
  // the one before.
  constexpr std::size_t counted = 1000;
  std::size_t index = 0;
  SlotText slot(counted);
  auto first = roster.begin();
  do {
    const bool opens = first == roster.begin();
    auto last = first;
    std::size_t room = 2 * message::roomFor(banner) + message::roomFor(heading);
    while (last != roster.end() && room < runRoom) {
      room += rowRoom + last->nameOfUnit().size();
      ++last;
    }
    const bool closes = last == roster.end();
    dialogue.sayFormatted(
        room,
        [first, last, opens, closes, &index, &slot](char* at) {
          using message::put;
          if (opens) {
            at = put(at, banner);
            at = put(at, heading);
          }
          for (auto unit = first; unit != last; ++unit) {
            at = put(at, nameLabel);
            at = put(at, unit->name());
            at = put(at, valueLabel);
            at = put(at, unit->unitATBVal());
            at = put(at, slotLabel);
            if (index < counted) {
              at = put(at, index);
              at = put(at, slotEnd);
            } else {
              at = slot.put(at);
              slot.next();
            }
            at = put(at, rowEnd);
            ++index;
          }
          if (closes) {
            at = put(at, banner);
          }
          return at;
        },
        closes ? LineEnds::two : LineEnds::none);
    first = last;
  } while (first != roster.end());
}

}  // namespace atb::combat
