/*
 * Renders words in two ways: shortened and escaped for messages, or whole for pasting into a
 * shell. quoteWord and escapeWord rest on appendEscapedWord, which cuts the word, copies runs of
 * plain bytes and sends the others through appendEscaped. quoteForShell picks one of the two shell
 * quoters at compile time; both answer with an empty string for a word they refuse.
 */
#include "console/quote.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace atb::console {

namespace {

[[nodiscard]] bool isContinuationByte(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

void appendEscaped(std::string& quoted, unsigned char byte) {
  if (byte == '\\' || byte == '"') {
    quoted.push_back('\\');
    quoted.push_back(static_cast<char>(byte));
  } else if (byte == 0) {
    quoted += "\\0";
  } else if (byte < 0x20U || byte == 0x7FU) {
    // Three digits even for small values, so that a digit following in the word is not read as
    // part of the escape: 0x7F gives 1, 7 and 7, hence \177.
    const std::array<char, 4> octal = {'\\', static_cast<char>('0' + (byte >> 6U)),
                                       static_cast<char>('0' + ((byte >> 3U) & 7U)),
                                       static_cast<char>('0' + (byte & 7U))};
    quoted.append(octal.data(), octal.size());
  } else {
    quoted.push_back(static_cast<char>(byte));
  }
}

}  // namespace

void appendEscapedWord(std::string& to, std::string_view word) {
  std::string_view shown = word.substr(0, quotedBytes);
  if (shown.size() < word.size()) {
    // Cut before the character that the limit splits, not inside it.
    std::size_t end = shown.size();
    // word[end] is the first byte left out, in bounds because the word is longer than what is
    // shown. With a two-byte character at 59 and 60, end drops to 59 and its lead byte goes too.
    while (end > 0 && isContinuationByte(static_cast<unsigned char>(word[end]))) {
      --end;
    }
    // A UTF-8 character has at most three bytes before its last, so a longer run of continuation
    // bytes is no character and is cut at the limit itself.
    if (end > 0 && shown.size() - end < 4) {
      shown = shown.substr(0, end);
    }
  }
  // Runs of bytes that need no escape go in one append.
  const auto needsEscape = [](char byte) {
    const auto code = static_cast<unsigned char>(byte);
    return code < 0x20U || code == 0x7FU || byte == '\\' || byte == '"';
  };
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t plainEnd = static_cast<std::size_t>(
        std::find_if(shown.begin() + static_cast<std::ptrdiff_t>(at), shown.end(), needsEscape) -
        shown.begin());
    to.append(shown.substr(at, plainEnd - at));
    if (plainEnd < shown.size()) {
      appendEscaped(to, static_cast<unsigned char>(shown[plainEnd]));
    }
    // Steps over the byte just escaped; after a last plain run it lands past the end, which ends
    // the loop.
    at = plainEnd + 1;
  }
  if (shown.size() < word.size()) {
    to += "…";
  }
}

std::string escapeWord(std::string_view word) {
  std::string escaped;
  appendEscapedWord(escaped, word);
  return escaped;
}

std::string quoteWord(std::string_view word) { return '"' + escapeWord(word) + '"'; }

std::string quoteForPosixShell(std::string_view word) {
  // An empty word is not plain: it becomes '' so that the shell still sees an argument.
  bool plain = !word.empty();
  std::string quoted = "'";
  for (const char byte : word) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20U || code == 0x7FU) {
      return "";
    }
    plain = plain && (std::isalnum(code) != 0 ||
                      std::string_view("._/+-:@%,=").find(byte) != std::string_view::npos);
    // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and opens them
    // again: it's becomes 'it'\''s'.
    quoted += byte == '\'' ? std::string_view("'\\''") : std::string_view(&byte, 1);
  }
  return plain ? std::string(word) : quoted + "'";
}

std::string quoteForWindowsShells(std::string_view word) {
  bool plain = !word.empty();
  for (const char byte : word) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20U || code == 0x7FU ||
        std::string_view("\"%$`").find(byte) != std::string_view::npos) {
      return "";
    }
    // A comma makes a list in PowerShell, and @ at the start splats one.
    plain = plain && (std::isalnum(code) != 0 ||
                      std::string_view("._/\\+-:").find(byte) != std::string_view::npos);
  }
  if (plain) {
    return std::string(word);
  }
  // Backslashes before the closing quote are doubled, or the program would read \" as a quote.
  const std::size_t trailing = word.size() - (word.find_last_not_of('\\') + 1);
  return '"' + std::string(word) + std::string(trailing, '\\') + '"';
}

std::string quoteForShell(std::string_view word) {
#if defined(_WIN32)
  return quoteForWindowsShells(word);
#else
  return quoteForPosixShell(word);
#endif
}

}  // namespace atb::console
