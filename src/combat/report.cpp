#include "combat/report.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace atb::combat {

using console::LineEnds;

namespace {

// Literal text of known length: copied without a call.
template <std::size_t Size>
char* put(char* at, const char (&text)[Size]) {
  std::memcpy(at, text, Size - 1);
  return at + Size - 1;
}

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Room for any 64-bit integer with its sign.
constexpr std::size_t numberRoom = 24;

template <typename Integer>
char* putNumber(char* at, Integer value) {
  return std::to_chars(at, at + numberRoom, value).ptr;
}

}  // namespace

void printBanner(console::Dialogue& dialogue) {
  dialogue.say({" ********************  ", " --------------  ", " ********************  "},
               LineEnds::two);
}

void printReadings(console::Dialogue& dialogue, const battle::Roster& roster) {
  printBanner(dialogue);
  dialogue.say({"Current Unit ATB Readings: "}, LineEnds::three);
  // One row per unit, formatted in place: with large rosters this is most of all output.
  constexpr std::size_t fixedRoom = 80 + 2 * numberRoom;
  for (std::size_t j = 0; j < roster.size(); ++j) {
    const battle::Unit& unit = roster[j];
    dialogue.sayFormatted(
        fixedRoom + unit.nameOfUnit().size(),
        [&unit, j](char* at) {
          at = put(at, "Unit Name: ");
          at = put(at, unit.nameOfUnit());
          at = put(at, ". ");
          at = put(at, " Current ATB Value: ");
          at = putNumber(at, unit.unitATBVal());
          at = put(at, ". ");
          at = put(at, " Unit Number: ");
          at = putNumber(at, static_cast<std::uint32_t>(j));  // slots fit in 32 bits
          return put(at, ". ");
        },
        LineEnds::two);
  }
  printBanner(dialogue);
}

}  // namespace atb::combat
