#pragma once

#include <string_view>

namespace atb::console {

// Answers match exactly, case included: "yes", "YES" and "Y" are neither word.
[[nodiscard]] inline bool isYes(std::string_view answer) { return answer == "Yes"; }
[[nodiscard]] inline bool isNo(std::string_view answer) { return answer == "No"; }

}  // namespace atb::console
