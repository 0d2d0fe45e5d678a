/*
 * Sends single characters and whole runs alike through put, which drops, stores or forwards them
 * by the current mode. Once an error is recorded, put refuses further text in every mode.
 */
#include "session/replay_output.hpp"

#include <cerrno>
#include <new>

namespace atb::session {

ReplayOutput::ReplayOutput(std::streambuf& live) : live_(live) {}

bool ReplayOutput::put(const char* text, std::streamsize count) {
  if (error() != 0) {
    return false;
  }
  switch (mode_) {
    case Mode::discard:
      return true;
    case Mode::hold:
      try {
        held_.append(text, static_cast<std::size_t>(count));
      } catch (const std::bad_alloc&) {
        fail(ENOMEM);
        return false;
      }
      return true;
    case Mode::pass:
      break;
  }
  if (live_.sputn(text, count) != count) {
    const int error = console::errorOf(&live_);
    // A short write with no error number of its own counts as EIO, so a failure is not taken for
    // success.
    fail(error != 0 ? error : EIO);
    return false;
  }
  return true;
}

void ReplayOutput::release() {
  // The mode must change first: while holding, put would append held_ to itself instead of writing
  // it.
  mode_ = Mode::pass;
  if (!held_.empty()) {
    put(held_.data(), static_cast<std::streamsize>(held_.size()));
    held_.clear();
  }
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
  // The live stream is flushed only when passing; otherwise just an earlier error is reported.
  if (mode_ == Mode::pass && live_.pubsync() != 0) {
    fail(EIO);
    return -1;
  }
  return error() != 0 ? -1 : 0;
}

}  // namespace atb::session
