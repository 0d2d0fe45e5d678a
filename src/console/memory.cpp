#include "console/memory.hpp"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace atb::console {

void prepareForWriting(void* start, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::size_t page = 4096;
  char* const begin = static_cast<char*>(start);
  // From the first page boundary in the range, whole pages only.
  const std::size_t skip = (page - reinterpret_cast<std::uintptr_t>(begin) % page) % page;
  if (size <= skip) {
    return;
  }
  const std::size_t length = (size - skip) / page * page;
  // A few pages are not worth a call.
  if (length >= 16 * page) {
    static_cast<void>(::madvise(begin + skip, length, MADV_POPULATE_WRITE));
  }
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

void preferHugePages(void* start, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  static_cast<void>(::madvise(start, size, MADV_HUGEPAGE));
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

}  // namespace atb::console
