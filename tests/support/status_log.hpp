#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace atb::testing {

// A log that holds both the dialogue and the status lines (standard error sent to standard
// output), taken apart: the dialogue alone, how many status lines there were, and which of them
// (counted from 1) do not follow a readings report, where each belongs (the first follows the
// first turn's header instead).
struct StatusLog {
  std::string dialogue;
  std::size_t statusLines = 0;
  std::vector<std::size_t> misplaced;
};

inline StatusLog splitStatusLog(std::string_view log) {
  constexpr std::string_view reportEnd =
      " ********************   --------------   ********************  \n\n";
  constexpr std::string_view setupEnd =
      "Units and ATB values entered. Beginning Combat.\n\nTurn Number: 1 Commence Action. \n\n";
  StatusLog split;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = std::min(log.find('\n', at), log.size() - 1) + 1;
    const std::string_view line = log.substr(at, end - at);
    if (line.starts_with("atb-tracker: ")) {
      ++split.statusLines;
      // The line that says when a declared end takes effect follows the turn end instead.
      const std::string_view before = split.dialogue;
      const bool opening = split.statusLines == 1 && before.ends_with(setupEnd);
      if (!opening && !before.ends_with(reportEnd) &&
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
