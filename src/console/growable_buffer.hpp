#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace atb::console {

// Bytes made at the end and taken from the front: a journal's words, an output's pending lines.
// Grown by realloc, so that a large block grows by moving its pages rather than copying them
// into fresh ones, and with the pages ahead made ready to be written in one call
// (console/memory) rather than by a page fault each. Throws std::bad_alloc when memory is
// exhausted.
//
// Writing checks the room once for all its bytes: append, or roomFor then endAt for pieces
// written in place.
class GrowableBuffer {
 public:
  GrowableBuffer() = default;
  GrowableBuffer(const GrowableBuffer&) = delete;
  GrowableBuffer& operator=(const GrowableBuffer&) = delete;
  ~GrowableBuffer();

  [[nodiscard]] std::string_view view() const { return {data_, size_}; }
  [[nodiscard]] const char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  // Where `most` bytes more can be written, after what is held; endAt then says where they end.
  char* roomFor(std::size_t most) {
    if (ready_ - size_ < most) [[unlikely]] {
      grow(size_ + most);
    }
    return data_ + size_;
  }
  // The bytes written from roomFor's pointer end before `end`.
  void endAt(const char* end) { size_ = static_cast<std::size_t>(end - data_); }

  void append(std::string_view bytes) {
    char* at = roomFor(bytes.size());
    if (!bytes.empty()) {
      std::memcpy(at, bytes.data(), bytes.size());
    }
    size_ += bytes.size();
  }
  void append(char byte) {
    *roomFor(1) = byte;
    ++size_;
  }
  // `bytes` and then `end`: a line and its end, with one check of the room.
  void append(std::string_view bytes, char end) {
    char* at = roomFor(bytes.size() + 1);
    if (!bytes.empty()) {
      std::memcpy(at, bytes.data(), bytes.size());
    }
    at[bytes.size()] = end;
    size_ += bytes.size() + 1;
  }

  // Room for `size` bytes in all, made ahead.
  void reserve(std::size_t size) {
    if (size > ready_) {
      grow(size);
    }
  }
  // Holds `size` bytes, uninitialised, to be written where the result points.
  char* resizeForOverwrite(std::size_t size) {
    reserve(size);
    size_ = size;
    return data_;
  }
  // Keeps the first `size` bytes (no more than it holds).
  void shrink(std::size_t size) { size_ = size < size_ ? size : size_; }
  void clear() { size_ = 0; }
  // Takes away `count` bytes from `at` on.
  void erase(std::size_t at, std::size_t count);
  // Takes away the first `count` bytes (all, when it holds fewer).
  void consume(std::size_t count);
  // Holds nothing, and gives its memory back.
  void release();

 private:
  // Room for `size` bytes in all, ready to be written. Out of line: writing stays a compare.
  [[gnu::noinline]] void grow(std::size_t size);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // The bytes made ready, or written, so far: at least size_, at most capacity_.
  std::size_t ready_ = 0;
};

}  // namespace atb::console
