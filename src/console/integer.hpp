#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/escape.hpp"

namespace atb::console {

// A decimal digit, whatever the locale.
[[nodiscard]] constexpr bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// A whole number as typed: an optional + or - sign, then decimal digits. Fed a byte at a time,
// so that a number read from a stream and one given as a word follow the same rules: any count
// of leading zeros, a value within 32 bits, and what to keep of it for a complaint or a record.
class WholeNumber {
 public:
  void sign(char sign);
  // Digits in a row, as typed.
  void digits(std::string_view run);
  [[nodiscard]] bool hasDigits() const { return hasDigits_; }
  // What was typed, cut short where a complaint stops quoting.
  [[nodiscard]] std::string_view typed() const { return {typed_.data(), typedSize_}; }
  // The value, or nothing when it is out of range; `taken` gets it as typed, unless leading
  // zeros made it longer than is kept, when it gets the sign and the digits that matter.
  [[nodiscard]] std::optional<std::int32_t> value(std::string& taken) const;

 private:
  // Digits that can matter to a 32-bit value: one more is already out of range.
  static constexpr std::size_t significantDigits = 11;

  // Kept in place rather than on the heap: a number is read for every unit set up.
  std::array<char, keptForQuoting> typed_{};
  std::size_t typedSize_ = 0;
  // The sign and the digits that decide the value: no leading zeros, never longer than it
  // takes to be out of range.
  std::array<char, 1 + significantDigits> number_{};
  std::size_t numberSize_ = 0;
  std::size_t signLength_ = 0;
  bool hasDigits_ = false;
};

// What a word that should be a whole number turned out to be.
enum class NumberFault { none, notANumber, notAlone, outOfRange };

struct ParsedNumber {
  NumberFault fault = NumberFault::notANumber;
  std::int32_t value = 0;
  // The number as a record keeps it (see WholeNumber::value).
  std::string taken;
};

// The whole word as one number: an optional sign, digits, and nothing else.
[[nodiscard]] ParsedNumber parseWholeNumber(std::string_view word);

// What a complaint says of a word with that fault, quoting what was typed.
[[nodiscard]] std::string numberComplaint(NumberFault fault, std::string_view typed);

}  // namespace atb::console
