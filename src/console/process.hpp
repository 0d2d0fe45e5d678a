#pragma once

#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace atb::console {

// What the system hands the process at its start, the same on every system: process_posix.cpp
// and process_windows.cpp, one of them built by CMake.

// The program's arguments, without its name, in UTF-8 (Windows hands them over in its ANSI code
// page, where a name like Zoë may not survive).
[[nodiscard]] std::vector<std::string> argumentsOf(std::span<const char* const> argv);

// What asked the tracker from outside to stop: SIGINT (Ctrl-C), SIGHUP (its terminal closed) or
// SIGTERM; on Windows, Ctrl-C or Ctrl-Break, a closed console, a logoff or a shutdown.
enum class StopSignal { none, interrupted, hungUp, terminated };

// From now on those signals stop the tracker as the end of its input would, so that it can say
// why, keep its journal whole and tell its followers: the read that waits returns EINTR (see
// waitToRead). A second of the same signal ends it at once, for a tracker stuck in a write. A
// signal the parent ignored (nohup, a background job) stays ignored.
void stopOnSignals();
// The first such signal caught, if any.
[[nodiscard]] StopSignal stopSignal();
// Before each read of `descriptor`: waits until it can be read without waiting, or until a
// stop signal comes. EINTR once one has come; EIO for a terminal that hung up meanwhile, as a
// read it cut short would get; else 0 (a failure of the wait itself is left for the read).
[[nodiscard]] int waitToRead(int descriptor);
// Once everything is written and the tracker stopped for a signal: ends the process as that
// signal ends it by default, so that its parent sees it (a shell shows 128 + the signal's
// number, 130 for SIGINT). On Windows, exits with those numbers. Returns when no stop signal
// came.
void endAsSignalled();

// A thread of the program's own (a server's) that the stop signals never reach, nor any thread
// it starts: they go to the battle's, which stops for them.
[[nodiscard]] std::thread startThreadWithoutSignals(std::function<void()> work);

// A write past the file-size limit (ulimit -f) fails with EFBIG and is named like any other
// write error, rather than SIGXFSZ ending the tracker without a word. Nothing to do on Windows,
// which has no such limit.
void failWritesPastFileSizeLimit();

}  // namespace atb::console
