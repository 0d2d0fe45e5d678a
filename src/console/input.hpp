#pragma once

#include <iosfwd>
#include <string>

namespace atb::console {

// Blank, tab, line feed, carriage return, vertical tab and form feed; nothing else, whatever
// the locale. Every other byte, UTF-8 included, belongs to a word.
[[nodiscard]] constexpr bool isWhiteSpace(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
         byte == '\f';
}

[[nodiscard]] constexpr bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Bytes of standard input (or of any stream), looked at one ahead. Nothing is ever put back:
// a byte that is looked at and not taken stays for the next read.
class Input {
 public:
  explicit Input(std::istream& in);

  // Skips white space; false once the input has ended.
  [[nodiscard]] bool skipWhiteSpace();

  // The byte at the read position, or -1 at the end of the input.
  [[nodiscard]] int peek();
  void advance();

  [[nodiscard]] bool nextIsDigit();

  // Takes bytes up to the next white space or the end of the input, appending them to `word`.
  void takeWordInto(std::string& word);
  // Takes the run of decimal digits at the read position, appending them to `digits`.
  void takeDigitsInto(std::string& digits);

 private:
  std::streambuf* bytes_;
};

}  // namespace atb::console
