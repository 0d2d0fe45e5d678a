#include "console/escape.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>

#include "console/utf8.hpp"

namespace atb::console {

namespace {

[[nodiscard]] bool isContinuationByte(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The bytes at the start of `text` that make one control a terminal acts on, or 0: the C0
// controls and DEL, and the C1 controls, both as the characters U+0080 to U+009F (C2 80 to
// C2 9F) and as bytes 0x80 to 0x9F outside any character, which a terminal in an 8-bit mode
// takes for them (0x9B starts an escape sequence, as ESC [ does). `text` starts at a character
// or at a byte that belongs to none.
[[nodiscard]] std::size_t controlLength(std::string_view text) {
  const auto code = static_cast<unsigned char>(text[0]);
  if (code < 0x20U || code == 0x7FU) {
    return 1;
  }
  if (code < 0x80U) {
    return 0;
  }
  const std::size_t length = characterLength(text);
  if (length == 2 && code == 0xC2U && static_cast<unsigned char>(text[1]) < 0xA0U) {
    return 2;
  }
  return length == 0 && code < 0xA0U ? 1 : 0;
}

// How far the character at the start of `text` reaches: a byte that belongs to none is taken
// alone.
[[nodiscard]] std::size_t characterReach(std::string_view text) {
  return std::max<std::size_t>(characterLength(text), 1);
}

[[nodiscard]] bool holdsControl(std::string_view word) {
  for (std::size_t at = 0; at < word.size(); at += characterReach(word.substr(at))) {
    if (controlLength(word.substr(at)) > 0) {
      return true;
    }
  }
  return false;
}

char* putEscaped(char* at, unsigned char byte) {
  *at++ = '\\';
  if (byte == '\\' || byte == '"') {
    *at++ = static_cast<char>(byte);
  } else if (byte == 0) {
    *at++ = '0';
  } else {
    *at++ = static_cast<char>('0' + (byte >> 6U));
    *at++ = static_cast<char>('0' + ((byte >> 3U) & 7U));
    *at++ = static_cast<char>('0' + (byte & 7U));
  }
  return at;
}

// The part of a word that is shown: at most quotedBytes bytes, cut before the character that
// the limit splits, not inside it.
std::string_view shownPart(std::string_view word) {
  std::string_view shown = word.substr(0, quotedBytes);
  if (shown.size() < word.size()) {
    std::size_t end = shown.size();
    while (end > 0 && isContinuationByte(static_cast<unsigned char>(word[end]))) {
      --end;
    }
    if (end > 0 && shown.size() - end < 4) {
      shown = shown.substr(0, end);
    }
  }
  return shown;
}

char* putBytes(char* at, std::string_view bytes) {
  std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

}  // namespace

namespace detail {

char* putAnyEscapedWord(char* to, std::string_view word) {
  const std::string_view shown = shownPart(word);
  // Runs of bytes that need no escape go in one copy. Printable ASCII is the common case and
  // is passed over a byte at a time; anything else is looked at as a whole character.
  std::size_t plainFrom = 0;
  for (std::size_t at = 0; at < shown.size();) {
    const auto code = static_cast<unsigned char>(shown[at]);
    if (code >= 0x20U && code < 0x7FU && code != '\\' && code != '"') {
      ++at;
      continue;
    }
    const std::string_view rest = shown.substr(at);
    const std::size_t escaped = code < 0x80U ? 1 : controlLength(rest);
    if (escaped == 0) {
      at += characterReach(rest);
      continue;
    }
    to = putBytes(to, shown.substr(plainFrom, at - plainFrom));
    for (const char byte : rest.substr(0, escaped)) {
      to = putEscaped(to, static_cast<unsigned char>(byte));
    }
    at += escaped;
    plainFrom = at;
  }
  to = putBytes(to, shown.substr(plainFrom));
  if (shown.size() < word.size()) {
    to = putBytes(to, "…");
  }
  return to;
}

}  // namespace detail

void appendEscapedWord(std::string& to, std::string_view word) {
  std::array<char, escapedRoom> escaped;  // written before it is read
  const char* const end = putEscapedWord(escaped.data(), word);
  to.append(escaped.data(), static_cast<std::size_t>(end - escaped.data()));
}

std::string escapeWord(std::string_view word) {
  std::string escaped;
  appendEscapedWord(escaped, word);
  return escaped;
}

std::string quoteWord(std::string_view word) { return '"' + escapeWord(word) + '"'; }

void appendHtml(std::string& to, std::string_view text) {
  std::size_t plainFrom = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string_view entity;
    switch (text[at]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    to.append(text.substr(plainFrom, at - plainFrom));
    to.append(entity);
    plainFrom = at + 1;
  }
  to.append(text.substr(plainFrom));
}

void appendHtmlName(std::string& to, std::string_view name) {
  const std::string_view shown = shownPart(name);
  std::size_t plainFrom = 0;
  for (std::size_t at = 0; at < shown.size();) {
    const std::string_view rest = shown.substr(at);
    const auto code = static_cast<unsigned char>(rest[0]);
    // A control, or a byte that begins no character, is shown as its escape.
    std::size_t escaped = code < 0x20U || code == 0x7FU ? 1 : 0;
    if (code >= 0x80U) {
      escaped = characterLength(rest) == 0 ? 1 : controlLength(rest);
    }
    if (escaped == 0) {
      at += characterReach(rest);
      continue;
    }
    appendHtml(to, shown.substr(plainFrom, at - plainFrom));
    std::array<char, 4> bytes{};
    for (const char byte : rest.substr(0, escaped)) {
      to.append(bytes.data(),
                static_cast<std::size_t>(
                    putEscaped(bytes.data(), static_cast<unsigned char>(byte)) - bytes.data()));
    }
    at += escaped;
    plainFrom = at;
  }
  appendHtml(to, shown.substr(plainFrom));
  if (shown.size() < name.size()) {
    to += "…";
  }
}

void appendJsonString(std::string& to, std::string_view text) {
  // Most words are printable ASCII with nothing to escape: those are copied as they are.
  if (isPlainWord(text)) {
    to += '"';
    to += text;
    to += '"';
    return;
  }
  to += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string quoteForPosixShell(std::string_view word) {
  if (holdsControl(word)) {
    return "";
  }
  bool plain = !word.empty();
  std::string quoted = "'";
  for (const char byte : word) {
    const auto code = static_cast<unsigned char>(byte);
    plain = plain && (std::isalnum(code) != 0 ||
                      std::string_view("._/+-:@%,=").find(byte) != std::string_view::npos);
    quoted += byte == '\'' ? std::string_view("'\\''") : std::string_view(&byte, 1);
  }
  return plain ? std::string(word) : quoted + "'";
}

std::string quoteForWindowsShells(std::string_view word) {
  if (holdsControl(word)) {
    return "";
  }
  bool plain = !word.empty();
  for (const char byte : word) {
    const auto code = static_cast<unsigned char>(byte);
    if (std::string_view("\"%$`").find(byte) != std::string_view::npos) {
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
