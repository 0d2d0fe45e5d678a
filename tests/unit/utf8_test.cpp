#include "console/utf8.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace {

// Bytes are written in octal: a hex escape would run on into a following digit or letter.
TEST(Utf8Test, UnfinishedTailHoldsBackOnlyACharacterThatMoreBytesCouldFinish) {
  const struct {
    std::string_view text;
    std::size_t tail;
  } cases[] = {
      {"", 0},
      {"Vex 98", 0},
      // whole characters of two, three and four bytes
      {"\303\251", 0},          // é
      {"\342\202\254", 0},      // €
      {"\360\237\230\200", 0},  // an emoji
      {"a\303\251\342\202\254\360\237\230\200", 0},
      // each prefix of them, alone and after other text
      {"\303", 1},
      {"\342", 1},
      {"\342\202", 2},
      {"\360", 1},
      {"\360\237", 2},
      {"\360\237\230", 3},
      {"ab\360\237\230", 3},
      {"\303\251\342\202", 2},
      // bytes that no more bytes could make a character
      {"\377", 0},
      {"a\370", 0},
      {"\365\200", 0},  // past U+10FFFF
      {"\300", 0},      // overlong leads
      {"\301", 0},
      {"\340\200", 0},  // an overlong three-byte form
      {"\355\240", 0},  // a surrogate
      {"\364\220", 0},  // past U+10FFFF
      {"\200", 0},      // a lone continuation byte
      {"a\277", 0},
      {"\303\251\251", 0},  // one continuation byte too many
      {"\200\200\200", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atb::console::unfinishedTail(c.text), c.tail) << ::testing::PrintToString(c.text);
  }
}

TEST(Utf8Test, CharacterLengthTakesOnlyWellFormedCharacters) {
  const struct {
    std::string_view text;
    std::size_t length;
  } cases[] = {
      {"", 0},
      {"A", 1},
      {std::string_view("\0b", 2), 1},
      {"\303\251x", 2},         // é, then more text
      {"\302\200", 2},          // U+0080, the first two-byte character
      {"\337\277", 2},          // U+07FF, the last
      {"\340\240\200", 3},      // U+0800
      {"\355\237\277", 3},      // U+D7FF, just below the surrogates
      {"\357\277\277", 3},      // U+FFFF
      {"\360\220\200\200", 4},  // U+10000
      {"\364\217\277\277", 4},  // U+10FFFF, the last code point
      {"\303", 0},              // cut short
      {"\342\202", 0},
      {"\360\237\230", 0},
      {"\303A", 0},     // a lead without its continuation
      {"\200", 0},      // a continuation byte alone
      {"\300\233", 0},  // overlong forms
      {"\340\237\277", 0},
      {"\360\217\277\277", 0},
      {"\355\240\200", 0},          // a surrogate
      {"\364\220\200\200", 0},      // past U+10FFFF
      {"\370\210\200\200\200", 0},  // leads that begin no character
      {"\377", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atb::console::characterLength(c.text), c.length) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
