#include "console/memory.hpp"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace atb::console {

void prepareForWriting(void* start, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t page = 4096;
  const auto at = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t from = (at + page - 1) & ~(page - 1);
  const std::uintptr_t to = (at + size) & ~(page - 1);
  // A few pages are not worth a call.
  if (to >= from + 16 * page) {
    static_cast<void>(::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE));
  }
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

}  // namespace atb::console
