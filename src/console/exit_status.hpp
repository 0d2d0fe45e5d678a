#pragma once

namespace atb::console {

// The program's exit statuses, all of them.
inline constexpr int battleConcluded = 0;
inline constexpr int inputEndedEarly = 1;
inline constexpr int badCommandLine = 2;
// --help and --version did what was asked.
inline constexpr int optionAnswered = 0;

}  // namespace atb::console
