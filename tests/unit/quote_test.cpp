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

// A name pasted from a hint must reach the tracker as it was: as it is where nothing in it means
// anything to the shell, quoted where something does, and not offered at all where no quoting
// keeps it literal.
TEST(QuoteForShellTest, KeepsTheNameAsTyped) {
  const struct {
    std::string word;
    std::string posix;
    std::string windows;
  } cases[] = {
      {"battle.in", "battle.in", "battle.in"},
      {"dir/a-b+c:d.in", "dir/a-b+c:d.in", "dir/a-b+c:d.in"},
      {"C:\\games\\battle.in", "'C:\\games\\battle.in'", "C:\\games\\battle.in"},
      {"my battle.in", "'my battle.in'", "\"my battle.in\""},
      {"it's.in", "'it'\\''s.in'", "\"it's.in\""},
      {"a,b.in", "a,b.in", "\"a,b.in\""},  // a list in PowerShell
      {"@a.in", "@a.in", "\"@a.in\""},     // splatting in PowerShell
      {"a&b|c<d>e^f", "'a&b|c<d>e^f'", "\"a&b|c<d>e^f\""},
      {"Zo\xC3\xAB.in", "'Zo\xC3\xAB.in'", "\"Zo\xC3\xAB.in\""},
      {"dir name\\", "'dir name\\'", "\"dir name\\\\\""},  // \" would escape the quote
      {"100%.in", "100%.in", ""},                          // cmd expands %...% even in quotes
      {"$HOME.in", "'$HOME.in'", ""},                      // PowerShell expands $ in double quotes
      {"a`b", "'a`b'", ""},
      {"a\"b", "'a\"b'", ""},
      {"tab\there", "", ""},  // control bytes: no hint at all
      {"", "''", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atb::console::quoteForPosixShell(c.word), c.posix) << c.word;
    EXPECT_EQ(atb::console::quoteForWindowsShells(c.word), c.windows) << c.word;
  }
}

}  // namespace
