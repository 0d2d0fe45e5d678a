#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "combat/message.hpp"
#include "console/output.hpp"

namespace atb::combat {

// The slot numbers of a report, with the ". " after each: each is the one before plus one. Up to
// eight digits are kept as the bytes of one integer, in the order they are written, and counted up
// there, so a row stores them straight from a register. Kept in memory, they were stored a byte
// at a time and read back at once, and the processor waits on such a read at every row.
class SlotText {
 public:
  // The digits and the ". " after them.
  static constexpr std::size_t room = console::numberRoom + 2;

  explicit SlotText(std::size_t first = 0) : slot_(first) {
    std::array<char, console::numberRoom> text{};
    digits_ = static_cast<std::size_t>(console::putNumber(text.data(), first) - text.data());
    if (inWord()) {
      std::memcpy(&word_, text.data(), sizeof word_);
    }
  }

  // Writes the slot number and ". " at `at`, which has `room` bytes of room.
  char* put(char* at) const {
    if (inWord()) {
      std::memcpy(at, &word_, sizeof word_);
      at += digits_;
    } else {
      at = console::putNumber(at, slot_);
    }
    return message::put(at, ". ");
  }
  void next() {
    ++slot_;
    if (!inWord()) {
      return;
    }
    // The last digit is byte digits_ - 1; a 9 becomes 0 and carries to the byte before.
    for (std::size_t byte = digits_; byte > 0; --byte) {
      const unsigned shift = 8U * static_cast<unsigned>(byte - 1);
      if (((word_ >> shift) & 0xFFU) != '9') {
        word_ += std::uint64_t{1} << shift;
        return;
      }
      word_ -= std::uint64_t{'9' - '0'} << shift;
    }
    // 9...9 became 0...0: a 1 goes before the zeros.
    word_ = (word_ << 8U) | '1';
    ++digits_;
  }

 private:
  // Byte i of the integer is the i-th byte in memory only on a little-endian machine.
  [[nodiscard]] bool inWord() const {
    return std::endian::native == std::endian::little && digits_ <= sizeof word_;
  }

  std::uint64_t word_ = 0;
  std::size_t digits_ = 0;
  std::size_t slot_;
};

}  // namespace atb::combat
