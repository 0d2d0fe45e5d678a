#include "console/integer.hpp"

#include <charconv>
#include <system_error>

#include "console/quote.hpp"

namespace atb::console {

namespace {

// Digits that can matter to a 32-bit value: one more is already out of range.
constexpr std::size_t significantDigits = 11;

}  // namespace

void WholeNumber::sign(char sign) {
  typed_.push_back(sign);
  if (sign == '-') {
    number_.push_back(sign);
    signLength_ = 1;
  }
}

void WholeNumber::digit(char digit) {
  hasDigits_ = true;
  if (typed_.size() < keptForQuoting) {
    typed_.push_back(digit);
  }
  const bool leadingZero = digit == '0' && number_.size() == signLength_;
  if (!leadingZero && number_.size() < signLength_ + significantDigits) {
    number_.push_back(digit);
  }
}

std::optional<std::int32_t> WholeNumber::value(std::string& taken) const {
  const std::string_view digits = std::string_view(number_).substr(signLength_);
  std::int32_t value = 0;
  if (!digits.empty()) {
    // from_chars takes a minus sign, and the sign is kept only when it is one.
    const char* const end = number_.data() + number_.size();
    const auto [stop, error] = std::from_chars(number_.data(), end, value);
    if (error != std::errc{} || stop != end) {
      return std::nullopt;
    }
  }
  taken = typed_.size() < keptForQuoting ? typed_ : (digits.empty() ? "0" : number_);
  return value;
}

ParsedNumber parseWholeNumber(std::string_view word) {
  WholeNumber number;
  std::string_view rest = word;
  if (rest.starts_with('+') || rest.starts_with('-')) {
    number.sign(rest.front());
    rest.remove_prefix(1);
  }
  for (; !rest.empty() && rest.front() >= '0' && rest.front() <= '9'; rest.remove_prefix(1)) {
    number.digit(rest.front());
  }
  ParsedNumber parsed;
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
      return quoteWord(typed) +
             " is not a whole number on its own; type the number alone, with a blank after it.";
    case NumberFault::outOfRange:
      return quoteWord(typed) +
             " is out of range; type a whole number from -2147483648 to 2147483647.";
    case NumberFault::none:
      break;
  }
  return "";
}

}  // namespace atb::console
