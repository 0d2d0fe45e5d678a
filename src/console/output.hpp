#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace atb::console {

// bool and char are not numbers in a message.
template <typename T>
concept PrintableInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// One piece of a message: literal text, a unit name, or an integer in plain decimal.
class Piece {
 public:
  Piece(const char* text) : text_(text) {}         // NOLINT(google-explicit-constructor)
  Piece(std::string_view text) : text_(text) {}    // NOLINT(google-explicit-constructor)
  Piece(const std::string& text) : text_(text) {}  // NOLINT(google-explicit-constructor)

  template <PrintableInteger Integer>
  Piece(Integer value) : isNumber_(true) {  // NOLINT(google-explicit-constructor)
    const char* const end =
        std::to_chars(digits_.data(), digits_.data() + digits_.size(), value).ptr;
    length_ = static_cast<std::size_t>(end - digits_.data());
  }

  [[nodiscard]] std::string_view text() const {
    return isNumber_ ? std::string_view(digits_.data(), length_) : text_;
  }

 private:
  std::string_view text_;
  // Enough for any 64-bit integer with its sign.
  std::array<char, 24> digits_{};
  std::size_t length_ = 0;
  bool isNumber_ = false;
};

// The dialogue's side of standard output. Every line end is followed by a flush, so whatever
// was printed is visible before the program waits for input.
class Output {
 public:
  explicit Output(std::ostream& out);

  void write(std::string_view text);
  void endLines(int count);
  void flush();

 private:
  std::ostream& out_;
};

}  // namespace atb::console
