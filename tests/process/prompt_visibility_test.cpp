// Drives the real program the way a person or an expect-style script does: each answer is given
// only once its question is on screen. A prompt held back in a buffer makes the driver wait in
// vain, and the test fails instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "in_memory.hpp"
#include "status_log.hpp"

namespace {

struct Exchange {
  std::string question;  // how the output ends once the program waits
  std::string answer;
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
  // Starts the tracker with standard input on `in` and standard output on `out`, and `args`;
  // standard error on `err`, or nowhere.
  Program(int in, int out, const std::vector<std::string>& args = {}, int err = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) {
      posix_spawn_file_actions_adddup2(&actions, err, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv = {const_cast<char*>(ATB_TRACKER)};
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    spawned_ = posix_spawn(&pid_, ATB_TRACKER, &actions, nullptr, argv.data(), environ) == 0;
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

// Gives each answer only once its question shows; `seen` collects the output.
void converse(int fromProgram, int toProgram, const std::vector<Exchange>& exchanges,
              std::string& seen) {
  for (const Exchange& exchange : exchanges) {
    ASSERT_TRUE(readUntil(fromProgram, seen, exchange.question))
        << "still waiting for: " << exchange.question << "\nafter: " << seen;
    ASSERT_EQ(write(toProgram, exchange.answer.data(), exchange.answer.size()),
              static_cast<ssize_t>(exchange.answer.size()));
  }
}

// The journal's whole text.
std::string journaled(const std::string& journal) {
  std::ifstream file(journal);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Plays the battle through `fromProgram`/`toProgram` and checks that every question showed
// before its answer was given, and that the whole output is what the in-memory run prints.
void playBattle(int fromProgram, int toProgram, Program& program) {
  std::string seen;
  std::string typed;
  ASSERT_NO_FATAL_FAILURE(converse(fromProgram, toProgram, battle, seen));
  for (const Exchange& exchange : battle) {
    typed += exchange.answer;
  }
  EXPECT_TRUE(readUntil(fromProgram, seen, "Battle has concluded.\n\n")) << seen;
  close(toProgram);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(seen, atb::testing::runInMemory(typed).out);
}

// A pseudo-terminal in raw mode, no echo and no line editing, so that the controller sees
// exactly what the program writes: {controller, terminal}, or -1s when there is none.
std::pair<int, int> rawTerminal() {
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
    return {-1, -1};
  }
  const int terminal = open(ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Only the program's standard input and output may hold the terminal: closing the controller
  // must hang it up.
  fcntl(controller, F_SETFD, FD_CLOEXEC);
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  return {controller, terminal};
}

TEST(PromptVisibilityTest, OnATerminalEachPromptShowsBeforeTheAnswer) {
  const auto [controller, terminal] = rawTerminal();
  ASSERT_GE(terminal, 0);
  Program program(terminal, terminal);
  ASSERT_TRUE(program.spawned());
  close(terminal);
  playBattle(controller, controller, program);
  close(controller);
}

// At the table: a typo taken back with :undo, the terminal closed halfway, and the battle
// resumed from its journal, each answer given only once its question shows.
TEST(PromptVisibilityTest, OnATerminalAJournaledBattleUndoesAndResumes) {
  const std::string journal =
      ::testing::TempDir() + "atb-terminal-" + std::to_string(getpid()) + ".atb";
  std::remove(journal.c_str());
  const std::vector<std::string> args = {"-j", journal};
  const std::vector<Exchange> before = {
      {"How many units on field? \n", "2\n"},
      {"Slot: 0 -------  Unit Name: ", "Vxe\n"},
      {"ATB Value: \n\n", ":undo\n"},
      {"Slot: 0 -------  Unit Name: ", "Vex\n"},  // asked again
      {"ATB Value: \n\n", "98\n"},
      {"Slot: 1 -------  Unit Name: ", "Kol\n"},
      {"ATB Value: \n\n", "99\n"},
      {"Is Kol taking action? Yes or No? \n\n", "Yes\n"},
      {"Is Vex taking action? Yes or No? \n\n", ""},  // the terminal closes here
  };
  const std::vector<Exchange> after = {
      {"Is Vex taking action? Yes or No? \n\n", "Yes\n"},  // shown again on resuming
      {"Is battle over? Yes or No?\n\n", "Yes\n"},
      {"Is Kol taking action? Yes or No? \n\n", "Yes\n"},
      {"Battle has concluded.\n\n", ""},
  };
  for (const std::vector<Exchange>* part : {&before, &after}) {
    const auto [controller, terminal] = rawTerminal();
    ASSERT_GE(terminal, 0);
    Program program(terminal, terminal, args);
    ASSERT_TRUE(program.spawned());
    close(terminal);
    std::string seen;
    ASSERT_NO_FATAL_FAILURE(converse(controller, controller, *part, seen));
    close(controller);  // hangs up: the first run stops there, its journal kept
    EXPECT_EQ(program.wait(), part == &before ? 1 : 0);
  }
  EXPECT_EQ(journaled(journal), "2\nVex\n98\nKol\n99\nYes\nYes\nYes\nYes\n");
  std::remove(journal.c_str());
}

// At the table, with standard error on the same terminal: :roster and :help answer at the
// waiting question, which is then shown again, and the battle goes on as if they were not typed.
TEST(PromptVisibilityTest, OnATerminalALookAtTheTableIsNoAnswer) {
  const std::string journal =
      ::testing::TempDir() + "atb-look-" + std::to_string(getpid()) + ".atb";
  std::remove(journal.c_str());
  const auto [controller, terminal] = rawTerminal();
  ASSERT_GE(terminal, 0);
  Program program(terminal, terminal, {"-j", journal}, terminal);
  ASSERT_TRUE(program.spawned());
  close(terminal);
  const std::string askName = "Slot: 1 -------  Unit Name: ";
  const std::vector<Exchange> exchanges = {
      {"How many units on field? \n", "2\n"},
      {"Slot: 0 -------  Unit Name: ", "Vex\n"},
      {"ATB Value: \n\n", "98\n"},
      {askName, ":roster\n"},
      {"atb-tracker: turn 1, actions 0 of 2, 1 unit; the question is about the unit being "
       "entered in slot 1:\n"
       "atb-tracker:   slot 0: Vex, countdown 2\n" +
           askName,
       ":help\n"},
      {"A unit's name cannot begin with \":\".\n" + askName, "Kol\n"},
      {"ATB Value: \n\n", "99\n"},
      {"Is Kol taking action? Yes or No? \n\n", "y\n"},
      {"Is Vex taking action? Yes or No? \n\n", "yes\n"},
      {"Is battle over? Yes or No?\n\n", "Y\n"},
      {"Is Kol taking action? Yes or No? \n\n", "Yes\n"},
      {"Battle has concluded.\n\n", ""},
  };
  std::string seen;
  ASSERT_NO_FATAL_FAILURE(converse(controller, controller, exchanges, seen));
  close(controller);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(journaled(journal), "2\nVex\n98\nKol\n99\nYes\nYes\nYes\nYes\n");
  std::remove(journal.c_str());
}

// With standard error on a terminal 55 characters wide, the status line shown once setup is done
// drops a soonest unit to fit; once the window is widened, the next line is whole again.
TEST(PromptVisibilityTest, OnATerminalStatusLinesFitItsWidth) {
  const auto [controller, terminal] = rawTerminal();
  ASSERT_GE(terminal, 0);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 55;
  ASSERT_EQ(ioctl(controller, TIOCSWINSZ, &size), 0);
  Program program(terminal, terminal, {"--status"}, terminal);
  ASSERT_TRUE(program.spawned());
  close(terminal);
  std::string seen;
  // Setup, then Kol's question after the line that fits: 53 characters of 60.
  std::vector<Exchange> setup(battle.begin(), battle.begin() + 5);
  ASSERT_NO_FATAL_FAILURE(converse(controller, controller, setup, seen));
  ASSERT_TRUE(readUntil(controller, seen,
                        "Turn Number: 1 Commence Action. \n\n"
                        "atb-tracker: turn 1 · actions 0 of 2 · soonest: Kol 1\n"
                        "Kol ATB is 0.Kol is the active unit. \n\n" +
                            battle[5].question))
      << seen;
  size.ws_col = 100;
  ASSERT_EQ(ioctl(controller, TIOCSWINSZ, &size), 0);
  const std::vector<Exchange> widened = {
      {battle[5].question, "Yes\n"},
      {" ********************   --------------   ********************  \n\n"
       "atb-tracker: turn 1 · actions 1 of 2 · soonest: Vex 1, Kol 1\n"
       "Vex ATB is 0.Vex is the active unit. \n\n" +
           battle[6].question,
       ""},
  };
  ASSERT_NO_FATAL_FAILURE(converse(controller, controller, widened, seen));
  close(controller);
  EXPECT_EQ(program.wait(), 1);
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

namespace {

// Standard output and error on one pipe, as `2>&1 | ...` gives them: every status line stands
// right after the report it is about, even though the dialogue goes out in blocks.
TEST(StatusPlacementTest, OnOnePipeEachStatusLineFollowsItsReport) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  Program program(input[0], output[1], {"--status"}, output[1]);
  ASSERT_TRUE(program.spawned());
  close(input[0]);
  close(output[1]);
  const std::string typed = "3 Vex 98 Kol 99 Ria 97 Yes No No Yes Yes 0 5 No Yes Yes\n";
  ASSERT_EQ(write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  close(input[1]);
  std::string log;
  char bytes[4096];
  for (ssize_t got = 0; (got = read(output[0], bytes, sizeof bytes)) > 0;) {
    log.append(bytes, static_cast<std::size_t>(got));
  }
  close(output[0]);
  EXPECT_EQ(program.wait(), 0);

  const atb::testing::StatusLog split = atb::testing::splitStatusLog(log);
  EXPECT_EQ(split.misplaced, std::vector<std::size_t>()) << "status lines not after a report";
  EXPECT_GE(split.statusLines, 6U);
  EXPECT_EQ(split.dialogue, atb::testing::runInMemory(typed).out);
}

// Standard output and error on pipes of their own: a status line may wait for the dialogue's
// next flush, but never past the moment the program waits for an answer.
TEST(StatusPlacementTest, OnSeparatePipesAStatusLineShowsBeforeTheNextAnswerIsAwaited) {
  int input[2];
  int output[2];
  int error[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);  // the program must not hold its own input open
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(error, O_CLOEXEC), 0);
  Program program(input[0], output[1], {"--status"}, error[1]);
  ASSERT_TRUE(program.spawned());
  close(input[0]);
  close(output[1]);
  close(error[1]);
  std::string seen;
  std::string errors;
  // Up to Kol's action: its report is out once Vex is asked, and so is its status line.
  const std::vector<Exchange> first(battle.begin(), battle.begin() + 6);
  ASSERT_NO_FATAL_FAILURE(converse(output[0], input[1], first, seen));
  ASSERT_TRUE(readUntil(output[0], seen, battle[6].question)) << seen;
  EXPECT_TRUE(
      readUntil(error[0], errors, "atb-tracker: turn 1 · actions 1 of 2 · soonest: Vex 1, Kol 1\n"))
      << errors;
  close(input[1]);
  EXPECT_EQ(program.wait(), 1);
  close(output[0]);
  close(error[0]);
}

}  // namespace
