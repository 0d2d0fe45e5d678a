// The real program stopped from outside while it waits for an answer (SIGINT, SIGHUP, SIGTERM,
// a terminal closed under it) or by output it cannot write: its status, its last line on
// standard error, the page and the events name the true reason, and at the table the journal
// holds every word taken and resumes the battle where it stood.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "events_check.hpp"
#include "in_memory.hpp"
#include "scripted_battle.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The battle is played up to Kol's first question, then stopped; the rest would conclude it.
const std::string typedFirst = "2\nVex 98\nKol 99\n";
const std::string typedAfter = "Yes\nYes\nYes\nYes\n";
const std::string waitingFor = "Is Kol taking action? Yes or No?";
const std::string journaledFirst = "2\nVex\n98\nKol\n99\n";

// A battle whose dialogue is far more than a terminal holds unread.
std::string longBattleText() {
  atb::bench::BattlePlan plan;
  plan.units = 100;
  plan.turnEnds = 20;
  plan.seed = 5;
  return atb::bench::scriptBattle(plan);
}
const std::string longBattle = longBattleText();

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// How the program is stopped.
enum class Stop {
  signal,          // `signal` sent once the question shows, standard input a pipe left open
  terminalClosed,  // standard input and output its controlling terminal, whose other end closes
  // standard output its controlling terminal, never read, so full before a long battle read
  // from a file is written; its other end closes once the first of it shows
  terminalClosedMidOutput,
  outputFull,  // standard output /dev/full, the input a file
};

struct Case {
  const char* name;
  Stop stop;
  int signal;
  // The exit status, or minus the signal that ended the program.
  int status;
  bool journal;
  // What the page and the events give as the reason.
  std::string reason;
  // Standard error, exactly.
  std::string err;
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

const std::string followers = " --view page.html --events events.jsonl";
std::string kept(const std::string& why) {
  return "atb-tracker: " + why +
         ": the battle is kept in \"j.atb\"; to go on with it, type: atb-tracker -j j.atb" +
         followers + "\n";
}

const Case cases[] = {
    {"InterruptAtTheTable", Stop::signal, SIGINT, -SIGINT, true, "interrupted",
     kept("interrupted")},
    {"HangUpAtTheTable", Stop::signal, SIGHUP, -SIGHUP, true, "hung up", kept("hung up")},
    {"TerminateAtTheTable", Stop::signal, SIGTERM, -SIGTERM, true, "terminated",
     kept("terminated")},
    {"InterruptWithoutAJournal", Stop::signal, SIGINT, -SIGINT, false, "interrupted",
     "atb-tracker: interrupted before the battle concluded.\n"},
    {"HangUpWithoutAJournal", Stop::signal, SIGHUP, -SIGHUP, false, "hung up",
     "atb-tracker: hung up before the battle concluded.\n"},
    {"TerminateWithoutAJournal", Stop::signal, SIGTERM, -SIGTERM, false, "terminated",
     "atb-tracker: terminated before the battle concluded.\n"},
    // Every later write to the terminal fails: nothing but the hang-up is said, and the journal
    // is kept all the same.
    {"TerminalClosedAtTheTable", Stop::terminalClosed, SIGHUP, -SIGHUP, true, "hung up",
     kept("hung up")},
    {"TerminalClosedWithoutAJournal", Stop::terminalClosed, SIGHUP, -SIGHUP, false, "hung up",
     "atb-tracker: hung up before the battle concluded.\n"},
    // A write waiting on the terminal, or the next one, fails when it closes: still the hang-up
    // alone, and every word taken up to there is journaled.
    {"TerminalClosedMidOutputAtTheTable", Stop::terminalClosedMidOutput, SIGHUP, -SIGHUP, true,
     "hung up", kept("hung up")},
    {"TerminalClosedMidOutputWithoutAJournal", Stop::terminalClosedMidOutput, SIGHUP, -SIGHUP,
     false, "hung up", "atb-tracker: hung up before the battle concluded.\n"},
    {"OutputFull", Stop::outputFull, 0, 1, false, "write error: No space left on device",
     "atb-tracker: write error: No space left on device\n"},
    {"OutputFullAtTheTable", Stop::outputFull, 0, 1, true, "write error: No space left on device",
     "atb-tracker: write error: No space left on device\n"},
};

class StopTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "atb-stop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  [[nodiscard]] fs::path at(const char* name) const { return folder_ / name; }

  // Runs the tracker in the folder with `args`; `child` sets up its descriptors after the fork,
  // `drive` runs beside it. Its exit status, or minus the signal that ended it.
  int run(const std::vector<std::string>& args, const std::function<void()>& child,
          const std::function<void(pid_t)>& drive) {
    std::vector<char*> argv = {const_cast<char*>(ATB_TRACKER)};
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder_.c_str()) != 0) {
        _exit(126);
      }
      // As a shell starts it in the foreground: every stop signal at its default.
      for (const int number : {SIGINT, SIGHUP, SIGTERM}) {
        signal(number, SIG_DFL);
      }
      const int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      close(err);
      child();
      execv(ATB_TRACKER, argv.data());
      _exit(127);
    }
    drive(pid);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

 private:
  fs::path folder_;
};

// Waits until `text` holds `part`, reading more with `more`; the deadline only turns a hang into
// a failure, however slow the machine.
void waitUntilShown(const std::string& part, const std::function<std::string()>& more) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  std::string text;
  while (text.find(part) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never shown: " << text;
    text += more();
    std::this_thread::sleep_for(1ms);
  }
}

TEST_P(StopTest, NamesTheTrueReasonAndKeepsTheJournal) {
  const Case& row = GetParam();
  std::vector<std::string> args;
  if (row.journal) {
    args = {"-j", "j.atb"};
  }
  for (const char* option : {"--view", "page.html", "--events", "events.jsonl"}) {
    args.emplace_back(option);
  }
  int status = 0;
  switch (row.stop) {
    case Stop::signal: {
      int input[2];
      ASSERT_EQ(pipe(input), 0);
      status = run(
          args,
          [&] {
            dup2(input[0], 0);
            close(input[0]);
            close(input[1]);
            const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            close(out);
          },
          [&](pid_t pid) {
            close(input[0]);
            ASSERT_EQ(write(input[1], typedFirst.data(), typedFirst.size()),
                      static_cast<ssize_t>(typedFirst.size()));
            waitUntilShown(waitingFor, [&] { return slurp(at("out")); });
            kill(pid, row.signal);
          });
      close(input[1]);
      break;
    }
    case Stop::terminalClosed:
    case Stop::terminalClosedMidOutput: {
      const bool midOutput = row.stop == Stop::terminalClosedMidOutput;
      if (midOutput) {
        std::ofstream(at("in")) << longBattle;
      }
      const int controller = posix_openpt(O_RDWR | O_NOCTTY);
      if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
        GTEST_SKIP() << "this machine has no pseudo-terminals";
      }
      const std::string terminal = ptsname(controller);
      status = run(
          args,
          [&] {
            // A session of its own, whose controlling terminal this is: closing it sends SIGHUP.
            setsid();
            const int tty = open(terminal.c_str(), O_RDWR);
            termios raw{};
            tcgetattr(tty, &raw);
            cfmakeraw(&raw);
            tcsetattr(tty, TCSANOW, &raw);
            dup2(tty, 1);
            if (midOutput) {
              const int in = open("in", O_RDONLY);
              dup2(in, 0);
              close(in);
            } else {
              dup2(tty, 0);
            }
            close(tty);
            close(controller);
          },
          [&](pid_t) {
            if (midOutput) {
              // Once the battle shows, left unread.
              const auto deadline = std::chrono::steady_clock::now() + 120s;
              pollfd ready{controller, POLLIN, 0};
              while (poll(&ready, 1, 100) <= 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nothing shown";
              }
              close(controller);
              return;
            }
            ASSERT_EQ(write(controller, typedFirst.data(), typedFirst.size()),
                      static_cast<ssize_t>(typedFirst.size()));
            waitUntilShown(waitingFor, [&] {
              pollfd ready{controller, POLLIN, 0};
              char bytes[4096];
              const ssize_t got =
                  poll(&ready, 1, 100) > 0 ? read(controller, bytes, sizeof bytes) : 0;
              return std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
            });
            // The terminal is closed: the tracker is sent SIGHUP, and its writes fail.
            close(controller);
          });
      break;
    }
    case Stop::outputFull:
      std::ofstream(at("in")) << typedFirst;
      status = run(
          args,
          [] {
            const int in = open("in", O_RDONLY);
            dup2(in, 0);
            close(in);
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
            close(full);
          },
          [](pid_t) {});
      break;
  }
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(slurp(at("err")), row.err);
  EXPECT_NE(slurp(at("page.html")).find("id=\"state\">Stopped: " + row.reason + "<"),
            std::string::npos)
      << slurp(at("page.html"));
  EXPECT_EQ(atb::testing::eventsSchemaFaults(at("events.jsonl").string()), "");
  std::istringstream events(slurp(at("events.jsonl")));
  std::string line;
  std::string last;
  while (std::getline(events, line)) {
    last = line;
  }
  const nlohmann::json stopped = nlohmann::json::parse(last, nullptr, false);
  EXPECT_EQ(stopped.value("type", ""), "stopped") << last;
  EXPECT_EQ(stopped.value("reason", ""), row.reason) << last;
  // The field where it stopped, once its question showed: both units typed before the stop.
  if (row.stop == Stop::signal || row.stop == Stop::terminalClosed) {
    EXPECT_EQ(stopped.value("roster", nlohmann::json::array()).size(), 2U) << last;
  }

  if (!row.journal || row.stop == Stop::outputFull) {
    return;
  }
  // Every word taken is journaled: all typed before the wait, or those taken before the output
  // was cut off; the battle goes on from where it stood.
  const bool midOutput = row.stop == Stop::terminalClosedMidOutput;
  const std::string script = midOutput ? longBattle : typedFirst + typedAfter;
  const std::vector<std::string> words = wordsOf(script);
  const std::string journal = slurp(at("j.atb"));
  if (!midOutput) {
    ASSERT_EQ(journal, journaledFirst);
  }
  ASSERT_TRUE(journal.empty() || journal.ends_with('\n')) << "a line cut short";
  const std::vector<std::string> taken = wordsOf(journal);
  ASSERT_LT(taken.size(), words.size());
  ASSERT_TRUE(std::equal(taken.begin(), taken.end(), words.begin()))
      << "the journal is not the battle's first " << taken.size() << " words";
  std::string rest;
  std::string whole;
  for (std::size_t i = 0; i < words.size(); ++i) {
    (i < taken.size() ? whole : rest) += words[i] + "\n";
  }
  whole += rest;
  std::ofstream(at("in")) << rest;
  const int resumed = run(
      {"-j", "j.atb"},
      [] {
        const int in = open("in", O_RDONLY);
        dup2(in, 0);
        close(in);
        const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        close(out);
      },
      [](pid_t) {});
  EXPECT_EQ(resumed, 0) << slurp(at("err"));
  EXPECT_EQ(slurp(at("j.atb")), whole);
  const std::string shown = slurp(at("out"));
  EXPECT_FALSE(shown.empty());
  EXPECT_TRUE(atb::testing::runInMemory(script).out.ends_with(shown)) << shown;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Stops, StopTest, ::testing::ValuesIn(cases), caseName);

}  // namespace
