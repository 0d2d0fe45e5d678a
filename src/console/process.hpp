#pragma once

#include <span>
#include <string>
#include <vector>

namespace atb::console {

// What the system hands the process at its start, the same on every system: process_posix.cpp
// and process_windows.cpp, one of them built by CMake.

// The program's arguments, without its name, in UTF-8 (Windows hands them over in its ANSI code
// page, where a name like Zoë may not survive).
[[nodiscard]] std::vector<std::string> argumentsOf(std::span<const char* const> argv);

// Ctrl-C ends the tracker as SIGINT ends it on POSIX: at once, with status 130, and with what
// the journal holds kept. On Windows, Ctrl-Break does the same.
void endOnInterrupt();

// A write past the file-size limit (ulimit -f) fails with EFBIG and is named like any other
// write error, rather than SIGXFSZ ending the tracker without a word. Nothing to do on Windows,
// which has no such limit.
void failWritesPastFileSizeLimit();

}  // namespace atb::console
