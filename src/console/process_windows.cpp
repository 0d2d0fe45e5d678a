#include <windows.h>

#include "console/process.hpp"
// CommandLineToArgvW
#include <shellapi.h>

#include <memory>

namespace atb::console {

namespace {

// The status a shell shows for a process that SIGINT ended: 128 + 2.
constexpr UINT interruptedStatus = 130;

BOOL WINAPI endProcess(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  // At once, as a signal ends a POSIX process: the journal holds every word taken before the
  // tracker waited, and nothing half done runs on in another thread.
  TerminateProcess(GetCurrentProcess(), interruptedStatus);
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

void endOnInterrupt() { SetConsoleCtrlHandler(endProcess, TRUE); }

void failWritesPastFileSizeLimit() {}

}  // namespace atb::console
