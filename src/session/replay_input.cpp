/*
 * Feeds a reader from a stored string and then, block by block, from a live stream buffer. The
 * switch happens once, marked by firstHandedOut_, which takeUnread also sets so that reading goes
 * on with the live stream.
 */
#include "session/replay_input.hpp"

#include <algorithm>
#include <utility>

namespace atb::session {

namespace {
constexpr std::size_t blockSize = std::size_t{1} << 16;
}

ReplayInput::ReplayInput(std::string first, std::streambuf& live, std::function<bool()> beforeLive)
    : first_(std::move(first)),
      live_(live),
      beforeLive_(std::move(beforeLive)),
      block_(std::make_unique_for_overwrite<char[]>(blockSize)) {}

std::string ReplayInput::takeUnread() {
  // Until the first underflow the text is still in first_; after it, the get area has the rest:
  // "cd" once three characters of "ab cd" are read.
  std::string unread = firstHandedOut_ ? std::string(gptr(), egptr()) : first_;
  setg(nullptr, nullptr, nullptr);
  firstHandedOut_ = true;
  return unread;
}

ReplayInput::int_type ReplayInput::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  if (!firstHandedOut_) {
    firstHandedOut_ = true;
    if (!first_.empty()) {
      setg(first_.data(), first_.data(), first_.data() + first_.size());
      return traits_type::to_int_type(*gptr());
    }
  }
  if (error() != 0 || !beforeLive_()) {
    return traits_type::eof();
  }
  // Whatever the live stream has ready, waiting only when it has nothing.
  if (traits_type::eq_int_type(live_.sgetc(), traits_type::eof())) {
    if (const int error = console::errorOf(&live_); error != 0) {
      fail(error);
    }
    return traits_type::eof();
  }
  // in_avail may answer 0 or less, yet sgetc has just found a byte, so one is asked for at least;
  // 70,000 ready are cut to 65,536.
  const std::streamsize ready =
      std::clamp<std::streamsize>(live_.in_avail(), 1, static_cast<std::streamsize>(blockSize));
  const std::streamsize got = live_.sgetn(block_.get(), ready);
  setg(block_.get(), block_.get(), block_.get() + got);
  return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

}  // namespace atb::session
