// The real program killed with SIGKILL at random points of a battle fed word by word through a
// pipe, each time started again on its journal with the rest of the input: in the end the
// journal holds every word once, in order, and replays to the battle played without a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "in_memory.hpp"
#include "scripted_battle.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The journal's complete lines; a line cut short by the kill is not one yet.
std::vector<std::string> journaledWords(const std::filesystem::path& journal) {
  std::ifstream file(journal, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  return wordsOf(text);
}

// Starts the tracker on `journal` with standard input from a pipe whose writing end is returned.
pid_t start(const std::filesystem::path& journal, int& toTracker) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[0], 0);
    close(ends[0]);
    close(ends[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(ATB_TRACKER, ATB_TRACKER, "-j", journal.c_str(), nullptr);
    _exit(127);
  }
  close(ends[0]);
  toTracker = ends[1];
  return pid;
}

// Waits until the journal holds `count` complete lines, or the tracker has exited. False when
// it exited first; the deadline only turns a hang into a failure, however slow the machine.
bool waitForJournal(const std::filesystem::path& journal, std::size_t count, pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (journaledWords(journal).size() < count) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the journal stayed at " << journaledWords(journal).size() << " words";
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Each run is killed once a random number of new words has reached the journal, and a few more
// were sent after them: the kill lands while the tracker waits, reads or writes, never at a
// moment chosen by the clock, so a slow machine makes the same progress as a fast one.
TEST(CrashTest, AKilledBattleResumesWithNothingLostOrDoubled) {
  atb::bench::BattlePlan plan;
  plan.units = 12;
  plan.turnEnds = 20;
  plan.seed = 11;
  const std::string script = atb::bench::scriptBattle(plan);
  const std::vector<std::string> words = wordsOf(script);
  const std::filesystem::path journal =
      std::filesystem::path(::testing::TempDir()) / ("atb-crash-" + std::to_string(getpid()));
  std::filesystem::remove(journal);
  signal(SIGPIPE, SIG_IGN);  // a write to a tracker just killed fails instead

  std::mt19937 random(2026);
  int kills = 0;
  bool concluded = false;
  while (!concluded) {
    const std::vector<std::string> kept = journaledWords(journal);
    ASSERT_LE(kept.size(), words.size());
    ASSERT_TRUE(std::equal(kept.begin(), kept.end(), words.begin()))
        << "the journal is not the battle's first " << kept.size() << " words";
    int toTracker = -1;
    const pid_t pid = start(journal, toTracker);
    const std::size_t killAt =
        kept.size() + std::uniform_int_distribution<std::size_t>(1, 12)(random);
    std::size_t sendAfter = std::uniform_int_distribution<std::size_t>(0, 3)(random);
    bool killed = false;
    for (std::size_t i = kept.size(); i < words.size() && !killed; ++i) {
      const std::string line = words[i] + "\n";
      static_cast<void>(write(toTracker, line.data(), line.size()));
      if (i + 1 < killAt) {
        if (!waitForJournal(journal, i + 1, pid)) {
          break;
        }
      } else if (sendAfter-- == 0) {
        kill(pid, SIGKILL);
        killed = true;
      }
    }
    close(toTracker);
    int status = 0;
    waitpid(pid, &status, 0);
    concluded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ASSERT_TRUE(concluded || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
        << "status " << status;
    kills += concluded ? 0 : 1;
  }
  std::cout << "killed " << kills << " times in " << words.size() << " words\n";
  EXPECT_GE(kills, 24);
  EXPECT_EQ(journaledWords(journal), words);
  std::ifstream file(journal, std::ios::binary);
  const std::string journaled{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
  EXPECT_EQ(atb::testing::runInMemory(journaled).out, atb::testing::runInMemory(script).out);
  std::filesystem::remove(journal);
}

}  // namespace
