#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

#include "console/block.hpp"
#include "console/integer.hpp"
#include "console/output.hpp"

namespace atb::console {

// Blank, tab, line feed, carriage return, vertical tab and form feed; nothing else, whatever
// the locale. Every other byte, UTF-8 included, belongs to a word.
[[nodiscard]] constexpr bool isWhiteSpace(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
         byte == '\f';
}

// Bytes of standard input (or of any stream), taken in blocks and looked at one ahead. Nothing
// is ever put back: a byte that is looked at and not taken stays for the next read.
//
// Whenever the block runs out, the tied output is flushed before more input is asked for, since
// asking may wait for the user. Once the stream has ended, it is not asked again: one end of
// input at a terminal ends the dialogue.
class Input {
 public:
  Input(std::istream& in, Output& tied);

  // Skips white space; false once the input has ended. Inline within the block: it comes
  // before every word.
  [[nodiscard]] bool skipWhiteSpace() {
    while (position_ < end_) {
      if (!isWhiteSpace(static_cast<unsigned char>(block_[position_]))) {
        return true;
      }
      ++position_;
    }
    return skipWhiteSpaceAfterBlock();
  }

  // The byte at the read position, or -1 at the end of the input.
  [[nodiscard]] int peek() {
    if (position_ == end_ && !refill()) {
      return -1;
    }
    return static_cast<unsigned char>(block_[position_]);
  }
  void advance() {
    if (position_ < end_) {
      ++position_;
    }
  }

  // Skips blanks up to the end of the line; true when another word follows on it, before a
  // line feed or the end of the input. The line feed itself stays unread.
  [[nodiscard]] bool moreOnLine() {
    for (int next = peek(); next >= 0 && next != '\n'; next = peek()) {
      if (!isWhiteSpace(static_cast<unsigned char>(next))) {
        return true;
      }
      advance();
    }
    return false;
  }

  [[nodiscard]] bool nextIsDigit() {
    const int next = peek();
    return next >= 0 && isDigit(static_cast<char>(next));
  }
  // Takes the decimal digits at the read position into `number`, a block at a time.
  void takeDigitsInto(WholeNumber& number);

  // Takes bytes up to the next white space or the end of the input, appending them to `word`
  // until it is `keep` bytes long; the rest is skipped, so a word that is only looked at costs
  // no memory however long it is.
  void takeWordInto(std::string& word, std::size_t keep = std::string::npos);

  // The bytes read from the stream and not yet taken; they are taken by this call.
  [[nodiscard]] std::string takeUnread();

  // Why the input stopped early: the errno of a failed read, 0 when it just ended or goes on.
  [[nodiscard]] int error() const;

 private:
  // Takes whatever the stream has ready, waiting only when it has nothing. False at its end.
  bool refill();
  // skipWhiteSpace once the block is used up.
  bool skipWhiteSpaceAfterBlock();

  std::streambuf* bytes_;
  Output& tied_;
  std::unique_ptr<char[]> block_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace atb::console
