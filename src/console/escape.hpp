#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/output.hpp"

// Every escape of a typed word, side by side: a name or a word is whatever was typed, and each
// place that shows one has its own rules.
// - Terminal (escapeWord, quoteWord, putEscapedWord), for complaints and the status line: cut
//   at quotedBytes bytes, never inside a character, then "…"; controls (C0, DEL, C1 as
//   characters or as bytes 0x80 to 0x9F) as C escapes of their bytes (\033); \ and " escaped
//   with a backslash; other bytes that are no UTF-8 passed on, as the terminal shows them.
// - Page (appendHtmlName): cut as the terminal; controls and every byte that begins no UTF-8
//   character as C escapes of their bytes (\377), so the page is valid UTF-8; &, <, >, " and '
//   as character references; nothing else escaped.
// - Events (appendJsonString): never cut; C0 controls, " and \ as JSON escapes; DEL and C1
//   characters as they are (valid JSON); bytes that are no UTF-8 as U+FFFD.
// - Shell (quoteForShell), for a command to paste: never cut; quoted as the shell needs; a
//   word with controls gets no command at all.
// Bidirectional controls (U+202A to U+202E, U+2066 to U+2069) are passed on everywhere: the
// page isolates every name (CSS unicode-bidi: isolate), a complaint quotes it, and a program
// reading the events gets the name as typed.
namespace atb::console {

// How much of a word a complaint shows. A word that is only quoted never needs to be kept
// longer than one byte past this: that byte says whether to mark the cut.
inline constexpr std::size_t quotedBytes = 60;
inline constexpr std::size_t keptForQuoting = quotedBytes + 1;

// The word in double quotes for a complaint on the terminal: at most quotedBytes bytes of it
// (never half a UTF-8 character), then "…" when it was longer. Controls are written as C
// escapes of their bytes (\0, \033; U+009B as \302\233, and a stray byte 0x9B as \233) and
// backslashes and quotes are escaped, so a word can neither drive the user's terminal nor be
// mistaken for the end of the quote.
[[nodiscard]] std::string quoteWord(std::string_view word);
// The word as quoteWord shows it, without the quotes around it: for a name in a line of its own.
[[nodiscard]] std::string escapeWord(std::string_view word);
// escapeWord, appended to `to`.
void appendEscapedWord(std::string& to, std::string_view word);

// The most bytes escapeWord makes of any word: each byte shown as an octal escape, then "…".
inline constexpr std::size_t escapedRoom = quotedBytes * 4 + 3;

namespace detail {

// Whether any of the eight bytes in `bytes` is not shown as it is: a control, DEL, a byte of
// a UTF-8 character (looked at more closely elsewhere), the backslash or the double quote.
// Each test is exact for "any byte", borrows and carries included.
[[nodiscard]] constexpr bool anyEscaped(std::uint64_t bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t highs = 0x8080808080808080U;
  const auto anyZero = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
  // Below 0x20 a byte borrows into its high bit; from 0x7F one more carries into it.
  const std::uint64_t controls = (bytes - ones * 0x20U) & ~bytes;
  const std::uint64_t fromDelete = bytes + ones;
  return ((controls | fromDelete | bytes) & highs) != 0 || anyZero(bytes ^ (ones * '\\')) != 0 ||
         anyZero(bytes ^ (ones * '"')) != 0;
}

// putEscapedWord for any word: cut, escaped, looked at character by character.
char* putAnyEscapedWord(char* to, std::string_view word);

}  // namespace detail

// Whether every byte of `word` is printable ASCII but the backslash and the double quote: what
// no escape changes (the terminal's, the events'). Eight bytes at a time: nearly every name
// there is passes with a test or two.
inline bool isPlainWord(std::string_view word) {
  const char* const bytes = word.data();
  const std::size_t size = word.size();
  const auto eight = [bytes](std::size_t from) {
    std::uint64_t loaded = 0;
    std::memcpy(&loaded, bytes + from, sizeof loaded);
    return loaded;
  };
  if (size >= 8) {
    for (std::size_t from = 0; from + 8 < size; from += 8) {
      if (detail::anyEscaped(eight(from))) {
        return false;
      }
    }
    return !detail::anyEscaped(eight(size - 8));
  }
  if (size >= 4) {
    // Two overlapping halves.
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + size - 4, sizeof high);
    return !detail::anyEscaped(std::uint64_t{high} << 32U | low);
  }
  if (size > 0) {
    // The first, middle and last bytes, among plain ones.
    const auto byte = [bytes](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(bytes[i])};
    };
    return !detail::anyEscaped(0x6161616161000000U | byte(0) | byte(size / 2) << 8U |
                               byte(size - 1) << 16U);
  }
  return true;
}

// escapeWord, written at `at`, which has escapedRoom bytes of room; returns its end. A short
// name of plain bytes, nearly every name there is, is one test and one copy.
inline char* putEscapedWord(char* at, std::string_view word) {
  return word.size() > quotedBytes || !isPlainWord(word) ? detail::putAnyEscapedWord(at, word)
                                                         : copyText(at, word);
}

// The word as the page shows it, as HTML text: cut as escapeWord cuts it; controls and bytes
// that begin no UTF-8 character as C escapes of their bytes (\033, \377), so that the page is
// valid UTF-8 and shows what was typed; &, <, >, " and ' as character references.
void appendHtmlName(std::string& to, std::string_view name);
// The text as HTML text: &, <, >, " and ' as character references; nothing cut or escaped
// otherwise (for the program's own words).
void appendHtml(std::string& to, std::string_view text);
// The text as a JSON string, quotes included, whole: bytes that are no UTF-8 become U+FFFD, so
// that every line still parses.
void appendJsonString(std::string& to, std::string_view text);

// The word as a POSIX shell takes it: as it is when it holds nothing the shell would read
// otherwise, in single quotes when it does; empty for a word with controls (as quoteWord
// escapes them), which is better not printed for pasting at all.
[[nodiscard]] std::string quoteForPosixShell(std::string_view word);
// The word as both cmd.exe and PowerShell take it: as it is when it holds nothing either would
// read otherwise, in double quotes when it does; empty for a word with controls or with
// what one of them expands even inside double quotes (% for cmd, $ and ` for PowerShell).
[[nodiscard]] std::string quoteForWindowsShells(std::string_view word);
// The word for pasting into the shells of the system the tracker runs on.
[[nodiscard]] std::string quoteForShell(std::string_view word);

}  // namespace atb::console
