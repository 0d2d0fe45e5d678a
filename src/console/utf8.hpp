#pragma once

#include <cstddef>
#include <string_view>

namespace atb::console {

// How many bytes the UTF-8 character at the start of `text` takes, 1 to 4, when it is well
// formed; 0 when they begin none: a continuation byte, a byte that leads no character (0xC0,
// 0xC1, 0xF5 and up), an overlong form, a surrogate, a code point past U+10FFFF, or a character
// cut short.
[[nodiscard]] std::size_t characterLength(std::string_view text);

// How many of the last bytes of `text` begin a UTF-8 character that has not ended yet: what to
// hold back until the rest of it comes. 0 when `text` ends on a whole character, or on bytes
// that no more bytes could make one.
[[nodiscard]] std::size_t unfinishedTail(std::string_view text);

}  // namespace atb::console
