// The real program's events: read through a FIFO whose reader leaves mid-battle (the battle goes
// on to its end, the lost reader is said once, and the exit status is the battle's), and read by
// a consumer written from the documents alone, which rebuilds from them what the battle kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/escape.hpp"
#include "events_check.hpp"
#include "scripted_battle.hpp"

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
  EXPECT_TRUE(read.starts_with(R"({"seq":1,"type":"format","version":2})"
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

using json = nlohmann::json;
using atb::testing::linesOf;

// Runs `command` with the shell in `folder`; its exit status.
int shell(const std::filesystem::path& folder, const std::string& command) {
  const int status = std::system(("cd '" + folder.string() + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the battle did, as its dialogue shows it (standard output and error in one log, as a
// plain replay of its journal gives them): each action as [turn, name, what], the turn counted
// on where the battle goes on at a turn end, the active unit known by its question and followed
// through a rename.
json actionsShown(const std::string& log) {
  static const std::regex shown(
      R"(Turn Number: (\d+) |Battle Continuing|Is (\S+) taking action\? Yes or No\? )"
      R"(|Commencing Action\.|Action Skipped\.|(\S+) is using their saved action this turn\.)"
      R"(|(\S+) is saving their action for the next turn\.|(\S+) was holding their action\.)"
      R"(|atb-tracker: (\S+) \(slot \d+\) is now called (\S+)\.)");
  json actions = json::array();
  std::int64_t turn = 1;
  std::string active;
  for (auto match = std::sregex_iterator(log.begin(), log.end(), shown);
       match != std::sregex_iterator(); ++match) {
    const std::string text = match->str();
    if (match->length(1) > 0) {
      turn = std::stoll(match->str(1));
    } else if (text == "Battle Continuing") {
      ++turn;
    } else if (match->length(2) > 0) {
      active = match->str(2);
    } else if (text == "Commencing Action.") {
      actions.push_back({turn, active, "taken"});
    } else if (text == "Action Skipped.") {
      actions.push_back({turn, active, "saved"});
    } else if (match->length(3) > 0) {
      actions.push_back({turn, match->str(3), "usedNow"});
    } else if (match->length(4) > 0) {
      actions.push_back({turn, match->str(4), "kept"});
    } else if (match->length(5) > 0) {
      actions.push_back({turn, match->str(5), "settled"});
    } else if (match->str(6) == active) {
      active = match->str(7);
    }
  }
  return actions;
}

// The field as :roster lists it on standard error: [slot, name, countdown] by slot.
json rosterListed(const std::string& err) {
  static const std::regex listed(R"(atb-tracker:   slot (\d+): (\S+), countdown (-?\d+))");
  json roster = json::array();
  for (auto match = std::sregex_iterator(err.begin(), err.end(), listed);
       match != std::sregex_iterator(); ++match) {
    roster.push_back({std::stoll(match->str(1)), match->str(2), std::stoll(match->str(3))});
  }
  return roster;
}

// Random battles at the table with every kind of change, words taken back (within a run, and
// the last word of the run before, after a resume) and typed again, played in three runs of
// the real program on one journal: a consumer written from the documents alone rebuilds from
// the events the actions the battle kept, in order, with their turns and units, which are what
// the battle's dialogue shows; and the field where it stopped, which is what :roster lists.
// Every line is one the schema takes.
TEST(EventsProcessTest, AConsumerRebuildsTheBattleFromTheEvents) {
  struct Case {
    std::uint64_t seed;
    bool stopsAtSetup;  // the first run ends as setup does: the second takes back its last value
    bool concludes;     // else the last run stops, with :roster typed last
  };
  for (const Case& c : {Case{11, false, false}, Case{12, true, false}, Case{13, false, true},
                        Case{14, true, true}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) /
        ("atb-events-consumer-" + std::to_string(getpid()) + "-" + std::to_string(c.seed));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    atb::bench::BattlePlan plan;
    plan.units = 4 + static_cast<std::int32_t>(c.seed % 3);
    plan.turnEnds = 5;
    plan.seed = c.seed;
    plan.declineOneIn = 3;
    plan.changeOneIn = 3;
    std::vector<std::string> lines = linesOf(atb::bench::scriptBattle(plan));
    const std::size_t setupWords = 1 + 2 * static_cast<std::size_t>(plan.units);
    std::mt19937 random(static_cast<std::uint32_t>(c.seed));
    // Words taken back and typed again, once two at a time.
    for (std::size_t u = 0; u < 3; ++u) {
      std::size_t at = 0;
      do {
        at = setupWords + 1 + random() % (lines.size() - setupWords - 1);
      } while (lines[at] == ":undo" || lines[at - 1] == ":undo");
      std::vector<std::string> inserted = {":undo", lines[at]};
      if (u == 0) {
        inserted = {":undo", ":undo", lines[at - 1], lines[at]};
      }
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, inserted.begin(),
                   inserted.end());
    }
    // The runs: the second begins by taking back the first's last word.
    std::size_t second = c.stopsAtSetup ? setupWords : lines.size() / 3;
    while (lines[second - 1] == ":undo") {
      ++second;
    }
    const std::vector<std::string> retyped = {":undo", lines[second - 1]};
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(second), retyped.begin(),
                 retyped.end());
    const std::size_t third = second + (lines.size() - second) / 2;
    const std::size_t end = c.concludes ? lines.size() : third + (lines.size() - third) * 2 / 3;
    std::vector<std::string> inputs = {"", "", ""};
    for (std::size_t i = 0; i < end; ++i) {
      inputs[i < second ? 0 : i < third ? 1 : 2] += lines[i] + "\n";
    }
    if (!c.concludes) {
      inputs[2] += ":roster\n";
    }
    const std::string command = std::string("'") + ATB_TRACKER + "' -j j.atb --events ev.jsonl";
    for (std::size_t r = 0; r < inputs.size(); ++r) {
      std::ofstream(folder / "in", std::ios::binary | std::ios::trunc) << inputs[r];
      const int status = shell(folder, command + " < in > out 2> err");
      EXPECT_EQ(status, c.concludes && r == 2 ? 0 : 1) << slurp(folder / "err");
    }
    const std::string err = slurp(folder / "err");
    ASSERT_EQ(shell(folder, std::string("'") + ATB_TRACKER + "' < j.atb > replay.log 2>&1"),
              c.concludes ? 0 : 1);
    EXPECT_EQ(atb::testing::eventsSchemaFaults((folder / "ev.jsonl").string()), "");

    ASSERT_EQ(shell(folder, std::string("'") + ATB_PYTHON3 + "' '" + ATB_EVENTS_CONSUMER +
                                "' ev.jsonl > consumed.json 2> consumer.err"),
              0)
        << slurp(folder / "consumer.err");
    const json consumed = json::parse(slurp(folder / "consumed.json"));
    const json shown = actionsShown(slurp(folder / "replay.log"));
    EXPECT_GT(shown.size(), 10U);
    EXPECT_EQ(consumed.at("actions"), shown);
    EXPECT_EQ(consumed.at("end"), c.concludes ? "concluded" : "stopped");
    ASSERT_TRUE(consumed.at("roster").is_array());
    if (!c.concludes) {
      EXPECT_EQ(consumed.at("roster"), rosterListed(err)) << err;
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
