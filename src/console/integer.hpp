#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace atb::console {

// Parses an optional + or - sign followed by one or more decimal digits, the whole text and
// nothing else. Empty when the text is not of that form or the number does not fit in 32 bits.
[[nodiscard]] std::optional<std::int32_t> parseInteger(std::string_view text);

}  // namespace atb::console
