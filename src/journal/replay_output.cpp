/*
 * Each write, a single byte or a run, goes through put(), which first records it for since() and
 * then drops, queues or forwards it by mode. The first failure sticks: put() refuses all later
 * writes. release() drains the queue shared with the other buffer through each entry's own live
 * stream.
 */
#include "journal/replay_output.hpp"

#include <cerrno>
#include <new>

namespace atb::journal {

ReplayOutput::ReplayOutput(std::streambuf& live, Held& held) : live_(live), held_(held) {}

void ReplayOutput::remember(const char* text, std::size_t count) {
  // A line starts at a byte that is not a line end and follows one (or nothing at all).
  for (std::size_t at = count; at > 0; --at) {
    // For "a\nb\n" the scan stops at 'b', so lastLine_ becomes "b\n" and starts at written_ + 2.
    const bool follows =
        at > 1 ? text[at - 2] == '\n' : lastLine_.empty() || lastLine_.back() == '\n';
    if (text[at - 1] != '\n' && follows) {
      lastLine_.assign(text + at - 1, count - at + 1);
      lastLineStart_ = written_ + at - 1;
      written_ += count;
      return;
    }
  }
  // No line starts in these bytes, so they extend the last one and lastLineStart_ stays.
  lastLine_.append(text, count);
  written_ += count;
}

// `start` must not exceed written_, or substr throws.
std::string ReplayOutput::since(std::uint64_t start) const {
  return start < lastLineStart_
             ? lastLine_
             : lastLine_.substr(static_cast<std::size_t>(start - lastLineStart_));
}

bool ReplayOutput::passOn(const char* text, std::streamsize count) {
  if (live_.sputn(text, count) != count) {
    const int error = console::errorOf(&live_);
    // A short write with no recorded error still has to count as a failure.
    fail(error != 0 ? error : EIO);
    return false;
  }
  return true;
}

bool ReplayOutput::put(const char* text, std::streamsize count) {
  if (error() != 0) {
    return false;
  }
  try {
    remember(text, static_cast<std::size_t>(count));
    switch (mode_) {
      case Mode::discard:
        return true;
      case Mode::hold:
        // Consecutive writes by one buffer share an entry; a switch of buffer opens a new one,
        // which keeps the order.
        if (held_.empty() || held_.back().first != this) {
          held_.emplace_back(this, std::string());
        }
        held_.back().second.append(text, static_cast<std::size_t>(count));
        return true;
      case Mode::pass:
        break;
    }
  } catch (const std::bad_alloc&) {
    fail(ENOMEM);
    return false;
  }
  return passOn(text, count);
}

void ReplayOutput::release() {
  mode_ = Mode::pass;
  for (auto& [buffer, text] : held_) {
    buffer->passOn(text.data(), static_cast<std::streamsize>(text.size()));
    buffer->sync();
  }
  held_.clear();
  sync();
}

ReplayOutput::int_type ReplayOutput::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) {
    return traits_type::not_eof(byte);
  }
  const char text = traits_type::to_char_type(byte);
  return put(&text, 1) ? byte : traits_type::eof();
}

std::streamsize ReplayOutput::xsputn(const char* text, std::streamsize count) {
  return put(text, count) ? count : 0;
}

int ReplayOutput::sync() {
  // While discarding or holding, nothing is flushed and only an earlier error makes this fail.
  if (mode_ == Mode::pass && live_.pubsync() != 0) {
    fail(EIO);
    return -1;
  }
  return error() != 0 ? -1 : 0;
}

}  // namespace atb::journal
