// The real program writing its events to a FIFO whose reader leaves mid-battle: the battle goes
// on to its end, the lost reader is said once, and the exit status is the battle's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/escape.hpp"

namespace {

using namespace std::chrono_literals;

std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void send(int to, const std::string& text) {
  ASSERT_EQ(write(to, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(EventsProcessTest, AReaderThatLeavesCostsTheBattleNothing) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("atb-events-fifo-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path fifo = folder / "events";
  const std::filesystem::path errors = folder / "err";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened first without waiting, so that the tracker's open finds a reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    close(input[0]);
    close(input[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    execl(ATB_TRACKER, ATB_TRACKER, "--events", fifo.c_str(), nullptr);
    _exit(127);
  }
  close(input[0]);
  signal(SIGPIPE, SIG_IGN);  // the test's own writes to a tracker that died fail instead

  // One unit is entered; its question waits, and the events so far reach the reader.
  send(input[1], "1\nA\n99\n");
  std::string read;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (read.find(R"("question":"takingAction")") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the events stayed at: " << read;
    pollfd ready{reader, POLLIN, 0};
    ASSERT_GE(poll(&ready, 1, 1000), 0);
    char bytes[4096];
    const ssize_t got = ::read(reader, bytes, sizeof bytes);
    if (got > 0) {
      read.append(bytes, static_cast<std::size_t>(got));
    }
  }
  EXPECT_TRUE(read.starts_with(R"({"seq":1,"type":"format","version":1})"
                               "\n"))
      << read;

  // The reader leaves; the battle goes on to its end.
  close(reader);
  send(input[1], "Yes\nYes\n");
  close(input[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(errors), "atb-tracker: events " + atb::console::quoteWord(fifo.string()) +
                               ": cannot write: " + std::strerror(EPIPE) +
                               "; no more events are written\n");
  std::filesystem::remove_all(folder);
}

}  // namespace
