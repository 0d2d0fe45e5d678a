#pragma once

#include <cstddef>

namespace atb::console {

// Asks the system to make the whole pages within [start, start + size) ready to be written in
// one call, where it offers that (Linux), instead of taking a page fault for each page as
// writes reach it. Advice only: where it is refused or not offered, nothing changes.
void prepareForWriting(void* start, std::size_t size);

// Asks the system to back [start, start + size), aligned to whole huge pages, with huge pages
// where it offers them (Linux): a large array touched page by page then takes a fault per huge
// page, not per small one. Advice only: where it is refused or not offered, nothing changes.
void preferHugePages(void* start, std::size_t size);

}  // namespace atb::console
