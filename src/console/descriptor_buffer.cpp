/*
 * Carries a stream's bytes to or from a descriptor, one direction per buffer. Reads refill a
 * single block through readSome, while writes pass through put to writeAll with no buffering.
 * After a failure is remembered, further refills and writes stop before they reach the descriptor.
 */
#include "console/descriptor_buffer.hpp"

#include "console/block.hpp"
#include "console/descriptor.hpp"

namespace atb::console {

// Only a reading buffer gets a block; its absence marks a writing one, and underflow and put
// refuse the wrong direction by it.
DescriptorBuffer::DescriptorBuffer(int descriptor, Direction direction)
    : descriptor_(descriptor),
      block_(direction == Direction::in ? std::make_unique_for_overwrite<char[]>(blockSize)
                                        : nullptr) {}

DescriptorBuffer::int_type DescriptorBuffer::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  if (block_ == nullptr || error() != 0) {
    return traits_type::eof();
  }
  std::size_t got = 0;
  if (const int error = readSome(descriptor_, block_.get(), blockSize, got); error != 0) {
    fail(error);
    return traits_type::eof();
  }
  // The end is not remembered as an error, so a later call reads the descriptor again.
  if (got == 0) {
    return traits_type::eof();
  }
  setg(block_.get(), block_.get(), block_.get() + got);
  return traits_type::to_int_type(*gptr());
}

bool DescriptorBuffer::put(const char* text, std::size_t count) {
  if (block_ != nullptr || error() != 0) {
    return false;
  }
  if (const int error = writeAll(descriptor_, text, count); error != 0) {
    fail(error);
    return false;
  }
  return true;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) {
    // An eof argument means there is no byte to write, which counts as success and so must not
    // return eof.
    return traits_type::not_eof(byte);
  }
  const char text = traits_type::to_char_type(byte);
  return put(&text, 1) ? byte : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
  // All or nothing: the stream turns a short count into a failure.
  return put(text, static_cast<std::size_t>(count)) ? count : 0;
}

}  // namespace atb::console
