#include "journal/replay_input.hpp"

#include <algorithm>
#include <utility>

#include "console/block.hpp"
#include "console/descriptor_buffer.hpp"

namespace atb::journal {

using console::blockSize;

ReplayInput::ReplayInput(std::string_view journal, std::string carried, std::streambuf& live,
                         std::function<bool(bool mayWait)> beforeLive)
    : journal_(journal),
      journalSize_(journal.size()),
      carried_(std::move(carried)),
      live_(live),
      beforeLive_(std::move(beforeLive)),
      block_(std::make_unique_for_overwrite<char[]>(blockSize)) {}

std::string ReplayInput::takeUnread() {
  std::string unread(gptr(), egptr());
  if (journalHandedOut_ < journalSize_) {
    unread += journal_.substr(journalHandedOut_);
  }
  if (!carriedHandedOut_) {
    unread += carried_;
  }
  setg(nullptr, nullptr, nullptr);
  journalHandedOut_ = journalSize_;
  carriedHandedOut_ = true;
  return unread;
}

namespace {

// Whether asking `live` for more may wait for the user: it has nothing ready. A stream over a
// descriptor can tell without reading; a std::streambuf has no member that asks it (in_avail
// counts what the stream has buffered, not what its descriptor holds unread), so it is asked
// by its kind. Any other stream (a string's) has nothing more than in_avail says.
bool mayWait(std::streambuf& live) {
  if (live.in_avail() > 0) {
    return false;
  }
  auto* descriptor = dynamic_cast<console::DescriptorBuffer*>(&live);
  return descriptor == nullptr || !descriptor->readyWithoutWaiting();
}

}  // namespace

ReplayInput::int_type ReplayInput::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  if (journalHandedOut_ < journalSize_) {
    char* const at = const_cast<char*>(journal_.data()) + journalHandedOut_;
    const std::size_t size = std::min(blockSize, journalSize_ - journalHandedOut_);
    journalHandedOut_ += size;
    setg(at, at, at + size);
    return traits_type::to_int_type(*gptr());
  }
  // What was typed ahead is live input too: the battle shows what it held back before taking
  // it, as it would before waiting for it.
  const bool typedAhead = !carriedHandedOut_ && !carried_.empty();
  if (error() != 0 || !beforeLive_(!typedAhead && mayWait(live_))) {
    return traits_type::eof();
  }
  if (!carriedHandedOut_) {
    carriedHandedOut_ = true;
    if (!carried_.empty()) {
      setg(carried_.data(), carried_.data(), carried_.data() + carried_.size());
      return traits_type::to_int_type(*gptr());
    }
  }
  // Whatever the live stream has ready, waiting only when it has nothing.
  if (traits_type::eq_int_type(live_.sgetc(), traits_type::eof())) {
    if (const int error = console::errorOf(&live_); error != 0) {
      fail(error);
    }
    return traits_type::eof();
  }
  const std::streamsize ready =
      std::clamp<std::streamsize>(live_.in_avail(), 1, static_cast<std::streamsize>(blockSize));
  const std::streamsize got = live_.sgetn(block_.get(), ready);
  setg(block_.get(), block_.get(), block_.get() + got);
  return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

}  // namespace atb::journal
