#include <windows.h>

#include "console/process.hpp"
// CommandLineToArgvW
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <utility>

namespace atb::console {

namespace {

// The first stop caught (a StopSignal), and the thread whose read it must end. Console events
// come on a thread of their own.
std::atomic<int> caught{0};
HANDLE mainThread = nullptr;

// The status a shell shows for a process that the matching POSIX signal ended: 128 + its
// number (SIGINT 2, SIGHUP 1, SIGTERM 15).
UINT statusFor(int stop) {
  switch (static_cast<StopSignal>(stop)) {
    case StopSignal::interrupted:
      return 130;
    case StopSignal::hungUp:
      return 129;
    case StopSignal::terminated:
      return 143;
    case StopSignal::none:
      break;
  }
  return 1;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  StopSignal stop = StopSignal::none;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stop = StopSignal::interrupted;
      break;
    case CTRL_CLOSE_EVENT:
      stop = StopSignal::hungUp;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stop = StopSignal::terminated;
      break;
    default:
      return FALSE;
  }
  int none = 0;
  if (!caught.compare_exchange_strong(none, static_cast<int>(stop))) {
    // A second one ends the tracker at once, as on POSIX.
    TerminateProcess(GetCurrentProcess(), statusFor(none));
    return TRUE;
  }
  // The read that waits for the user returns, and the main thread stops the battle.
  if (mainThread != nullptr) {
    CancelSynchronousIo(mainThread);
  }
  if (stop != StopSignal::interrupted) {
    // Windows ends the process once this returns (or after a few seconds): the main thread
    // ends it first, once everything is written.
    Sleep(INFINITE);
  }
  return TRUE;
}

std::string narrow(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return "";
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
}

}  // namespace

std::vector<std::string> argumentsOf(std::span<const char* const> /*argv*/) {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    arguments.push_back(narrow(wide.get()[i]));
  }
  return arguments;
}

void stopOnSignals() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignal stopSignal() { return static_cast<StopSignal>(caught.load()); }

int waitToRead(int /*descriptor*/) {
  // The handler cancels the read itself; one begun just after the cancel waits on until the
  // next input or a second Ctrl-C.
  return caught.load() != 0 ? EINTR : 0;
}

void endAsSignalled() {
  if (const int stop = caught.load(); stop != 0) {
    ExitProcess(statusFor(stop));
  }
}

void failWritesPastFileSizeLimit() {}

std::thread startThreadWithoutSignals(std::function<void()> work) {
  // Windows calls the console's handler in a thread of its own.
  return std::thread(std::move(work));
}

}  // namespace atb::console
