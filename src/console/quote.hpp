#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
