#pragma once

#include <cstddef>

namespace atb::battle {

// Memory for a roster. A large roster is touched page by page as units are typed and ordered,
// and a fault per 4 KiB page was a fifth of a 200,000-unit battle: room of 1 MiB or more is
// rounded up to whole 2 MiB pages, aligned, and offered to the kernel for huge pages, where the
// system allows them (nothing changes where it does not). Smaller room comes from operator new as
// usual.
[[nodiscard]] void* allocateRosterRoom(std::size_t bytes);
void releaseRosterRoom(void* room, std::size_t bytes) noexcept;

template <typename T>
struct RosterAllocator {
  using value_type = T;

  RosterAllocator() = default;
  template <typename U>
  explicit RosterAllocator(const RosterAllocator<U>& /*other*/) {}

  [[nodiscard]] T* allocate(std::size_t count) {
    return static_cast<T*>(allocateRosterRoom(count * sizeof(T)));
  }
  void deallocate(T* room, std::size_t count) noexcept {
    releaseRosterRoom(room, count * sizeof(T));
  }

  // Any one can release what another took.
  friend bool operator==(const RosterAllocator& /*one*/, const RosterAllocator& /*other*/) {
    return true;
  }
};

}  // namespace atb::battle
