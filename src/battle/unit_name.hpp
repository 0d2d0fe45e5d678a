#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace atb::battle {

// A unit's name, kept inside the unit when it is short (nearly all are), so that a report
// reads it from the unit it is printing and an ordering moves it as a few plain bytes. A longer
// name lives on the heap, owned by its unit.
class UnitName {
 public:
  // Names up to this long are kept inline.
  static constexpr std::size_t inlineSize = 16;

  explicit UnitName(std::string_view text);
  UnitName(const UnitName& other) : UnitName(other.view()) {}
  UnitName(UnitName&& other) noexcept : size_(other.size_), bytes_(other.bytes_) {
    other.size_ = 0;
  }
  UnitName& operator=(const UnitName& other);
  UnitName& operator=(UnitName&& other) noexcept {
    if (this != &other) {
      release();
      size_ = other.size_;
      bytes_ = other.bytes_;
      other.size_ = 0;
    }
    return *this;
  }
  ~UnitName() { release(); }

  [[nodiscard]] std::string_view view() const {
    return isInline() ? std::string_view(bytes_.data(), size_)
                      : std::string_view(heap(), heapSize());
  }
  // The inline bytes: all `inlineSize` of them may be read, whatever the name's size.
  [[nodiscard]] const char* inlineBytes() const { return bytes_.data(); }
  [[nodiscard]] bool isInline() const { return size_ != onHeap; }

  // Two short names are the same when their sizes and inline bytes are: the bytes past a name
  // are always zero.
  friend bool operator==(const UnitName& one, const UnitName& other) {
    if (one.isInline() && other.isInline()) {
      std::array<std::uint64_t, 2> mine{};
      std::array<std::uint64_t, 2> theirs{};
      std::memcpy(mine.data(), one.bytes_.data(), inlineSize);
      std::memcpy(theirs.data(), other.bytes_.data(), inlineSize);
      return one.size_ == other.size_ && mine[0] == theirs[0] && mine[1] == theirs[1];
    }
    return one.view() == other.view();
  }

 private:
  // A long name's size_; its pointer and size are then in bytes_.
  static constexpr std::uint32_t onHeap = 0xFFFFFFFF;

  [[nodiscard]] char* heap() const {
    char* text = nullptr;
    std::memcpy(static_cast<void*>(&text), bytes_.data(), sizeof text);
    return text;
  }
  [[nodiscard]] std::size_t heapSize() const {
    std::size_t size = 0;
    std::memcpy(&size, bytes_.data() + sizeof(char*), sizeof size);
    return size;
  }
  void release() {
    if (!isInline()) {
      delete[] heap();
    }
  }

  std::uint32_t size_ = 0;
  std::array<char, inlineSize> bytes_{};
};

}  // namespace atb::battle
