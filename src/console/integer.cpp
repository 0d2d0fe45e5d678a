/*
 * Turns typed text into 32-bit whole numbers and words the complaint for text that is refused.
 * WholeNumber builds two copies as digits arrive: the bytes as typed, cut at a limit, and the
 * minus sign and significant digits that decide the value. A sign must be given before the digits;
 * the digits may come in several runs, as Input::takeDigitsInto passes them when a number crosses
 * blocks. parseWholeNumber takes a complete word through the same steps.
 */
#include "console/integer.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "console/escape.hpp"

namespace atb::console {

// A plus goes into the typed copy alone, since std::from_chars does not accept one.
void WholeNumber::sign(char sign) {
  typed_[typedSize_++] = sign;
  if (sign == '-') {
    number_[numberSize_++] = sign;
    signLength_ = 1;
  }
}

void WholeNumber::digits(std::string_view run) {
  if (run.empty()) {
    return;
  }
  hasDigits_ = true;
  const std::size_t quoted = std::min(run.size(), keptForQuoting - typedSize_);
  // A byte at a time: a run is a few digits, too short to be worth a call to memcpy.
  for (std::size_t i = 0; i < quoted; ++i) {
    typed_[typedSize_ + i] = run[i];
  }
  typedSize_ += quoted;
  // Leading zeros decide nothing.
  if (numberSize_ == signLength_) {
    // Zeros are dropped across runs until a nonzero digit is kept: a minus, then "00", then "70"
    // leaves "-70".
    run.remove_prefix(static_cast<std::size_t>(
        std::find_if(run.begin(), run.end(), [](char byte) { return byte != '0'; }) - run.begin()));
  }
  // Digits past the eleventh can go: eleven digits with a nonzero first make at least 10000000000,
  // already out of range.
  const std::size_t kept = std::min(run.size(), signLength_ + significantDigits - numberSize_);
  for (std::size_t i = 0; i < kept; ++i) {
    number_[numberSize_ + i] = run[i];
  }
  numberSize_ += kept;
}

std::optional<std::int32_t> WholeNumber::value(std::string& taken) const {
  const std::string_view number(number_.data(), numberSize_);
  const std::string_view digits = number.substr(signLength_);
  std::int32_t value = 0;
  // With no digit kept the value stays 0; from_chars would report an error for an empty range or a
  // bare minus.
  if (!digits.empty()) {
    // from_chars takes a minus sign, and the sign is kept only when it is one.
    const char* const end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (error != std::errc{} || stop != end) {
      return std::nullopt;
    }
  }
  // A full buffer may have been cut, so reaching the limit exactly already counts as too long to
  // repeat.
  if (typedSize_ < keptForQuoting) {
    taken.assign(typed());
  } else if (digits.empty()) {
    taken.assign(1, '0');
  } else {
    taken.assign(number);
  }
  return value;
}

ParsedNumber parseWholeNumber(std::string_view word) {
  // Nearly every word is a few plain digits: nine at most always fit, and are taken as typed.
  constexpr std::size_t alwaysFit = 9;
  // The largest such word, 999999999, is below 2147483647, so the sum cannot overflow.
  if (!word.empty() && word.size() <= alwaysFit && std::all_of(word.begin(), word.end(), isDigit)) {
    std::int32_t value = 0;
    for (const char byte : word) {
      value = value * 10 + (byte - '0');
    }
    return {NumberFault::none, value, std::string(word)};
  }
  WholeNumber number;
  std::string_view rest = word;
  if (rest.starts_with('+') || rest.starts_with('-')) {
    number.sign(rest.front());
    rest.remove_prefix(1);
  }
  const auto digits =
      static_cast<std::size_t>(std::find_if_not(rest.begin(), rest.end(), isDigit) - rest.begin());
  number.digits(rest.substr(0, digits));
  rest.remove_prefix(digits);
  ParsedNumber parsed;
  // The order of these tests picks the complaint: "-" has no digits, and "99999999999x" is
  // reported as not alone rather than out of range.
  if (!number.hasDigits()) {
    parsed.fault = NumberFault::notANumber;
  } else if (!rest.empty()) {
    parsed.fault = NumberFault::notAlone;
  } else if (const std::optional<std::int32_t> value = number.value(parsed.taken)) {
    parsed.fault = NumberFault::none;
    parsed.value = *value;
  } else {
    parsed.fault = NumberFault::outOfRange;
  }
  return parsed;
}

std::string numberComplaint(NumberFault fault, std::string_view typed) {
  switch (fault) {
    case NumberFault::notANumber:
      return quoteWord(typed) + " is not a whole number; type a whole number.";
    case NumberFault::notAlone:
      return quoteWord(typed) + " is not a whole number on its own; type the number alone.";
    case NumberFault::outOfRange:
      return quoteWord(typed) +
             " is out of range; type a whole number from -2147483648 to 2147483647.";
    case NumberFault::none:
      break;
  }
  return "";
}

}  // namespace atb::console
