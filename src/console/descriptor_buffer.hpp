#pragma once

#include <cstddef>
#include <memory>

#include "console/descriptor.hpp"
#include "console/stream_error.hpp"

namespace atb::console {

// A stream over a file descriptor, through the system calls in descriptor.hpp: reads and writes
// are retried when a signal interrupts them, and wait with poll when the descriptor is
// non-blocking and not ready, so a parent's choice of mode changes nothing. Any other failure
// is remembered (error()) and ends the stream: a read reports the end of input, a write reports
// that nothing more was written.
//
// Reading hands over whatever one read(2) returns, so asking for what is ready never waits.
// Writing is unbuffered: each write call of the stream is written whole before it returns.
class DescriptorBuffer : public FallibleBuffer {
 public:
  enum class Direction { in, out };
  DescriptorBuffer(int descriptor, Direction direction);

  // Whether taking the next byte would return at once, without waiting for the user.
  [[nodiscard]] bool readyWithoutWaiting() {
    return gptr() < egptr() || readsWithoutWaiting(descriptor_);
  }

 protected:
  int_type underflow() override;
  int_type overflow(int_type byte) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

 private:
  // Writes all `count` bytes; false, with the error remembered, when that fails.
  bool put(const char* text, std::size_t count);

  int descriptor_;
  std::unique_ptr<char[]> block_;
};

}  // namespace atb::console
