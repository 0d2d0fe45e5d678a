#include "combat/report.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace atb::combat {

namespace {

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
