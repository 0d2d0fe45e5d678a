#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "console/block.hpp"

namespace atb::console {

// bool and char are not numbers in a message.
template <typename T>
concept PrintableInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// Room for any integer up to 64 bits with its sign, and for the fixed copy below.
inline constexpr std::size_t numberRoom = 24;

namespace detail {

// Values from 0 to 999 are nearly every countdown, slot and count there is: their digits come
// from a table, padded to three bytes so that one fixed copy writes them.
struct Digits {
  std::array<char, 3> text;
  std::uint8_t size;
};
inline constexpr std::size_t tabled = 1000;
inline constexpr auto digitTable = [] {
  std::array<Digits, tabled> table{};
  for (std::size_t value = 0; value < tabled; ++value) {
    Digits& digits = table[value];
    digits.size = value >= 100 ? 3 : value >= 10 ? 2 : 1;
    std::size_t rest = value;
    for (std::size_t j = digits.size; j > 0; rest /= 10, --j) {
      digits.text[j - 1] = static_cast<char>('0' + rest % 10);
    }
  }
  return table;
}();
// The same values as three digits each, zeros in front, for the groups after a number's first:
// a larger value is written three digits at a time.
inline constexpr auto groupTable = [] {
  std::array<std::array<char, 4>, tabled> table{};
  for (std::size_t value = 0; value < tabled; ++value) {
    table[value] = {static_cast<char>('0' + value / 100), static_cast<char>('0' + value / 10 % 10),
                    static_cast<char>('0' + value % 10), '\0'};
  }
  return table;
}();

inline char* putGroup(char* at, std::uint32_t value) {
  std::memcpy(at, groupTable[value].data(), groupTable[value].size());
  return at + 3;
}

// 1000 and up, within 32 bits: the first group as it stands, then groups of three digits.
inline char* putLarge(char* at, std::uint32_t value) {
  constexpr std::uint32_t thousand = 1000;
  constexpr std::uint32_t million = thousand * thousand;
  constexpr std::uint32_t billion = million * thousand;
  const auto putFirst = [&at](std::uint32_t first) {
    const Digits& digits = digitTable[first];
    std::memcpy(at, digits.text.data(), digits.text.size());
    at += digits.size;
  };
  if (value >= billion) {
    putFirst(value / billion);
    value %= billion;
    at = putGroup(at, value / million);
    value %= million;
  } else if (value >= million) {
    putFirst(value / million);
    value %= million;
  } else {
    putFirst(value / thousand);
    return putGroup(at, value % thousand);
  }
  at = putGroup(at, value / thousand);
  return putGroup(at, value % thousand);
}

}  // namespace detail

// Writes the value in plain decimal at `at`, which has numberRoom bytes of room (a short value
// may write past its digits, within that room), and returns the end of the digits. How the
// dialogue, the status line, the page and the events write numbers; a diagnostic, written
// seldom, uses std::to_string.
template <PrintableInteger Integer>
char* putNumber(char* at, Integer value) {
  if (value >= 0 && static_cast<std::uint64_t>(value) < detail::tabled) {
    // The whole entry in one copy: the byte past the digits is written over by what follows.
    const detail::Digits& digits = detail::digitTable[static_cast<std::size_t>(value)];
    std::memcpy(at, &digits, sizeof digits);
    return at + digits.size;
  }
  if (value >= 0 && static_cast<std::uint64_t>(value) <= UINT32_MAX) {
    return detail::putLarge(at, static_cast<std::uint32_t>(value));
  }
  return std::to_chars(at, at + numberRoom, value).ptr;
}

// putNumber, appended to `to`.
template <PrintableInteger Integer>
void appendNumber(std::string& to, Integer value) {
  std::array<char, numberRoom> digits{};
  const char* const end = putNumber(digits.data(), value);
  to.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

// Copies `text` to `to` and returns its end. Most pieces of a message are short: fixed-size
// copies that overlap cost less than a call to memcpy.
inline char* copyText(char* to, std::string_view text) {
  const char* const from = text.data();
  const std::size_t size = text.size();
  if (size >= 16 && size <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8 && size < 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4 && size < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size < 4) {
    for (std::size_t i = 0; i < size; ++i) {
      to[i] = from[i];
    }
  } else {
    std::memcpy(to, from, size);
  }
  return to + size;
}

// How many line ends follow a message: each message of the dialogue has its fixed number.
enum class LineEnds : std::size_t { none, one, two, three };

// When output reaches its stream. A terminal shows every line as soon as it ends. Anywhere
// else (a pipe, a file) output goes in large blocks, and whatever is pending is flushed before
// the program waits for input and when it exits: a prompt is still always visible before the
// program waits, at a fraction of the system calls.
enum class Flushing { everyLine, beforeWaiting };

// The dialogue's side of standard output.
class Output {
 public:
  Output(std::ostream& out, Flushing flushing);

  // Room for `size` bytes at the end of what is pending, for text formatted in place; `commit`
  // then takes what was formatted, up to `end`, its line ends included. For the readings
  // report, the hot path.
  [[nodiscard]] char* room(std::size_t size) {
    return size <= blockSize_ - pending_ ? block_.get() + pending_ : makeRoom(size);
  }
  // Text committed at once may hold several lines (a run of a report's rows): where every line
  // is flushed as it ends, each goes out by itself, a run of line ends ending one line.
  void commit(const char* end) {
    const std::size_t from = pending_;
    pending_ = static_cast<std::size_t>(end - block_.get());
    if (flushing_ == Flushing::everyLine) {
      showLines(from);
    }
  }
  void beforeRead() {
    if (flushing_ == Flushing::everyLine) {
      flush();
    }
  }
  // Delivers what is pending, then the lines that follow it.
  void flush();
  // Lines for another stream that must come after what this output took before them (a status
  // line after the report it is about) and before whatever that stream gets next: kept, and
  // written in one piece right after this output is next flushed, or at once where every line
  // is flushed as it ends.
  // `append(text)` appends them to what is kept.
  template <typename Append>
  void follow(std::ostream& stream, Append append) {
    if (followingStream_ != &stream) {
      flush();
      followingStream_ = &stream;
    }
    append(following_);
    // Kept no longer than a block's worth: what they follow goes first, then they do.
    if (flushing_ == Flushing::everyLine || following_.size() >= blockSize) {
      flush();
    }
  }
  // How many bytes were written so far, delivered or pending.
  [[nodiscard]] std::uint64_t position() const { return drained_ + pending_; }

  // A write to the stream failed: everything from then on is dropped unwritten, and error()
  // says why (0 when the stream cannot say).
  [[nodiscard]] bool failed() const { return out_.fail(); }
  [[nodiscard]] int error() const;

 private:
  // Room for `size` bytes after handing over what is pending, with a larger block if need be.
  char* makeRoom(std::size_t size);
  // Hands the pending block to the stream, without asking the stream to flush.
  void drain();
  // Hands bytes [from, to) of the block to the stream.
  void handOver(std::size_t from, std::size_t to);
  // Asks the stream to flush, then writes the lines that follow.
  void flushStream();
  // Flushes each line that ends at or after `from`, keeping what follows the last one pending.
  void showLines(std::size_t from);

  std::ostream& out_;
  Flushing flushing_;
  // 64 KiB, unless one piece of text was longer: a block always holds a whole piece.
  std::size_t blockSize_ = blockSize;
  std::unique_ptr<char[]> block_;
  std::size_t pending_ = 0;
  std::uint64_t drained_ = 0;
  // Text was handed to the stream since it was last flushed.
  bool streamHoldsText_ = false;
  std::ostream* followingStream_ = nullptr;
  std::string following_;
};

}  // namespace atb::console
