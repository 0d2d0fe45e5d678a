#include "combat/report.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace atb::combat {

namespace {

// Literal text of known length: copied without a call.
template <std::size_t Size>
char* put(char* at, const char (&text)[Size]) {
  std::memcpy(at, text, Size - 1);
  return at + Size - 1;
}

// A name kept inside its unit is copied whole, as one fixed-size piece; the bytes after it are
// written over by what follows.
char* put(char* at, const battle::UnitName& name) {
  const std::string_view text = name.view();
  if (name.isInline()) {
    std::memcpy(at, name.inlineBytes(), battle::UnitName::inlineSize);
  } else {
    std::memcpy(at, text.data(), text.size());
  }
  return at + text.size();
}

// Room for any 32-bit integer with its sign.
constexpr std::size_t numberRoom = 12;

// Countdowns from 0 to 999 are nearly all there are: their digits come from a table, padded to
// three bytes so that one fixed copy writes them.
struct Digits {
  std::array<char, 3> text;
  std::uint8_t size;
};
constexpr std::int32_t tabled = 1000;
constexpr auto digitTable = [] {
  std::array<Digits, tabled> table{};
  for (std::int32_t value = 0; value < tabled; ++value) {
    Digits& digits = table[static_cast<std::size_t>(value)];
    digits.size = value >= 100 ? 3 : value >= 10 ? 2 : 1;
    for (std::int32_t rest = value, j = digits.size - 1; j >= 0; rest /= 10, --j) {
      digits.text[static_cast<std::size_t>(j)] = static_cast<char>('0' + rest % 10);
    }
  }
  return table;
}();

char* putValue(char* at, std::int32_t value) {
  if (value >= 0 && value < tabled) {
    const Digits& digits = digitTable[static_cast<std::size_t>(value)];
    std::memcpy(at, digits.text.data(), digits.text.size());
    return at + digits.size;
  }
  return std::to_chars(at, at + numberRoom, value).ptr;
}

// The slot numbers of a report count up from 0: each is the one before plus one, carried in
// the text itself, with the row's end after it so that one fixed copy writes both.
class SlotText {
 public:
  static constexpr std::size_t room = 16;

  char* put(char* at) const {
    std::memcpy(at, text_.data(), room);
    return at + size_;
  }
  void next() {
    std::size_t j = digits_;
    while (j > 0 && text_[j - 1] == '9') {
      text_[--j] = '0';
    }
    if (j > 0) {
      ++text_[j - 1];
      return;
    }
    // 9...9 became 10...0: one digit longer.
    text_[0] = '1';
    text_[digits_] = '0';
    ++digits_;
    ++size_;
    std::memcpy(text_.data() + digits_, end.data(), end.size());
  }

 private:
  static constexpr std::string_view end = ". ";

  std::array<char, room> text_{'0', '.', ' '};
  std::size_t digits_ = 1;
  std::size_t size_ = 1 + end.size();
};

}  // namespace

void printBanner(Dialogue& dialogue) {
  dialogue.say({" ********************  ", " --------------  ", " ********************  "},
               LineEnds::two);
}

void printTurnHeader(Dialogue& dialogue, std::int64_t turnNumber) {
  dialogue.say({"Turn Number: ", turnNumber, " Commence Action. "}, LineEnds::two);
}

void printReadings(Dialogue& dialogue, const battle::Roster& roster) {
  printBanner(dialogue);
  dialogue.say({"Current Unit ATB Readings: "}, LineEnds::three);
  // One row per unit, formatted in place: with large rosters this is most of all output.
  // Every copy above may write past the text it copies, never past this room.
  constexpr std::size_t fixedRoom = 64 + battle::UnitName::inlineSize + numberRoom + SlotText::room;
  SlotText slot;
  for (const battle::Unit& unit : roster) {
    dialogue.sayFormatted(
        fixedRoom + unit.nameOfUnit().size(),
        [&unit, &slot](char* at) {
          at = put(at, "Unit Name: ");
          at = put(at, unit.name());
          at = put(at, ".  Current ATB Value: ");
          at = putValue(at, unit.unitATBVal());
          at = put(at, ".  Unit Number: ");
          return slot.put(at);
        },
        LineEnds::two);
    slot.next();
  }
  printBanner(dialogue);
}

}  // namespace atb::combat
