#include "console/growable_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "console/memory.hpp"

namespace atb::console {

GrowableBuffer::~GrowableBuffer() { std::free(data_); }

void GrowableBuffer::erase(std::size_t at, std::size_t count) {
  if (at >= size_) {
    return;
  }
  count = std::min(count, size_ - at);
  std::memmove(data_ + at, data_ + at + count, size_ - at - count);
  size_ -= count;
}

void GrowableBuffer::consume(std::size_t count) { erase(0, count); }

void GrowableBuffer::release() {
  std::free(std::exchange(data_, nullptr));
  size_ = 0;
  capacity_ = 0;
  ready_ = 0;
}

void GrowableBuffer::grow(std::size_t size) {
  if (size > capacity_) {
    const std::size_t capacity = std::max({size, capacity_ * 2, std::size_t{4096}});
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    // Only what was written is sure to have moved with the block.
    ready_ = size_;
  }
  // So much made ready at a time: few calls, and little memory taken ahead of the bytes.
  constexpr std::size_t ahead = std::size_t{1} << 20U;
  const std::size_t ready = std::min(capacity_, std::max(size, ready_ + ahead));
  if (ready > ready_) {
    prepareForWriting(data_ + ready_, ready - ready_);
  }
  ready_ = ready;
}

}  // namespace atb::console
