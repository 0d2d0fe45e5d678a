// Drives the real program the way a person or an expect-style script does: each answer is given
// only once its question is on screen. A prompt held back in a buffer makes the driver wait in
// vain, and the test fails instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "in_memory.hpp"

namespace {

struct Exchange {
  std::string_view question;  // how the output ends once the program waits
  std::string_view answer;
};

// Two units, one action each, the battle declared over at the first turn end; the last unit
// is asked again before the pass completes.
const std::vector<Exchange> battle = {
    {"How many units on field? \n", "2\n"},
    {"Slot: 0 -------  Unit Name: ", "Vex\n"},
    {"ATB Value: \n\n", "98\n"},
    {"Slot: 1 -------  Unit Name: ", "Kol\n"},
    {"ATB Value: \n\n", "99\n"},
    {"Is Kol taking action? Yes or No? \n\n", "Yes\n"},
    {"Is Vex taking action? Yes or No? \n\n", "Yes\n"},
    {"Is battle over? Yes or No?\n\n", "Yes\n"},
    {"Is Kol taking action? Yes or No? \n\n", "Yes\n"},
};

class Program {
 public:
  // Starts the tracker with standard input on `in` and standard output on `out`.
  Program(int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(ATB_TRACKER), nullptr};
    spawned_ = posix_spawn(&pid_, ATB_TRACKER, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }

  [[nodiscard]] bool spawned() const { return spawned_; }

  [[nodiscard]] int wait() const {
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  bool spawned_ = false;
};

// Reads from `fd` until what was read ends with `wanted`, the output ends, or 10 s pass.
bool readUntil(int fd, std::string& seen, std::string_view wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::string_view(seen).ends_with(wanted)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char bytes[4096];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got <= 0) {  // a terminal whose program has exited reads as an error
      return wanted.empty();
    }
    seen.append(bytes, static_cast<std::size_t>(got));
  }
  return true;
}

// Plays the battle through `fromProgram`/`toProgram` and checks that every question showed
// before its answer was given, and that the whole output is what the in-memory run prints.
void playBattle(int fromProgram, int toProgram, Program& program) {
  std::string seen;
  std::string typed;
  for (const Exchange& exchange : battle) {
    ASSERT_TRUE(readUntil(fromProgram, seen, exchange.question))
        << "still waiting for: " << exchange.question << "\nafter: " << seen;
    ASSERT_EQ(write(toProgram, exchange.answer.data(), exchange.answer.size()),
              static_cast<ssize_t>(exchange.answer.size()));
    typed += exchange.answer;
  }
  EXPECT_TRUE(readUntil(fromProgram, seen, "Battle has concluded.\n\n")) << seen;
  close(toProgram);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(seen, atb::testing::runInMemory(typed).out);
}

TEST(PromptVisibilityTest, OnATerminalEachPromptShowsBeforeTheAnswer) {
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(grantpt(controller), 0);
  ASSERT_EQ(unlockpt(controller), 0);
  const int terminal = open(ptsname(controller), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // No echo and no line editing: the controller sees exactly what the program writes.
  termios raw{};
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);

  Program program(terminal, terminal);
  ASSERT_TRUE(program.spawned());
  close(terminal);
  playBattle(controller, controller, program);
  close(controller);
}

TEST(PromptVisibilityTest, OnPipesEachPromptShowsBeforeTheAnswer) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  Program program(input[0], output[1]);
  ASSERT_TRUE(program.spawned());
  close(input[0]);
  close(output[1]);
  playBattle(output[0], input[1], program);
  close(output[0]);
}

}  // namespace
