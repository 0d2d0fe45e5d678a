#pragma once

#include <cstddef>

namespace atb::console {

// How much is read or written at a time: input, output, replayed journals, journal files.
inline constexpr std::size_t blockSize = std::size_t{1} << 16;

}  // namespace atb::console
