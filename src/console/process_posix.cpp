#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "console/process.hpp"

namespace atb::console {

namespace {

constexpr int stopSignals[] = {SIGINT, SIGHUP, SIGTERM};

// Set by the handler, so only what a handler may touch: the first stop signal caught, and a
// pipe it writes a byte to, so that a wait that began just before the signal ends too.
volatile sig_atomic_t caught = 0;
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void onStopSignal(int number) {
  const int saved = errno;
  if (caught == 0) {
    caught = number;
  }
  const char byte = 0;
  // A full pipe already holds a wake-up: a byte that does not fit is not needed.
  [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
  errno = saved;
}

// A descriptor above the standard streams' numbers: one of them may be closed, and a read of
// standard input must never read the pipe.
int aboveStandardStreams(int descriptor) {
  if (descriptor < 0 || descriptor > STDERR_FILENO) {
    return descriptor;
  }
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(descriptor);
  return moved;
}

}  // namespace

std::vector<std::string> argumentsOf(std::span<const char* const> argv) {
  // Bytes as the shell passed them; the tracker takes them as UTF-8.
  return argv.empty() ? std::vector<std::string>()
                      : std::vector<std::string>(argv.begin() + 1, argv.end());
}

void stopOnSignals() {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = aboveStandardStreams(ends[0]);
    wakeWrite = aboveStandardStreams(ends[1]);
  }
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  // No SA_RESTART: a read that waits returns EINTR. Reset once caught: the next one ends the
  // tracker at once.
  stop.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&stop.sa_mask);
  for (const int number : stopSignals) {
    sigaddset(&stop.sa_mask, number);
  }
  for (const int number : stopSignals) {
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
      sigaction(number, &stop, nullptr);
    }
  }
}

StopSignal stopSignal() {
  switch (caught) {
    case SIGINT:
      return StopSignal::interrupted;
    case SIGHUP:
      return StopSignal::hungUp;
    case SIGTERM:
      return StopSignal::terminated;
    default:
      return StopSignal::none;
  }
}

int waitToRead(int descriptor) {
  if (caught != 0) {
    return EINTR;
  }
  if (wakeRead < 0) {
    return 0;
  }
  // A file is always ready; poll costs one call per block read.
  pollfd ready[] = {{descriptor, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  while (poll(ready, 2, -1) < 0 && errno == EINTR && caught == 0) {
  }
  if (caught != 0) {
    return EINTR;
  }
  // A terminal that hung up while waited on: the read it cut short would fail with EIO, where
  // one begun now would only end. No pipe's reading end is ever in error.
  constexpr short hungUp = POLLERR | POLLHUP;
  return (ready[0].revents & hungUp) == hungUp ? EIO : 0;
}

void endAsSignalled() {
  const int number = caught;
  if (number == 0) {
    return;
  }
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
}

void failWritesPastFileSizeLimit() {
  // With the signal ignored, the write itself fails with EFBIG.
  signal(SIGXFSZ, SIG_IGN);
}

std::thread startThreadWithoutSignals(std::function<void()> work) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread started(std::move(work));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace atb::console
