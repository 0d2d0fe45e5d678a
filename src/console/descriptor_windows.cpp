#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "console/block.hpp"
#include "console/descriptor.hpp"
#include "console/process.hpp"
#include "console/utf8.hpp"

namespace atb::console {

namespace {

// Descriptors 0 to 2 are the process's standard handles; files opened here get 3 and up,
// indexes into this table. The C runtime's descriptors are not used at all: its text mode
// would turn every line end into CR LF.
std::vector<HANDLE>& openedFiles() {
  static std::vector<HANDLE> handles;
  return handles;
}

HANDLE handleOf(int descriptor) {
  switch (descriptor) {
    case standardInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case standardOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case standardError:
      return GetStdHandle(STD_ERROR_HANDLE);
    default:
      break;
  }
  const std::vector<HANDLE>& files = openedFiles();
  const auto index = static_cast<std::size_t>(descriptor - (standardError + 1));
  return descriptor > standardError && index < files.size() ? files[index] : INVALID_HANDLE_VALUE;
}

int descriptorFor(HANDLE handle) {
  std::vector<HANDLE>& files = openedFiles();
  std::size_t index = 0;
  while (index < files.size() && files[index] != INVALID_HANDLE_VALUE) {
    ++index;
  }
  if (index == files.size()) {
    files.push_back(handle);
  } else {
    files[index] = handle;
  }
  return static_cast<int>(index) + standardError + 1;
}

// The errno that says what a Windows error says, so that callers and messages are the same on
// every system. It is also left in errno, as the POSIX calls leave theirs.
int errnoFrom(DWORD error) {
  int code = EIO;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      code = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      code = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      code = EEXIST;
      break;
    case ERROR_LOCK_VIOLATION:
      code = EWOULDBLOCK;
      break;
    case ERROR_INVALID_HANDLE:
      code = EBADF;
      break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      code = EPIPE;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      code = ENOSPC;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      code = ENOMEM;
      break;
    case ERROR_DIRECTORY:
      code = ENOTDIR;
      break;
    case ERROR_NO_UNICODE_TRANSLATION:
      code = EILSEQ;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      code = ENAMETOOLONG;
      break;
    default:
      break;
  }
  errno = code;
  return code;
}

int lastError() { return errnoFrom(GetLastError()); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// A path as Windows takes it: the tracker's text, paths included, is UTF-8.
bool widen(std::string_view text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) {
    return true;
  }
  if (text.size() > INT_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  const auto size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) {
    errno = EILSEQ;
    return false;
  }
  wide.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return true;
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return std::nullopt;
  }
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    lastError();
    return std::nullopt;
  }
  FileIdentity identity;
  if (type == FILE_TYPE_CHAR) {  // a console, NUL, a serial port
    identity.special = true;
    return identity;
  }
  if (type == FILE_TYPE_PIPE) {
    // A pipe has no file ID, and two handles to one pipe cannot be told from two pipes: every
    // pipe counts as the same, so that a log both streams share keeps its lines in order (at
    // the cost of a flush per status line where they do not share one).
    return identity;
  }
  FILE_ID_INFO id{};
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    std::array<std::uint64_t, 2> halves{};
    static_assert(sizeof halves == sizeof id.FileId);
    std::memcpy(halves.data(), &id.FileId, sizeof halves);
    identity.device = id.VolumeSerialNumber;
    identity.inode = halves[0];
    identity.inodeHigh = halves[1];
  } else if (GetFileInformationByHandle(handle, &information) != 0) {
    identity.device = information.dwVolumeSerialNumber;
    identity.inode = (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow;
  } else {
    lastError();
    return std::nullopt;
  }
  if (GetFileInformationByHandle(handle, &information) != 0) {
    identity.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  identity.regular = type == FILE_TYPE_DISK && !identity.directory;
  return identity;
}

HANDLE openPath(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  std::wstring wide;
  if (!widen(path, wide)) {
    SetLastError(errno == EILSEQ ? ERROR_NO_UNICODE_TRANSLATION : ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  // Not inherited by anything the tracker might start; open to others' reading, writing and
  // renaming, as a POSIX file is.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  return CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &attributes, disposition, flags, nullptr);
}

int openJournal(const std::string& path, DWORD disposition, int& descriptor) {
  const HANDLE handle =
      openPath(path, GENERIC_READ | GENERIC_WRITE, disposition, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    descriptor = -1;
    const DWORD error = GetLastError();
    // Windows refuses to open a folder as a file for want of access; say what it is.
    std::wstring wide;
    if (error == ERROR_ACCESS_DENIED && widen(path, wide)) {
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return EISDIR;
      }
    }
    return errnoFrom(error);
  }
  descriptor = descriptorFor(handle);
  return 0;
}

// What the console handed over but did not fit in the caller's room, in UTF-8, and a first
// half of a surrogate pair waiting for its second.
struct ConsoleInput {
  std::string pending;
  wchar_t highSurrogate = 0;
};

int readConsole(HANDLE handle, char* bytes, std::size_t size, std::size_t& got) {
  static ConsoleInput input;
  while (input.pending.empty()) {
    std::array<wchar_t, 4096> wide{};
    std::size_t start = 0;
    if (input.highSurrogate != 0) {
      wide[0] = std::exchange(input.highSurrogate, 0);
      start = 1;
    }
    DWORD read = 0;
    SetLastError(NO_ERROR);
    const BOOL done = ReadConsoleW(handle, wide.data() + start,
                                   static_cast<DWORD>(wide.size() - start), &read, nullptr);
    if ((done == 0 || read == 0) && GetLastError() == ERROR_OPERATION_ABORTED) {
      if (stopSignal() != StopSignal::none) {
        return EINTR;
      }
      continue;  // Ctrl-C before its handler ran (it cancels the next read), or ignored
    }
    if (done == 0) {
      return lastError();
    }
    // Nothing, or Ctrl-Z at the start of a line: the console's end of input.
    if (read == 0 || (start == 0 && wide[0] == L'\x1a')) {
      got = 0;
      return 0;
    }
    std::size_t length = start + read;
    if (IS_HIGH_SURROGATE(wide[length - 1])) {
      input.highSurrogate = wide[--length];
    }
    const auto count = static_cast<int>(length);
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
    input.pending.resize(static_cast<std::size_t>(needed));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, input.pending.data(), needed, nullptr,
                        nullptr);
  }
  got = std::min(size, input.pending.size());
  std::memcpy(bytes, input.pending.data(), got);
  input.pending.erase(0, got);
  return 0;
}

// The console shows UTF-16; UTF-8 written to it as bytes would be read in its code page. A
// character split between two writes is kept back until its end comes.
int writeConsole(HANDLE handle, int descriptor, const char* text, std::size_t size) {
  static std::array<std::string, 3> unfinished;
  std::string& held = unfinished[static_cast<std::size_t>(descriptor)];
  std::string whole = held + std::string(text, size);
  held = whole.substr(whole.size() - unfinishedTail(whole));
  whole.resize(whole.size() - held.size());
  std::wstring wide;
  for (std::size_t done = 0; done < whole.size();) {
    std::size_t piece = std::min<std::size_t>(whole.size() - done, 1U << 20U);
    if (piece < whole.size() - done) {  // never half a character at a piece's end
      piece -= unfinishedTail(std::string_view(whole).substr(done, piece));
    }
    const auto count = static_cast<int>(piece);
    const int length = MultiByteToWideChar(CP_UTF8, 0, whole.data() + done, count, nullptr, 0);
    wide.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, whole.data() + done, count, wide.data(), length);
    for (std::size_t shown = 0; shown < wide.size();) {
      DWORD put = 0;
      if (WriteConsoleW(handle, wide.data() + shown, static_cast<DWORD>(wide.size() - shown), &put,
                        nullptr) == 0) {
        return lastError();
      }
      shown += put;
    }
    done += piece;
  }
  return 0;
}

}  // namespace

std::optional<FileIdentity> identityOf(int descriptor) {
  return identityOfHandle(handleOf(descriptor));
}

std::optional<FileIdentity> identityAt(const std::string& path) {
  // Backup semantics open folders too; no access asked, so nothing is refused for want of it.
  const HANDLE handle = openPath(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    lastError();
    return std::nullopt;
  }
  std::optional<FileIdentity> identity = identityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

bool isTerminal(int descriptor) { return isConsole(handleOf(descriptor)); }

int terminalColumns(int descriptor, std::size_t& columns) {
  columns = 0;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(handleOf(descriptor), &screen) == 0) {
    return lastError();
  }
  // The window, not the buffer: a buffer wider than the window scrolls sideways.
  const int shown = screen.srWindow.Right - screen.srWindow.Left + 1;
  columns = shown > 0 ? static_cast<std::size_t>(shown) : 0;
  return 0;
}

bool readsWithoutWaiting(int descriptor) {
  const HANDLE handle = handleOf(descriptor);
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return true;
    case FILE_TYPE_PIPE: {
      // A pipe whose writer has gone fails the peek: the read ends the input at once.
      DWORD ready = 0;
      return PeekNamedPipe(handle, nullptr, 0, nullptr, &ready, nullptr) == 0 || ready > 0;
    }
    default:
      // A console: typed keys are not yet a line, so the program may wait.
      return false;
  }
}

int readSome(int descriptor, char* bytes, std::size_t size, std::size_t& got) {
  got = 0;
  if (const int stop = waitToRead(descriptor); stop != 0) {
    return stop;
  }
  const HANDLE handle = handleOf(descriptor);
  if (isConsole(handle)) {
    return readConsole(handle, bytes, size, got);
  }
  DWORD read = 0;
  if (ReadFile(handle, bytes, static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30U)), &read,
               nullptr) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_OPERATION_ABORTED && stopSignal() != StopSignal::none) {
      return EINTR;
    }
    // The writing end of a pipe closed: the end of input, as on POSIX.
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : errnoFrom(error);
  }
  got = read;
  return 0;
}

int writeAll(int descriptor, const char* text, std::size_t size) {
  const HANDLE handle = handleOf(descriptor);
  if (descriptor <= standardError && isConsole(handle)) {
    return writeConsole(handle, descriptor, text, size);
  }
  // A journal is appended to: its end, wherever that is now.
  OVERLAPPED atEnd{};
  atEnd.Offset = MAXDWORD;
  atEnd.OffsetHigh = MAXDWORD;
  while (size > 0) {
    DWORD put = 0;
    if (WriteFile(handle, text, static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30U)), &put,
                  descriptor > standardError ? &atEnd : nullptr) == 0) {
      return lastError();
    }
    if (put == 0) {  // nothing taken and no reason given: trying again would never end
      return EIO;
    }
    text += put;
    size -= put;
  }
  return 0;
}

int writeAllToPipe(int descriptor, const char* text, std::size_t size) {
  // No signal here: a pipe whose reader left fails the write.
  return writeAll(descriptor, text, size);
}

int writeSome(int descriptor, const char* text, std::size_t size, std::size_t& written,
              int /*waitMilliseconds*/) {
  // Nothing opened here is non-blocking: a pipe is written as a file is, whole.
  const int error = writeAll(descriptor, text, size);
  written = error == 0 ? size : 0;
  return error;
}

int openToAdd(const std::string& path, int& descriptor, bool& nonBlocking) {
  nonBlocking = false;
  // Read too where that is allowed: a file's last byte says whether a line was left unfinished.
  HANDLE handle = openPath(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    handle = openPath(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    descriptor = -1;
    return lastError();
  }
  descriptor = descriptorFor(handle);
  return 0;
}

int openExisting(const std::string& path, int& descriptor) {
  return openJournal(path, OPEN_EXISTING, descriptor);
}

int createExclusively(const std::string& path, int& descriptor) {
  return openJournal(path, CREATE_NEW, descriptor);
}

int readAt(int descriptor, std::uint64_t offset, char* bytes, std::size_t size, std::size_t& got) {
  got = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & MAXDWORD);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  DWORD read = 0;
  if (ReadFile(handleOf(descriptor), bytes,
               static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)), &read, &at) == 0) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : lastError();
  }
  got = read;
  return 0;
}

int sizeOf(int descriptor, std::uint64_t& size) {
  LARGE_INTEGER bytes{};
  if (GetFileSizeEx(handleOf(descriptor), &bytes) == 0) {
    return lastError();
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return 0;
}

int lockExclusively(int descriptor) {
  // One byte far past any end a journal reaches (just below 2^63: Windows takes offsets as
  // signed). A lock on Windows keeps others from reading and writing what it covers; this one
  // only keeps a second tracker out, as flock does on POSIX, and leaves the journal readable
  // while the battle runs.
  OVERLAPPED at{};
  at.Offset = MAXDWORD - 1;
  at.OffsetHigh = MAXDWORD >> 1U;
  return LockFileEx(handleOf(descriptor), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                    0, &at) != 0
             ? 0
             : lastError();
}

int syncData(int descriptor) {
  return FlushFileBuffers(handleOf(descriptor)) != 0 ? 0 : lastError();
}

int truncateTo(int descriptor, std::size_t size) {
  const HANDLE handle = handleOf(descriptor);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle) != 0
             ? 0
             : lastError();
}

int syncFolderOf(const std::string& /*path*/) {
  // NTFS and ReFS log every change of a folder's names themselves, and Windows offers no sync
  // of a folder's entries to a program.
  return 0;
}

int renameOver(const std::string& from, const std::string& to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!widen(from, wideFrom) || !widen(to, wideTo)) {
    return errno;
  }
  // A browser showing the page may hold it open without sharing its deletion: the replace
  // fails then, and the caller tries again at its next write.
  return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0
             ? 0
             : lastError();
}

int renameOverHeld(const std::string& from, const std::string& to, int& held) {
  // A file that any handle has open is not replaced, however it shares its deletion.
  closeDescriptor(held);
  held = -1;
  return renameOver(from, to);
}

void removeFile(const std::string& path) {
  std::wstring wide;
  if (widen(path, wide)) {
    DeleteFileW(wide.c_str());
  }
}

bool sameEntryName(std::string_view one, std::string_view other) {
  // Windows finds a file by its name in either case.
  std::wstring first;
  std::wstring second;
  if (!widen(one, first) || !widen(other, second)) {
    return one == other;
  }
  return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

std::uint64_t processId() { return GetCurrentProcessId(); }

void closeDescriptor(int descriptor) {
  if (descriptor > standardError) {
    const HANDLE handle = handleOf(descriptor);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      openedFiles()[static_cast<std::size_t>(descriptor - (standardError + 1))] =
          INVALID_HANDLE_VALUE;
    }
  }
}

}  // namespace atb::console
