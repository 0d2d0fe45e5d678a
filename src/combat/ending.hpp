#pragma once

namespace atb::combat {

// How a battle left off: concluded, stopped by its input or output, stopped by a signal
// (SIGINT, SIGHUP, SIGTERM or a Windows console's event, console/process), or out of memory.
enum class Ending { concluded, stopped, signalled, outOfMemory };

// The program's exit statuses. One more is the system's: a battle stopped by a signal ends by
// that signal once it has said so (console/process), 130 for SIGINT in a shell.
inline constexpr int battleConcluded = 0;
// The input ended, or a read error, a write error or exhausted memory stopped the battle (each
// named on standard error), or the battle concluded but a diagnostic could not be written.
inline constexpr int battleNotConcluded = 1;
inline constexpr int badCommandLine = 2;
// --help and --version did what was asked; 1 when their text could not be written whole.
inline constexpr int optionAnswered = 0;
inline constexpr int optionNotWritten = 1;

}  // namespace atb::combat
