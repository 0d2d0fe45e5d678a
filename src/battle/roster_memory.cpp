#include "battle/roster_memory.hpp"

#include <limits>
#include <new>

#include "console/memory.hpp"

namespace atb::battle {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20U;
// From half a huge page up, one whole huge page costs less than a fault per small page.
constexpr std::size_t hugeFrom = hugePage / 2;

}  // namespace

void* allocateRosterRoom(std::size_t bytes) {
  if (bytes < hugeFrom) {
    return ::operator new(bytes);
  }
  if (bytes > std::numeric_limits<std::size_t>::max() - hugePage) {
    throw std::bad_alloc();
  }
  const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
  void* const room = ::operator new (rounded, std::align_val_t{hugePage});
  // Advice only: when it is refused the room is used with small pages.
  console::preferHugePages(room, rounded);
  return room;
}

void releaseRosterRoom(void* room, std::size_t bytes) noexcept {
  if (bytes < hugeFrom) {
    ::operator delete(room);
  } else {
    ::operator delete (room, std::align_val_t{hugePage});
  }
}

}  // namespace atb::battle
