#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace atb::testing {

// A log that holds both the dialogue and the status lines (standard error sent to standard
// output), taken apart: the dialogue alone, how many status lines there were, and which of them
// (counted from 1) do not follow a readings report, where each belongs.
struct StatusLog {
  std::string dialogue;
  std::size_t statusLines = 0;
  std::vector<std::size_t> misplaced;
};

inline StatusLog splitStatusLog(std::string_view log) {
  constexpr std::string_view reportEnd =
      " ********************   --------------   ********************  \n\n";
  StatusLog split;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = std::min(log.find('\n', at), log.size() - 1) + 1;
    const std::string_view line = log.substr(at, end - at);
    if (line.starts_with("atb-tracker: ")) {
      ++split.statusLines;
      // The line that says when a declared end takes effect follows the turn end instead.
      if (!std::string_view(split.dialogue).ends_with(reportEnd) &&
          !line.starts_with("atb-tracker: the battle ends once")) {
        split.misplaced.push_back(split.statusLines);
      }
    } else {
      split.dialogue += line;
    }
    at = end;
  }
  return split;
}

}  // namespace atb::testing
