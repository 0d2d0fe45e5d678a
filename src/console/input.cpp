#include "console/input.hpp"

#include <algorithm>
#include <istream>
#include <streambuf>
#include <string_view>

#include "console/stream_error.hpp"

namespace atb::console {

namespace {
using Traits = std::streambuf::traits_type;
}

Input::Input(std::istream& in, Output& tied)
    : bytes_(in.rdbuf()), tied_(tied), block_(std::make_unique_for_overwrite<char[]>(blockSize)) {}

bool Input::refill() {
  if (ended_) {
    return false;
  }
  tied_.flush();
  // A prompt that could not be shown is no question to wait for an answer to.
  if (tied_.failed()) {
    return false;
  }
  // sgetc waits for at least one byte; after it, in_avail counts what is ready without waiting,
  // and taking no more than that never waits again.
  if (Traits::eq_int_type(bytes_->sgetc(), Traits::eof())) {
    ended_ = true;
    return false;
  }
  const std::streamsize ready =
      std::min<std::streamsize>(bytes_->in_avail(), static_cast<std::streamsize>(blockSize));
  end_ = static_cast<std::size_t>(bytes_->sgetn(block_.get(), std::max<std::streamsize>(ready, 1)));
  position_ = 0;
  return end_ > 0;
}

bool Input::skipWhiteSpaceAfterBlock() {
  for (int next = peek(); next >= 0; next = peek()) {
    if (!isWhiteSpace(static_cast<unsigned char>(next))) {
      return true;
    }
    advance();
  }
  return false;
}

void Input::takeDigitsInto(WholeNumber& number) {
  while (peek() >= 0) {
    const char* const from = block_.get() + position_;
    const char* const to = block_.get() + end_;
    const char* const stop = std::find_if_not(from, to, isDigit);
    const auto size = static_cast<std::size_t>(stop - from);
    number.digits(std::string_view(from, size));
    position_ += size;
    if (stop != to) {
      return;
    }
  }
}

void Input::takeWordInto(std::string& word, std::size_t keep) {
  // A block at a time: the word's bytes in this block go in one append.
  while (peek() >= 0) {
    const char* const from = block_.get() + position_;
    const char* const to = block_.get() + end_;
    const char* const stop = std::find_if(
        from, to, [](char byte) { return isWhiteSpace(static_cast<unsigned char>(byte)); });
    const auto size = static_cast<std::size_t>(stop - from);
    if (word.size() < keep) {
      word.append(from, std::min(size, keep - word.size()));
    }
    position_ += size;
    if (stop != to) {
      return;
    }
  }
}

std::string Input::takeUnread() {
  std::string unread(block_.get() + position_, end_ - position_);
  position_ = end_;
  return unread;
}

int Input::error() const { return ended_ ? errorOf(bytes_) : 0; }

}  // namespace atb::console
