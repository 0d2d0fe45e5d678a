#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "battle/unit_name.hpp"
#include "console/output.hpp"

// The pieces a message is made of, each with the room it may write and how it writes itself:
// literal text, whose length the compiler knows; a unit's name; other text; a byte; an
// integer in plain decimal. A message's pieces are known where it is said, so it is formatted
// straight into the output with no piece stored on the way.
namespace atb::combat::message {

template <std::size_t Size>
constexpr std::size_t roomFor(const char (&/*text*/)[Size]) {
  return Size - 1;
}
inline std::size_t roomFor(std::string_view text) { return text.size(); }
constexpr std::size_t roomFor(char /*byte*/) { return 1; }
// A short name is copied whole, as its fixed-size inline bytes.
inline std::size_t roomFor(const battle::UnitName& name) {
  return std::max(name.view().size(), battle::UnitName::inlineSize);
}
template <console::PrintableInteger Integer>
constexpr std::size_t roomFor(Integer /*value*/) {
  return console::numberRoom;
}

// Each writes its piece at `at`, within the room above, and returns the end of the piece; the
// bytes past that end are written over by what follows.
template <std::size_t Size>
char* put(char* at, const char (&text)[Size]) {
  std::memcpy(at, text, Size - 1);
  return at + Size - 1;
}
inline char* put(char* at, std::string_view text) { return console::copyText(at, text); }
inline char* put(char* at, char byte) {
  *at = byte;
  return at + 1;
}
inline char* put(char* at, const battle::UnitName& name) {
  const std::string_view text = name.view();
  if (name.isInline()) {
    std::memcpy(at, name.inlineBytes(), battle::UnitName::inlineSize);
  } else {
    std::memcpy(at, text.data(), text.size());
  }
  return at + text.size();
}
template <console::PrintableInteger Integer>
char* put(char* at, Integer value) {
  return console::putNumber(at, value);
}

}  // namespace atb::combat::message
