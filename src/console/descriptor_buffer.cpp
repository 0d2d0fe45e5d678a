#include "console/descriptor_buffer.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace atb::console {

namespace {
constexpr std::size_t readBlockSize = std::size_t{1} << 16;
}

DescriptorBuffer::DescriptorBuffer(int descriptor, Direction direction)
    : descriptor_(descriptor),
      block_(direction == Direction::in ? std::make_unique_for_overwrite<char[]>(readBlockSize)
                                        : nullptr) {}

bool DescriptorBuffer::waitFor(short events) {
  pollfd ready{descriptor_, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      fail(errno);
      return false;
    }
  }
  // A hang-up or an error shows at the read or write that follows, with its own errno.
  return true;
}

bool DescriptorBuffer::retryAfter(int error, short events) {
  if (error == EINTR) {
    return true;
  }
  if ((error == EAGAIN || error == EWOULDBLOCK) && waitFor(events)) {
    return true;
  }
  fail(error);
  return false;
}

DescriptorBuffer::int_type DescriptorBuffer::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  if (block_ == nullptr || error() != 0) {
    return traits_type::eof();
  }
  while (true) {
    const ssize_t got = read(descriptor_, block_.get(), readBlockSize);
    if (got > 0) {
      setg(block_.get(), block_.get(), block_.get() + got);
      return traits_type::to_int_type(*gptr());
    }
    if (got == 0) {
      return traits_type::eof();
    }
    if (!retryAfter(errno, POLLIN)) {
      return traits_type::eof();
    }
  }
}

bool DescriptorBuffer::writeAll(const char* text, std::size_t count) {
  if (block_ != nullptr || error() != 0) {
    return false;
  }
  while (count > 0) {
    const ssize_t put = write(descriptor_, text, count);
    if (put == 0) {  // nothing taken and no reason given: trying again would never end
      fail(EIO);
      return false;
    }
    if (put > 0) {
      text += put;
      count -= static_cast<std::size_t>(put);
      continue;
    }
    if (!retryAfter(errno, POLLOUT)) {
      return false;
    }
  }
  return true;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) {
    return traits_type::not_eof(byte);
  }
  const char text = traits_type::to_char_type(byte);
  return writeAll(&text, 1) ? byte : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
  // All or nothing: the stream turns a short count into a failure.
  return writeAll(text, static_cast<std::size_t>(count)) ? count : 0;
}

}  // namespace atb::console
