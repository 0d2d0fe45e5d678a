#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/dialogue.hpp"

namespace atb::combat {

// Answers match exactly, case included: "yes", "YES" and "Y" are neither word.
[[nodiscard]] inline bool isYes(std::string_view answer) { return answer == "Yes"; }
[[nodiscard]] inline bool isNo(std::string_view answer) { return answer == "No"; }

// The answer to a Yes-or-No question. A word that is neither is returned all the same, for the
// question to treat as it says, and a hint on the error stream names it. Only whether the word
// is exactly Yes or No matters, so of a long word only its first bytes are kept: still neither.
[[nodiscard]] std::optional<std::string> readAnswer(console::Dialogue& dialogue);

}  // namespace atb::combat
