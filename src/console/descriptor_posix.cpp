#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "console/block.hpp"
#include "console/descriptor.hpp"
#include "console/process.hpp"

namespace atb::console {

namespace {

constexpr int appending = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY;

FileIdentity identityFrom(const struct stat& file) {
  return {.device = static_cast<std::uint64_t>(file.st_dev),
          .inode = static_cast<std::uint64_t>(file.st_ino),
          .regular = S_ISREG(file.st_mode),
          .directory = S_ISDIR(file.st_mode),
          .special = S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode)};
}

// After a call failed with `error`: 0 when it is worth trying again (it was interrupted, or
// the descriptor was not ready and now is), the error otherwise.
int retryAfter(int error, int descriptor, short events) {
  if (error == EINTR) {
    return 0;
  }
  if (error != EAGAIN && error != EWOULDBLOCK) {
    return error;
  }
  pollfd ready{descriptor, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  // A hang-up or an error shows at the read or write that follows, with its own errno.
  return 0;
}

// The descriptor, moved above the standard streams' numbers when it took one of them.
int aboveStandardStreams(int descriptor) {
  if (descriptor < 0 || descriptor > standardError) {
    return descriptor;
  }
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, standardError + 1);
  const int error = errno;
  close(descriptor);
  errno = error;
  return moved;
}

}  // namespace

std::optional<FileIdentity> identityOf(int descriptor) {
  struct stat file {};
  if (fstat(descriptor, &file) != 0) {
    return std::nullopt;
  }
  return identityFrom(file);
}

std::optional<FileIdentity> identityAt(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) {
    return std::nullopt;
  }
  return identityFrom(file);
}

bool isTerminal(int descriptor) { return isatty(descriptor) != 0; }

int terminalColumns(int descriptor, std::size_t& columns) {
  columns = 0;
  winsize size{};
  if (ioctl(descriptor, TIOCGWINSZ, &size) != 0) {
    return errno;
  }
  columns = size.ws_col;
  return 0;
}

bool readsWithoutWaiting(int descriptor) {
  struct stat file {};
  if (fstat(descriptor, &file) == 0 && S_ISREG(file.st_mode)) {
    return true;
  }
  pollfd ready{descriptor, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

int readSome(int descriptor, char* bytes, std::size_t size, std::size_t& got) {
  while (true) {
    // A stop signal ends the wait for input, or keeps it from beginning.
    if (const int stop = waitToRead(descriptor); stop != 0) {
      return stop;
    }
    const ssize_t read = ::read(descriptor, bytes, size);
    if (read >= 0) {
      got = static_cast<std::size_t>(read);
      return 0;
    }
    if (const int error = retryAfter(errno, descriptor, POLLIN); error != 0) {
      return error;
    }
  }
}

int writeAll(int descriptor, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(descriptor, text, size);
    if (put == 0) {  // nothing taken and no reason given: trying again would never end
      return EIO;
    }
    if (put > 0) {
      text += put;
      size -= static_cast<std::size_t>(put);
    } else if (const int error = retryAfter(errno, descriptor, POLLOUT); error != 0) {
      return error;
    }
  }
  return 0;
}

namespace {

// Runs `write` with SIGPIPE held back: one it raised is taken before it is let through again. One
// that was pending already is someone else's, and left alone.
template <typename Write>
int withPipeSignalHeld(Write write) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const int error = write();
  if (error == EPIPE && !pendingBefore) {
    const timespec now{};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

}  // namespace

int writeAllToPipe(int descriptor, const char* text, std::size_t size) {
  return withPipeSignalHeld([&] { return writeAll(descriptor, text, size); });
}

int writeSome(int descriptor, const char* text, std::size_t size, std::size_t& written,
              int waitMilliseconds) {
  written = 0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  constexpr int patience = 500;
  return withPipeSignalHeld([&] {
    while (written < size) {
      // Whole lines, as many as PIPE_BUF bytes hold, which a pipe takes whole or not at all: a
      // reader never has half a line of them. A longer line alone, as much as is taken.
      const std::string_view rest(text + written, size - written);
      std::size_t piece = rest.size();
      if (piece > PIPE_BUF) {
        const std::size_t lastEnd = rest.substr(0, PIPE_BUF).rfind('\n');
        const std::size_t firstEnd = rest.find('\n');
        piece = lastEnd != std::string_view::npos    ? lastEnd + 1
                : firstEnd != std::string_view::npos ? firstEnd + 1
                                                     : rest.size();
      }
      const ssize_t put = write(descriptor, rest.data(), piece);
      if (put > 0) {
        written += static_cast<std::size_t>(put);
        continue;
      }
      if (put == 0) {  // nothing taken and no reason given: trying again would never end
        return EIO;
      }
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return errno;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        return 0;
      }
      pollfd room{descriptor, POLLOUT, 0};
      const int ready = poll(&room, 1, static_cast<int>(std::min<long long>(left, patience)));
      if (ready == 0) {
        return 0;  // nothing taken for half a second, or the time is up
      }
      if (ready < 0 && errno != EINTR) {
        return errno;
      }
    }
    return 0;
  });
}

int openToAdd(const std::string& path, int& descriptor, bool& nonBlocking) {
  nonBlocking = false;
  // Opened for writing alone and without waiting first: a FIFO with no reader is ENXIO at once.
  constexpr int adding = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // As openForAppending: made only where nothing is, never through a link to nowhere.
  descriptor = -1;
  for (int tries = 0; tries < 2 && descriptor < 0; ++tries) {
    descriptor = aboveStandardStreams(::open(path.c_str(), adding));
    if (descriptor >= 0) {
      break;
    }
    if (errno != ENOENT) {
      return errno;
    }
    descriptor = aboveStandardStreams(::open(path.c_str(), appending | O_CREAT | O_EXCL, 0644));
    if (descriptor >= 0) {
      return 0;  // a new file, read and written, that blocks as a file does
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  if (descriptor < 0) {
    return ENOENT;
  }
  struct stat file {};
  if (fstat(descriptor, &file) != 0) {
    const int error = errno;
    close(descriptor);
    return error;
  }
  if (S_ISFIFO(file.st_mode) || S_ISSOCK(file.st_mode)) {
    nonBlocking = true;
    return 0;
  }
  if (S_ISREG(file.st_mode)) {
    // Read too, where its permissions allow: its last byte says whether a line was left
    // unfinished. The same file, or the one opened for writing alone is kept.
    const int both = aboveStandardStreams(::open(path.c_str(), appending));
    if (both >= 0) {
      if (identityOf(both) == identityFrom(file)) {
        close(descriptor);
        descriptor = both;
        return 0;
      }
      close(both);
    }
  }
  // A file or a device is written as it waits, as every other output is.
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

int openExisting(const std::string& path, int& descriptor) {
  descriptor = aboveStandardStreams(::open(path.c_str(), appending));
  return descriptor >= 0 ? 0 : errno;
}

int createExclusively(const std::string& path, int& descriptor) {
  descriptor = aboveStandardStreams(::open(path.c_str(), appending | O_CREAT | O_EXCL, 0644));
  return descriptor >= 0 ? 0 : errno;
}

int readAt(int descriptor, std::uint64_t offset, char* bytes, std::size_t size, std::size_t& got) {
  got = 0;
  while (true) {
    const ssize_t read = pread(descriptor, bytes, size, static_cast<off_t>(offset));
    if (read >= 0) {
      got = static_cast<std::size_t>(read);
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

int sizeOf(int descriptor, std::uint64_t& size) {
  struct stat file {};
  if (fstat(descriptor, &file) != 0) {
    return errno;
  }
  size = static_cast<std::uint64_t>(file.st_size);
  return 0;
}

int lockExclusively(int descriptor) {
  return flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

int syncData(int descriptor) {
#if ATB_HAVE_FULLFSYNC
  if (fcntl(descriptor, F_FULLFSYNC) == 0) {
    return 0;
  }
  // Some file systems refuse it; fsync is the most they offer.
#endif
#if ATB_HAVE_FDATASYNC
  return fdatasync(descriptor) == 0 ? 0 : errno;
#else
  return fsync(descriptor) == 0 ? 0 : errno;
#endif
}

int truncateTo(int descriptor, std::size_t size) {
  return ftruncate(descriptor, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int syncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno;
  }
  const int error = fsync(descriptor) == 0 ? 0 : errno;
  close(descriptor);
  return error;
}

int renameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int renameOverHeld(const std::string& from, const std::string& to, int& held) {
  const int error = renameOver(from, to);
  if (error == 0) {
    closeDescriptor(held);
    held = -1;
  }
  return error;
}

void removeFile(const std::string& path) { unlink(path.c_str()); }

bool sameEntryName(std::string_view one, std::string_view other) {
  // The file systems this side is tested on tell letters' cases apart.
  return one == other;
}

std::uint64_t processId() { return static_cast<std::uint64_t>(getpid()); }

void closeDescriptor(int descriptor) {
  if (descriptor >= 0) {
    close(descriptor);
  }
}

}  // namespace atb::console
