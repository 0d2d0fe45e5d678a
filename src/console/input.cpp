#include "console/input.hpp"

#include <istream>
#include <streambuf>

namespace atb::console {

namespace {
using Traits = std::streambuf::traits_type;
}

Input::Input(std::istream& in) : bytes_(in.rdbuf()) {}

int Input::peek() {
  const Traits::int_type next = bytes_->sgetc();
  if (Traits::eq_int_type(next, Traits::eof())) {
    return -1;
  }
  return static_cast<unsigned char>(Traits::to_char_type(next));
}

void Input::advance() { bytes_->sbumpc(); }

bool Input::skipWhiteSpace() {
  for (int next = peek(); next >= 0; next = peek()) {
    if (!isWhiteSpace(static_cast<unsigned char>(next))) {
      return true;
    }
    advance();
  }
  return false;
}

bool Input::nextIsDigit() {
  const int next = peek();
  return next >= 0 && isDigit(static_cast<unsigned char>(next));
}

void Input::takeDigitsInto(std::string& digits) {
  while (nextIsDigit()) {
    digits.push_back(static_cast<char>(peek()));
    advance();
  }
}

void Input::takeWordInto(std::string& word) {
  for (int next = peek(); next >= 0 && !isWhiteSpace(static_cast<unsigned char>(next));
       next = peek()) {
    word.push_back(static_cast<char>(next));
    advance();
  }
}

}  // namespace atb::console
