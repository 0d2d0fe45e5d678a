#include "console/escape.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/utf8.hpp"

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
      // C1 controls, which terminals act on as they do on ESC sequences: U+009B is CSI,
      // U+009D OSC, U+009C ST; U+0080 and U+009F are the ends of the range
      {"x\302\2332Jy", "\"x\\302\\2332Jy\""},
      {"\302\2350;owned\302\234", "\"\\302\\2350;owned\\302\\234\""},
      {"\302\200\302\237", "\"\\302\\200\\302\\237\""},
      {"\302\240\302\267", "\"\302\240\302\267\""},  // U+00A0 and up are printable
      // the same bytes outside any character, as an 8-bit terminal reads them
      {"a\2332J\200\237", "\"a\\2332J\\200\\237\""},
      {"\342\202A", "\"\342\\202A\""},                                // a character cut short
      {"\300\233", "\"\300\\233\""},                                  // an overlong form of U+001B
      {"\355\237\277\355\240\200", "\"\355\237\277\355\240\\200\""},  // U+D7FF, then a surrogate
      // 0x80 to 0x9F inside characters are no controls: €, ğ, an emoji
      {"\342\202\254 \304\237 \360\237\230\200", "\"\342\202\254 \304\237 \360\237\230\200\""},
      {sixty, "\"" + sixty + "\""},         // exactly the limit: whole
      {sixty + "b", "\"" + sixty + "…\""},  // one past it: cut and marked
      {std::string(59, 'a') + "\xC3\xA9",
       "\"" + std::string(59, 'a') + "…\""},  // never half a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atb::console::quoteWord(c.word), c.quoted) << c.word;
  }
}

// Names are checked eight bytes at a time: any byte value, at any place in a word of any
// length up to the cut, among plain letters, shows exactly as it would alone.
TEST(QuoteWordTest, EscapesAnyByteWhereverItIs) {
  const auto alone = [](unsigned char byte) -> std::string {
    if (byte == '\\' || byte == '"') {
      return {'\\', static_cast<char>(byte)};
    }
    if (byte == 0) {
      return "\\0";
    }
    // Controls, DEL and the bytes an 8-bit terminal takes for C1 controls; a byte from 0xA0 on
    // belongs to no character here, and is no control.
    if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
      return {'\\', static_cast<char>('0' + (byte >> 6U)),
              static_cast<char>('0' + ((byte >> 3U) & 7U)), static_cast<char>('0' + (byte & 7U))};
    }
    return std::string(1, static_cast<char>(byte));
  };
  for (const std::size_t size :
       std::vector<std::size_t>{1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 25, 59, 60}) {
    for (std::size_t at = 0; at < size; ++at) {
      for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<unsigned char>(code);
        std::string word(size, 'a');
        word[at] = static_cast<char>(byte);
        const std::string expected =
            std::string(at, 'a') + alone(byte) + std::string(size - at - 1, 'a');
        ASSERT_EQ(atb::console::escapeWord(word), expected)
            << "size " << size << ", byte " << code << " at " << at;
      }
    }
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
      {"tab\there", "", ""},   // control bytes: no hint at all
      {"a\302\233b", "", ""},  // U+009B, CSI
      {"a\233b", "", ""},      // 0x9B alone
      {"\342\202\254.in", "'\342\202\254.in'", "\"\342\202\254.in\""},  // € holds 0x82
      {"", "''", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atb::console::quoteForPosixShell(c.word), c.posix) << c.word;
    EXPECT_EQ(atb::console::quoteForWindowsShells(c.word), c.windows) << c.word;
  }
}

// Random words, mostly of the bytes where the fast paths decide (the edges of printable ASCII,
// the backslash and the quote, the first bytes of UTF-8), with the rest of all bytes.
std::string randomWord(std::mt19937& random, std::size_t most) {
  static constexpr std::array<unsigned char, 14> edges = {0x00, 0x1F, 0x20, 0x21, '"',  '\\', 0x7E,
                                                          0x7F, 0x80, 0x9B, 0xA0, 0xC2, 0xE2, 0xFF};
  std::uniform_int_distribution<std::size_t> length(0, most);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> printable(0x20, 0x7E);
  std::uniform_int_distribution<std::size_t> edge(0, edges.size() - 1);
  std::string word(length(random), ' ');
  for (char& byte : word) {
    const int which = kind(random);
    byte = static_cast<char>(which < 7   ? printable(random)
                             : which < 9 ? edges[edge(random)]
                                         : anyByte(random));
  }
  return word;
}

// The eight-byte test against the byte-by-byte rule it stands for, on random words.
TEST(EscapeFastPathTest, AnyEscapedAgreesWithEachByte) {
  std::mt19937 random(7);
  for (int round = 0; round < 200000; ++round) {
    std::string word = randomWord(random, 8);
    word.resize(8, 'a');
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, word.data(), sizeof bytes);
    bool slow = false;
    for (const char byte : word) {
      const auto code = static_cast<unsigned char>(byte);
      slow = slow || code < 0x20 || code >= 0x7F || byte == '\\' || byte == '"';
    }
    ASSERT_EQ(atb::console::detail::anyEscaped(bytes), slow) << atb::console::quoteWord(word);
  }
}

// The terminal's escape of a word: the fast path (a plain word copied whole) and the general one
// give the same bytes, on random words of every length around the cut.
TEST(EscapeFastPathTest, PutEscapedWordAgreesWithTheGeneralPath) {
  std::mt19937 random(11);
  std::array<char, atb::console::escapedRoom> fast{};
  std::array<char, atb::console::escapedRoom> general{};
  for (int round = 0; round < 100000; ++round) {
    const std::string word = randomWord(random, 70);
    const char* const fastEnd = atb::console::putEscapedWord(fast.data(), word);
    const char* const generalEnd = atb::console::detail::putAnyEscapedWord(general.data(), word);
    ASSERT_EQ(
        std::string_view(fast.data(), static_cast<std::size_t>(fastEnd - fast.data())),
        std::string_view(general.data(), static_cast<std::size_t>(generalEnd - general.data())))
        << atb::console::quoteWord(word);
  }
}

// The events' JSON string: its copy of plain words gives what the JSON library gives, and
// every word, whatever its bytes, parses back; a word of valid UTF-8 comes back as it was.
TEST(EscapeFastPathTest, JsonStringAgreesWithTheLibraryAndParses) {
  std::mt19937 random(13);
  for (int round = 0; round < 50000; ++round) {
    const std::string word = randomWord(random, 24);
    std::string escaped;
    atb::console::appendJsonString(escaped, word);
    ASSERT_EQ(escaped,
              nlohmann::json(word).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        << atb::console::quoteWord(word);
    const nlohmann::json parsed = nlohmann::json::parse(escaped);
    ASSERT_TRUE(parsed.is_string());
    bool valid = true;
    for (std::size_t at = 0; at < word.size() && valid;) {
      const std::size_t length = atb::console::characterLength(std::string_view(word).substr(at));
      valid = length > 0;
      at += length;
    }
    if (valid) {
      EXPECT_EQ(parsed.get<std::string>(), word);
    }
  }
}

// The page's escape of a name, from the name itself: HTML's specials as references, controls
// and bytes that are no UTF-8 as escapes, the cut as the terminal's.
TEST(HtmlNameTest, EscapesForThePageFromTheNameItself) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Vex", "Vex"},
      {"<b>&'\"", "&lt;b&gt;&amp;&#39;&quot;"},
      {"a\\b", "a\\b"},
      {"Bell\a\x1b[0m\x7f", "Bell\\007\\033[0m\\177"},
      {"C1\xc2\x9b stray\x9b", "C1\\302\\233 stray\\233"},
      {"Bad\xff\xc3", "Bad\\377\\303"},
      {"Zo\xc3\xab \xe2\x80\xae", "Zo\xc3\xab \xe2\x80\xae"},
      {std::string(59, 'x') + "\xc3\xab", std::string(59, 'x') + "…"},
      {std::string(61, '<'),
       [] {
         std::string shown;
         for (int i = 0; i < 60; ++i) {
           shown += "&lt;";
         }
         return shown + "…";
       }()},
  };
  for (const Case& c : cases) {
    std::string shown;
    atb::console::appendHtmlName(shown, c.name);
    EXPECT_EQ(shown, c.shown) << atb::console::quoteWord(c.name);
  }
}

}  // namespace
