#include "console/quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuoteWordTest, ShowsAShortSafeQuote) {
  const std::string sixty(60, 'a');
  const struct {
    std::string word;
    std::string quoted;
  } cases[] = {
      {"fast", "\"fast\""},                            // plain
      {"", "\"\""},                                    // empty
      {"\x1B]0;owned\x07", "\"\\033]0;owned\\007\""},  // ESC and BEL cannot drive a terminal
      {std::string("a\0b", 3), "\"a\\0b\""},           // NUL
      {"\x7F\x01", "\"\\177\\001\""},                  // DEL and other controls
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},      // quotes and backslashes
      {"h\xC3\xA9ros", "\"h\xC3\xA9ros\""},            // UTF-8 as typed
      {sixty, "\"" + sixty + "\""},                    // exactly the limit: whole
      {sixty + "b", "\"" + sixty + "…\""},             // one past it: cut and marked
      {std::string(59, 'a') + "\xC3\xA9",
       "\"" + std::string(59, 'a') + "…\""},  // never half a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atb::console::quoteWord(c.word), c.quoted) << c.word;
  }
}

}  // namespace
