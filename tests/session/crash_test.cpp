// The real program killed with SIGKILL at random points of a battle fed slowly through a pipe,
// each time started again on its journal with the rest of the input: in the end the journal
// holds every word once, in order, and replays to the battle played without a crash.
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

#include "../unit/in_memory.hpp"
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

TEST(CrashTest, AKilledBattleResumesWithNothingLostOrDoubled) {
  atb::bench::BattlePlan plan;
  plan.units = 12;
  plan.turnEnds = 40;
  plan.seed = 11;
  const std::string script = atb::bench::scriptBattle(plan);
  const std::vector<std::string> words = wordsOf(script);
  const std::filesystem::path journal =
      std::filesystem::path(::testing::TempDir()) / ("atb-crash-" + std::to_string(getpid()));
  std::filesystem::remove(journal);
  signal(SIGPIPE, SIG_IGN);  // a write to a tracker just killed fails instead

  std::mt19937 random(2026);
  int kills = 0;
  for (int run = 0; run < 1000; ++run) {
    const std::vector<std::string> kept = journaledWords(journal);
    ASSERT_LE(kept.size(), words.size());
    ASSERT_TRUE(std::equal(kept.begin(), kept.end(), words.begin()))
        << "the journal is not the battle's first " << kept.size() << " words";
    int toTracker = -1;
    const pid_t pid = start(journal, toTracker);
    const auto killAt = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(std::uniform_int_distribution(2, 40)(random));
    bool killed = false;
    for (std::size_t i = kept.size(); i < words.size() && !killed; ++i) {
      const std::string line = words[i] + "\n";
      static_cast<void>(write(toTracker, line.data(), line.size()));
      std::this_thread::sleep_for(1ms);
      if (std::chrono::steady_clock::now() >= killAt) {
        kill(pid, SIGKILL);
        killed = true;
      }
    }
    close(toTracker);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      break;
    }
    ++kills;
  }
  std::cout << "killed " << kills << " times\n";
  EXPECT_GE(kills, 24);
  EXPECT_EQ(journaledWords(journal), words);
  std::ifstream file(journal, std::ios::binary);
  const std::string journaled{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
  EXPECT_EQ(atb::testing::runInMemory(journaled).out, atb::testing::runInMemory(script).out);
  std::filesystem::remove(journal);
}

}  // namespace
