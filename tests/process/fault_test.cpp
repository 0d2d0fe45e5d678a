// The real program on real descriptors that fail: full devices, closed descriptors, a reader that
// has gone, limits on file size and memory, non-blocking descriptors, a terminal that hangs up.
// Every row says what the program must do: its status, its complaint, and what standard output
// holds (everything up to the fault, byte for byte, and never a byte lost before it).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "events_check.hpp"
#include "in_memory.hpp"
#include "sanitizers.hpp"
#include "scripted_battle.hpp"

namespace {

using namespace std::chrono_literals;

// A folder of scratch files for one row.
class Scratch {
 public:
  Scratch() {
    std::string pattern = ::testing::TempDir() + "atb-fault-XXXXXX";
    dir_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~Scratch() {
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  [[nodiscard]] std::string path(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// Read whole through the buffer: some outputs are tens of megabytes, too slow a byte at a time.
std::string slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return std::move(text).str();
}

void spill(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Drains `fd` into `seen` until it ends or `deadline`; slowly when `pause` is set.
void drain(int fd, std::string& seen, std::chrono::steady_clock::time_point deadline,
           std::chrono::milliseconds pause = 0ms) {
  char bytes[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) {
      continue;
    }
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got <= 0) {
      return;
    }
    seen.append(bytes, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(pause);
  }
}

struct Result {
  int status = 0;  // the exit status, or minus the signal that ended the program
  std::string out;
  std::string err;
  std::string journal;  // scratch/j.atb afterwards, when the row has one
  std::string dir;      // the scratch folder, whose files the row may look at
};

// The program's side of a row: standard input from scratch/in, output and error into
// scratch/out and scratch/err, then `prepare` (in the child, before exec) changes what it must.
// `drive` runs in the parent while the program runs; the program is killed after 20 s.
// The program runs in the scratch folder, so `args` can name a journal there as j.atb.
struct Launch {
  // Why this machine cannot run the row (no pseudo-terminals, say); empty when it can.
  std::string cannotRun;
  std::vector<std::string> args;
  std::function<void(const Scratch&)> prepare;
  std::function<void(pid_t, const Scratch&)> drive;
  // What scratch/j.atb holds before the program starts; no such file when nothing.
  std::optional<std::string> journal{};
  // Runs in the parent before the program starts: files put in the scratch folder, another
  // program started there.
  std::function<void(const Scratch&)> before{};
};

Result launch(const Scratch& scratch, const Launch& how) {
  std::vector<char*> argv = {const_cast<char*>(ATB_TRACKER)};
  for (const std::string& arg : how.args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  if (how.journal) {
    spill(scratch.path("j.atb"), *how.journal);
  }
  if (how.before) {
    how.before(scratch);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    chdir(scratch.path("").c_str());
    const int in = open(scratch.path("in").c_str(), O_RDONLY);
    const int out = open(scratch.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(scratch.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const int fd : {in, out, err}) {
      close(fd);
    }
    if (how.prepare) {
      how.prepare(scratch);
    }
    execv(ATB_TRACKER, argv.data());
    _exit(127);
  }
  if (how.drive) {
    how.drive(pid, scratch);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "still running after 20 s";
    }
    std::this_thread::sleep_for(5ms);
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), slurp(scratch.path("out")),
          slurp(scratch.path("err")), slurp(scratch.path("j.atb")), scratch.path("")};
}

// In the child: `fd` becomes `path`, opened with `flags`.
void reopen(int fd, const char* path, int flags) {
  const int opened = open(path, flags);
  dup2(opened, fd);
  close(opened);
}

// The most memory the running process `pid` has held (its own, not what it was forked from).
long peakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// How many bytes the running process `pid` has read so far, by any call.
long long bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("rchar:")) {
      return std::stoll(line.substr(6));
    }
  }
  return -1;
}

// Whether `pid` exits within `limit`; it is left for waitpid to reap.
bool exitsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

void ignore(int signal) { ::signal(signal, SIG_IGN); }

void limit(int resource, rlim_t bytes) {
  const rlimit cap{bytes, bytes};
  setrlimit(resource, &cap);
}

// Two descriptors shared by the child's `prepare` and the parent's `drive`: a pipe's read and
// write ends, or a terminal's controller and its terminal.
struct Channel {
  int ends[2] = {-1, -1};
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  Channel() = default;
  ~Channel() { closeBoth(); }
  void closeEnd(int which) {
    if (ends[which] >= 0) {
      close(ends[which]);
      ends[which] = -1;
    }
  }
  void closeBoth() {
    closeEnd(0);
    closeEnd(1);
  }
  // In the child: `fd` becomes end `which`, and neither end stays open beside it.
  void become(int fd, int which) {
    dup2(ends[which], fd);
    close(ends[0]);
    close(ends[1]);
  }
};

std::shared_ptr<Channel> makePipe() {
  auto channel = std::make_shared<Channel>();
  EXPECT_EQ(pipe(channel->ends), 0);
  return channel;
}

// A pseudo-terminal in raw mode: ends[0] the controller, ends[1] the terminal.
std::shared_ptr<Channel> makeTerminal() {
  auto channel = std::make_shared<Channel>();
  channel->ends[0] = posix_openpt(O_RDWR | O_NOCTTY);
  if (channel->ends[0] < 0 || grantpt(channel->ends[0]) != 0 || unlockpt(channel->ends[0]) != 0) {
    return channel;
  }
  channel->ends[1] = open(ptsname(channel->ends[0]), O_RDWR | O_NOCTTY);
  termios raw{};
  tcgetattr(channel->ends[1], &raw);
  cfmakeraw(&raw);
  tcsetattr(channel->ends[1], TCSANOW, &raw);
  return channel;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes `text` to `fd` a piece at a time, with a pause before each piece.
void trickle(int fd, const std::string& text, std::size_t piece, std::chrono::milliseconds pause) {
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::this_thread::sleep_for(pause);
    const std::string_view part = std::string_view(text).substr(at, piece);
    ASSERT_EQ(write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  }
}

// An answer a line, as at the table.
const std::string twoUnits = "2\nVex\n98\nKol\n99\nYes\nYes\nYes\nYes\n";
const std::string firstPrompt = "How many units on field? \n";
constexpr std::size_t whole = std::string::npos;

struct Row {
  Row(const char* rowName, std::string typed, std::function<Launch()> launchWith, int exitStatus,
      std::string complaint, std::optional<std::size_t> dialogueBytes,
      std::function<void(const Result&)> check = {}, bool plain = false)
      : name(rowName),
        input(std::make_shared<const std::string>(std::move(typed))),
        how(std::move(launchWith)),
        status(exitStatus),
        plainBuildOnly(plain),
        err(std::move(complaint)),
        outBytes(dialogueBytes),
        alsoCheck(std::move(check)) {}

  const char* name;
  // Shared: gtest copies each row several times, and some inputs are megabytes.
  std::shared_ptr<const std::string> input;
  std::function<Launch()> how;
  int status;
  // Memory limits and figures mean nothing under AddressSanitizer, which maps terabytes.
  bool plainBuildOnly;
  std::string err;  // what standard error holds, exactly
  // Standard output is the dialogue's first `outBytes` bytes (whole: all of it); nullopt when
  // it goes somewhere that cannot be read back.
  std::optional<std::size_t> outBytes;
  std::function<void(const Result&)> alsoCheck;
};

class FaultTest : public ::testing::TestWithParam<Row> {};

TEST_P(FaultTest, FailsLoudlyAndLosesNothing) {
  const Row& row = GetParam();
#ifdef ATB_UNDER_ASAN
  if (row.plainBuildOnly) {
    GTEST_SKIP() << "a memory limit cannot be tested under AddressSanitizer";
  }
#endif
  Scratch scratch;
  spill(scratch.path("in"), *row.input);
  const Launch how = row.how();
  if (!how.cannotRun.empty()) {
    GTEST_SKIP() << how.cannotRun;
  }
  const Result result = launch(scratch, how);
  EXPECT_EQ(result.status, row.status);
  EXPECT_EQ(result.err, row.err);
  if (row.outBytes) {
    const std::string dialogue = atb::testing::runInMemory(*row.input).out;
    EXPECT_EQ(result.out, dialogue.substr(0, *row.outBytes));
  }
  if (row.alsoCheck) {
    row.alsoCheck(result);
  }
}

// How many times `part` stands in `text`.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A battle whose dialogue is several times a pipe's capacity.
std::string manyUnitsText() {
  atb::bench::BattlePlan plan;
  plan.units = 100;
  plan.turnEnds = 2;
  plan.seed = 7;
  return atb::bench::scriptBattle(plan);
}
const std::string manyUnits = manyUnitsText();

// `head`, then `line` `count` times.
std::string repeated(std::string head, std::string_view line, int count) {
  for (int i = 0; i < count; ++i) {
    head += line;
  }
  return head;
}

// Answers without end for a one-unit battle, more than any pipe holds.
const std::string endlessAnswers = repeated("1 A 100\n", "Yes No\n", 200'000);

// Two million units typed after a count that allows them all: the roster outgrows any small
// memory limit long before the input ends.
std::string hugeRoster() { return repeated("2147483647\n", "U 50\n", 2'000'000); }

// A battle journaled to scratch/j.atb, which holds `journal` beforehand (no file: nothing).
std::function<Launch()> journaled(const std::optional<std::string>& journal,
                                  const std::vector<std::string>& more = {},
                                  const std::function<void(const Scratch&)>& prepare = {}) {
  return [=] {
    std::vector<std::string> args = {"-j", "j.atb"};
    args.insert(args.end(), more.begin(), more.end());
    return Launch{{}, args, prepare, {}, journal};
  };
}

// A file that is no journal of a battle (or no longer one) is refused before anything is read
// or written, and left as it was, byte for byte.
Row refusedJournal(const char* name, const std::string& journal, const std::string& why) {
  return {name,
          twoUnits,
          journaled(journal),
          1,
          "atb-tracker: journal \"j.atb\" " + why + "\n",
          0,
          [journal](const Result& r) { EXPECT_EQ(r.journal, journal) << "the file was changed"; }};
}

// A journal whose one name is larger than memory allows twice over; made when its row runs, as
// every copy of the table would copy it.
std::string hugeNameJournal() { return "1\n" + std::string(30 << 20, 'N') + "\n"; }

// A battle journaled to scratch/j.atb, typed in two parts: "2 Vex 98", then, once those words
// have reached the journal, `change` does to it what another program might, and `rest` follows.
std::function<Launch()> changedMidBattle(const std::function<void(const char* journal)>& change,
                                         const std::string& rest) {
  return [=] {
    auto input = makePipe();
    Launch how{{},
               {"-j", "j.atb"},
               [input](const Scratch&) { input->become(0, 0); },
               [=](pid_t, const Scratch& scratch) {
                 input->closeEnd(0);
                 const std::string first = "2\nVex\n98\n";
                 ASSERT_EQ(write(input->ends[1], first.data(), first.size()),
                           static_cast<ssize_t>(first.size()));
                 // (The deadline only turns a hang into a failure.)
                 const auto deadline = std::chrono::steady_clock::now() + 120s;
                 while (slurp(scratch.path("j.atb")) != "2\nVex\n98\n") {
                   ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                       << "the first words never reached the journal";
                   std::this_thread::sleep_for(1ms);
                 }
                 change(scratch.path("j.atb").c_str());
                 ASSERT_EQ(write(input->ends[1], rest.data(), rest.size()),
                           static_cast<ssize_t>(rest.size()));
                 input->closeBoth();
               }};
    how.journal = "";
    return how;
  };
}

std::string changedJournal(const std::string& found) {
  return "atb-tracker: journal \"j.atb\": was changed by another program while the battle ran: " +
         found + "; left it untouched\n";
}

// scratch/j.atb: `head`, then zeros up to `size` bytes, in a file whose hole takes no room on
// disk. The tracker may hold no more than 64 MiB. Once it has exited, the file must be as it
// was; it is removed then, so that nobody reads it whole.
std::function<Launch()> hugeJournal(const std::string& head, off_t size) {
  return [=] {
    const std::string probe = ::testing::TempDir() + "atb-fault-sparse-probe";
    const bool sparse = std::ofstream(probe).good() && truncate(probe.c_str(), size) == 0;
    std::remove(probe.c_str());
    return Launch{
        sparse ? "" : "this file system takes no file of " + std::to_string(size) + " bytes",
        {"-j", "j.atb"},
        [size](const Scratch& scratch) {
          limit(RLIMIT_AS, rlim_t{64} << 20);
          truncate(scratch.path("j.atb").c_str(), size);
        },
        [head, size](pid_t pid, const Scratch& scratch) {
          EXPECT_TRUE(exitsWithin(pid, 20s)) << "it read on and on";
          struct stat after {};
          EXPECT_EQ(stat(scratch.path("j.atb").c_str(), &after), 0);
          EXPECT_EQ(after.st_size, size) << "the file was changed";
          std::string start(head.size(), '?');
          std::ifstream(scratch.path("j.atb"), std::ios::binary)
              .read(start.data(), static_cast<std::streamsize>(start.size()));
          EXPECT_EQ(start, head) << "the file was changed";
          std::remove(scratch.path("j.atb").c_str());
        },
        head};
  };
}

// Waits for progress: until `done`, checked every millisecond, however slow the machine. While
// the tracker `child` runs (-1 for none), its end before then is said at once with how it ended;
// it is left for waitpid to reap. The deadline only turns a hang into a failure that says what
// was awaited.
void waitFor(pid_t child, const std::function<bool()>& done, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!done()) {
    siginfo_t info{};
    if (child > 0 &&
        waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child) {
      FAIL() << what << ": the tracker "
             << (info.si_code == CLD_EXITED ? "exited with status " : "was killed by signal ")
             << info.si_status << (info.si_status == 127 ? " (it could not be started)" : "");
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << what;
    std::this_thread::sleep_for(1ms);
  }
}
void waitFor(const std::function<bool()>& done, const char* what) { waitFor(-1, done, what); }

// Whether the user and group `id` may start the tracker where it lies and enter the folder the
// rows run in: not when a folder above either is closed to others, as root's home folder and a
// folder made by mktemp -d are.
bool mayStartTrackerAs(id_t id) {
  const pid_t pid = fork();
  if (pid == 0) {
    setgroups(0, nullptr);
    _exit(setgid(id) == 0 && setuid(id) == 0 && access(ATB_TRACKER, X_OK) == 0 &&
                  access(::testing::TempDir().c_str(), X_OK) == 0
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another tracker, running in the scratch folder with `args` and waiting at its first question
// with its input kept open: the files it opened (a journal, a page, events) are in use. Its input
// ends when it is destroyed, after the row.
class OtherTracker {
 public:
  OtherTracker(const Scratch& scratch, const std::vector<std::string>& args) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(output, O_CLOEXEC), 0);
    std::vector<char*> argv = {const_cast<char*>(ATB_TRACKER)};
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      chdir(scratch.path("").c_str());
      dup2(input[0], 0);
      dup2(output[1], 1);
      reopen(2, "/dev/null", O_WRONLY);
      execv(ATB_TRACKER, argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
    // At its first question, it has opened and locked every file it writes.
    std::string seen;
    waitFor(
        [&] {
          pollfd ready{out_, POLLIN, 0};
          char bytes[256];
          if (poll(&ready, 1, 10) > 0) {
            const ssize_t got = read(out_, bytes, sizeof bytes);
            if (got > 0) {
              seen.append(bytes, static_cast<std::size_t>(got));
            }
          }
          return seen.find("How many units on field?") != std::string::npos;
        },
        "the other tracker never asked its first question");
  }
  OtherTracker(const OtherTracker&) = delete;
  OtherTracker& operator=(const OtherTracker&) = delete;
  ~OtherTracker() {
    close(in_);
    close(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  void type(const std::string& words) const {
    EXPECT_EQ(write(in_, words.data(), words.size()), static_cast<ssize_t>(words.size()));
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// A row's program, with another tracker started first in the same folder with `others`.
// `check` runs once the row's program has ended, while the other tracker still runs.
std::function<Launch()> besideAnotherTracker(
    const std::vector<std::string>& others, const std::vector<std::string>& args,
    const std::function<void(const OtherTracker&, const Scratch&)>& ready,
    const std::function<void(const OtherTracker&, const Scratch&)>& check) {
  return [=] {
    auto other = std::make_shared<std::unique_ptr<OtherTracker>>();
    Launch how{{}, args, {}, [=](pid_t pid, const Scratch& scratch) {
                 EXPECT_TRUE(exitsWithin(pid, 15s)) << "it did not stop by itself";
                 check(**other, scratch);
               }};
    how.before = [=](const Scratch& scratch) {
      *other = std::make_unique<OtherTracker>(scratch, others);
      if (ready) {
        ready(**other, scratch);
      }
    };
    return how;
  };
}

// The first bytes of every page the tracker writes.
const std::string pageMarker =
    "<!DOCTYPE html>\n<!-- atb-tracker view: rewritten while a battle runs -->\n";

// Every line of `events` is whole, one object from its seq on that the schema takes, and seq
// only grows.
void expectWholeLines(const std::string& events) {
  EXPECT_TRUE(events.empty() || events.ends_with('\n')) << "its last line is cut short";
  long long last = 0;
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(line.starts_with("{\"seq\":") && line.ends_with("}")) << line;
    const long long seq = std::stoll(line.substr(7));
    EXPECT_GT(seq, last) << line;
    last = seq;
  }
  const std::string copy = ::testing::TempDir() + "atb-fault-events-" + std::to_string(getpid());
  std::ofstream(copy, std::ios::binary) << events;
  EXPECT_EQ(atb::testing::eventsSchemaFaults(copy), "");
  std::remove(copy.c_str());
}

// Events far beyond what a pipe and the tracker keep for a reader that does not read: 1.6 MB.
std::string manyEventsText() {
  atb::bench::BattlePlan plan;
  plan.units = 100;
  plan.turnEnds = 20;
  plan.seed = 7;
  return atb::bench::scriptBattle(plan);
}
const std::string manyEvents = manyEventsText();

const std::string droppedEvents =
    "atb-tracker: events \"ev.fifo\": its reader does not keep up, so events are dropped (a gap "
    "in seq shows where); to keep them all, name a file and follow it with tail -f\n";

// A battle whose events go to the FIFO scratch/ev.fifo, read by `read` (in the parent, given
// the program's pid and the FIFO's reading end, non-blocking) while the program runs.
std::function<Launch()> eventsToAFifo(const std::function<void(pid_t, int)>& read) {
  return [=] {
    auto reader = std::make_shared<int>(-1);
    Launch how{{},
               {"--events", "ev.fifo"},
               [](const Scratch&) { reopen(1, "/dev/null", O_WRONLY); },
               [=](pid_t pid, const Scratch&) {
                 read(pid, *reader);
                 close(*reader);
               }};
    how.before = [reader](const Scratch& scratch) {
      ASSERT_EQ(mkfifo(scratch.path("ev.fifo").c_str(), 0600), 0);
      // Opened first, so that the tracker finds a reader.
      *reader = open(scratch.path("ev.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(*reader, 0);
    };
    return how;
  };
}

// The names in the folder `dir`, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const Row rows[] = {
    // Output that cannot be delivered
    {"StdoutFull", twoUnits,
     [] {
       return Launch{{}, {}, [](const Scratch&) { reopen(1, "/dev/full", O_WRONLY); }, {}};
     },
     1, "atb-tracker: write error: No space left on device\n", std::nullopt},
    {"StdoutClosed", twoUnits,
     [] {
       return Launch{{}, {}, [](const Scratch&) { close(1); }, {}};
     },
     1, "atb-tracker: write error: Bad file descriptor\n", std::nullopt},
    // A prompt that could not be written is not waited on: with input still open and silent,
    // the program stops by itself.
    {"StdoutFullWhileInputStaysOpen", "",
     [] {
       auto input = makePipe();
       return Launch{{},
                     {},
                     [input](const Scratch&) {
                       reopen(1, "/dev/full", O_WRONLY);
                       input->become(0, 0);
                     },
                     [input](pid_t pid, const Scratch&) {
                       input->closeEnd(0);
                       EXPECT_TRUE(exitsWithin(pid, 10s)) << "it waited for input";
                       input->closeBoth();
                     }};
     },
     1, "atb-tracker: write error: No space left on device\n", std::nullopt},
    {"HelpIntoFullDevice", "",
     [] {
       return Launch{{}, {"--help"}, [](const Scratch&) { reopen(1, "/dev/full", O_WRONLY); }, {}};
     },
     1, "atb-tracker: write error: No space left on device\n", std::nullopt},
    {"VersionIntoClosedStdout", "",
     [] {
       return Launch{{}, {"--version"}, [](const Scratch&) { close(1); }, {}};
     },
     1, "atb-tracker: write error: Bad file descriptor\n", std::nullopt},
    // The file-size limit cuts the output mid-line; what was written is all there. SIGXFSZ is
    // left at its default, which would end the program without a word: the program ignores it.
    {"FileSizeLimit", manyUnits,
     [] {
       return Launch{{},
                     {},
                     [](const Scratch&) {
                       signal(SIGXFSZ, SIG_DFL);
                       limit(RLIMIT_FSIZE, 10000);
                     },
                     {}};
     },
     1, "atb-tracker: write error: File too large\n", 10000},
    // Standard input that cannot be read: what came before the first read is all delivered.
    {"StdinADirectory", twoUnits,
     [] {
       return Launch{{}, {}, [](const Scratch&) { reopen(0, "/", O_RDONLY); }, {}};
     },
     1, "atb-tracker: read error: Is a directory\n", firstPrompt.size()},
    {"StdinClosed", twoUnits,
     [] {
       return Launch{{}, {}, [](const Scratch&) { close(0); }, {}};
     },
     1, "atb-tracker: read error: Bad file descriptor\n", firstPrompt.size()},
    {"StdinWriteOnly", twoUnits,
     [] {
       return Launch{{}, {}, [](const Scratch&) { reopen(0, "/dev/null", O_WRONLY); }, {}};
     },
     1, "atb-tracker: read error: Bad file descriptor\n", firstPrompt.size()},
    // The same file in and out would feed the questions back as answers: refused, unread.
    {"SameFileInAndOut", twoUnits,
     [] {
       return Launch{{},
                     {},
                     [](const Scratch& s) { reopen(1, s.path("in").c_str(), O_WRONLY | O_APPEND); },
                     {}};
     },
     1, "atb-tracker: input file is output file\n", 0,
     [](const Result& r) { EXPECT_EQ(r.out, "") << "nothing written to the shared file"; }},
    // A journal that is standard output itself would hold the dialogue and its own words.
    {"JournalIsStandardOutput", twoUnits,
     [] {
       return Launch{{}, {"-j", "out"}, {}, {}};
     },
     1, "atb-tracker: journal \"out\": is standard output\n", 0},
    // Standard error that cannot be written: a concluded battle with a hint fails; one without
    // any diagnostic still concludes.
    {"StderrFullWithAHint", "1 A 100 yes Yes Yes\n",
     [] {
       return Launch{{}, {}, [](const Scratch&) { reopen(2, "/dev/full", O_WRONLY); }, {}};
     },
     1, "", whole},
    {"StderrFullWithNothingToSay", twoUnits,
     [] {
       return Launch{{}, {}, [](const Scratch&) { reopen(2, "/dev/full", O_WRONLY); }, {}};
     },
     0, "", whole},
    // A reader that has gone: killed by SIGPIPE as cat and yes are, or, with SIGPIPE ignored,
    // a write error at once instead of playing on through the input.
    {"ReaderGoneWithSigpipeIgnored", endlessAnswers,
     [] {
       auto output = makePipe();
       return Launch{{},
                     {},
                     [output](const Scratch&) {
                       ignore(SIGPIPE);
                       output->become(1, 1);
                     },
                     [output](pid_t, const Scratch&) { output->closeBoth(); }};
     },
     1, "atb-tracker: write error: Broken pipe\n", std::nullopt},
    {"ReaderGoneWithSigpipeDefault", endlessAnswers,
     [] {
       auto output = makePipe();
       return Launch{{},
                     {},
                     [output](const Scratch&) {
                       signal(SIGPIPE, SIG_DFL);
                       output->become(1, 1);
                     },
                     [output](pid_t, const Scratch&) { output->closeBoth(); }};
     },
     -SIGPIPE, "", std::nullopt},
    // Non-blocking descriptors left by a parent: the program waits for them and loses nothing.
    {"NonBlockingStdinWithDataArrivingLate", manyUnits,
     [] {
       auto input = makePipe();
       return Launch{{},
                     {},
                     [input](const Scratch&) {
                       input->become(0, 0);
                       setNonBlocking(0);
                     },
                     [input](pid_t, const Scratch&) {
                       input->closeEnd(0);
                       trickle(input->ends[1], manyUnits, 1000, 20ms);
                       input->closeBoth();
                     }};
     },
     0, "", whole},
    {"NonBlockingStdoutWithASlowReader", manyUnits,
     [] {
       auto output = makePipe();
       return Launch{{},
                     {},
                     [output](const Scratch&) {
                       output->become(1, 1);
                       setNonBlocking(1);
                     },
                     [output](pid_t, const Scratch& scratch) {
                       output->closeEnd(1);
                       std::string seen;
                       drain(output->ends[0], seen, std::chrono::steady_clock::now() + 15s, 1ms);
                       spill(scratch.path("out"), seen);
                       output->closeBoth();
                     }};
     },
     0, "", whole},
    // A terminal that hangs up while the program waits for an answer.
    {"TerminalHungUpWhileWaiting", twoUnits,
     [] {
       auto terminal = makeTerminal();
       return Launch{terminal->ends[1] < 0 ? "this machine has no pseudo-terminals" : "",
                     {},
                     [terminal](const Scratch&) {
                       ignore(SIGHUP);
                       dup2(terminal->ends[1], 0);
                       terminal->become(1, 1);
                     },
                     [terminal](pid_t, const Scratch& scratch) {
                       terminal->closeEnd(1);
                       std::string seen;
                       const auto deadline = std::chrono::steady_clock::now() + 10s;
                       while (seen.size() < firstPrompt.size() &&
                              std::chrono::steady_clock::now() < deadline) {
                         drain(terminal->ends[0], seen, std::chrono::steady_clock::now() + 200ms);
                       }
                       spill(scratch.path("out"), seen);
                       terminal->closeBoth();
                     }};
     },
     1, "atb-tracker: read error: Input/output error\n", firstPrompt.size()},
    // Memory runs out while the roster grows: named, and every line typed so far delivered.
    {"MemoryLimitWithAHugeRoster", hugeRoster(),
     [] {
       return Launch{{}, {}, [](const Scratch&) { limit(RLIMIT_AS, rlim_t{64} << 20); }, {}};
     },
     1, "atb-tracker: memory exhausted\n", std::nullopt,
     [](const Result& r) {
       const std::size_t units = occurrences(r.out, " ATB until action.");
       EXPECT_GT(units, 1000U);
       EXPECT_TRUE(r.out.ends_with("Slot: " + std::to_string(units) +
                                   " -------  Unit Name: ATB Value: \n\n"))
           << "the output ends "
           << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 200));
     },
     true},
    // An endless word where a number is wanted is skipped, not kept: memory stays small.
    {"EndlessWordFromDevZero",
     "",
     [] {
       return Launch{{},
                     {},
                     [](const Scratch&) { reopen(0, "/dev/zero", O_RDONLY); },
                     [](pid_t pid, const Scratch&) {
                       // Progress, not time: once it has read 64 MiB of the one word.
                       const long long enough = 64LL << 20;
                       waitFor(
                           pid, [&] { return bytesRead(pid) >= enough; },
                           "the tracker never read 64 MiB of /dev/zero");
                       const long peak = peakKiB(pid);
                       std::cout << "peak memory after reading " << bytesRead(pid)
                                 << " bytes of /dev/zero: " << peak << " KiB\n";
                       EXPECT_GT(peak, 0);
                       EXPECT_LT(peak, 16 * 1024);
                       kill(pid, SIGTERM);
                     }};
     },
     -SIGTERM,
     // The word that SIGTERM cut short is complained of, as one the input's end cuts short.
     "atb-tracker: \"" + repeated("", "\\0", 60) +
         "…\" is not a whole number; type a whole number.\n"
         "atb-tracker: terminated before the battle concluded.\n",
     firstPrompt.size(),
     {},
     true},
    // A complaint shows a short, harmless quote of the word, in one line.
    {"ControlBytesAndAMegabyteWordInAComplaint",
     "\x1B]0;owned\x07 " + std::string(1 << 20, '9') + " 1 A 100 Yes Yes\n",
     [] { return Launch{}; }, 0,
     "atb-tracker: \"\\033]0;owned\\007\" is not a whole number; type a whole number.\n"
     "atb-tracker: \"" +
         std::string(60, '9') +
         "…\" is out of range; type a whole number from -2147483648 to 2147483647.\n",
     whole},
    // Journals that are not what the tracker wrote.
    refusedJournal("JournalWithARejectedWord", "2\nVex\nabc\n98\n",
                   "line 3: the battle does not take \"abc\" there"),
    refusedJournal("JournalWithAGluedWord", "2\nVex\n98Kol\n",
                   "line 3: the battle takes only \"98\" of \"98Kol\" there"),
    refusedJournal("JournalWithAnUndoLine", "2\nVex\n98\n:undo\n",
                   "line 4: holds :undo, which is never journaled"),
    refusedJournal("JournalWithABlankLine", "2\n\nVex\n",
                   "line 2: is blank; a journal line holds one word"),
    refusedJournal("JournalWithTwoWordsOnALine", "2\nVex Kol\n98\n",
                   "line 2: \"Vex Kol\" is more than one word"),
    refusedJournal("JournalWithWordsAfterTheBattleConcluded", "1\nA\n100\nYes\nYes\nYes\n",
                   "line 6: comes after the battle concluded"),
    refusedJournal(
        "ForeignFileWithoutALineEnd", "{\"volume\": 7}",
        "line 1: \"{\\\"volume\\\": 7}\" has no line end; this is not a journal of a battle"),
    refusedJournal("ForeignFileWithLineEnds", "volume=7\nmuted=no\n",
                   "line 1: the battle does not take \"volume=7\" there"),
    refusedJournal("ForeignFileWithAnUnfinishedLine", "2\nVex\nnot a word",
                   "line 3: \"not a word\" is more than one word"),
    // The first wrong line is named, though a later one is wrong on its face.
    refusedJournal("ForeignFileWrongFromItsFirstLine", "volume=7\n\n",
                   "line 1: the battle does not take \"volume=7\" there"),
    // Bytes after the last line end that no crash in mid-write leaves: refused, not cut off.
    refusedJournal("JournalWithATornTailOfZeros", std::string("2\nVex\n98\n\0\0\0\0", 13),
                   "line 4: \"\\0\\0\\0\\0\" has no line end and holds control bytes, so it is not "
                   "taken for a word cut short; the file is left as it is"),
    // A change is one line with blanks in it, but never a tab.
    refusedJournal("JournalWithATornChangeHoldingATab", "2\nVex\n98\n:remove\t0",
                   "line 4: \":remove\\0110\" has no line end and holds control bytes, so it is "
                   "not taken for a word cut short; the file is left as it is"),
    refusedJournal("JournalWithATornTailAfterTheBattleConcluded", "1\nA\n100\nYes\nYes\nYe",
                   "line 6: comes after the battle concluded"),
    // A huge file that is no journal is refused in little memory, having read no more than its
    // first wrong line: one line of zeros with no line end, read to its end; a first line the
    // battle does not take, before a terabyte that is never read.
    {"HugeFileWithoutALineEnd",
     twoUnits,
     hugeJournal("", off_t{256} << 20),
     1,
     "atb-tracker: journal \"j.atb\" line 1: \"" + repeated("", "\\0", 60) +
         "…\" has no line end; this is not a journal of a battle\n",
     0,
     {},
     true},
    {"HugeFileWithAWrongFirstLine",
     twoUnits,
     hugeJournal("garbage\n", off_t{1} << 40),
     1,
     "atb-tracker: journal \"j.atb\" line 1: the battle does not take \"garbage\" there\n",
     0,
     {},
     true},
    // A journal that is standard error would take the complaints as words.
    {"JournalIsStandardError", twoUnits,
     [] {
       return Launch{{}, {"-j", "err"}, {}, {}};
     },
     1, "atb-tracker: journal \"err\": is standard error\n", 0},
    // With a standard descriptor closed, the journal does not take its number: the closed
    // stream fails as itself, and nothing but taken words reaches the journal.
    {"StdinClosedWithAJournal", twoUnits, journaled("", {}, [](const Scratch&) { close(0); }), 1,
     "atb-tracker: read error: Bad file descriptor\n", firstPrompt.size(),
     [](const Result& r) { EXPECT_EQ(r.journal, ""); }},
    {"StdoutClosedWithAJournal", twoUnits, journaled("", {}, [](const Scratch&) { close(1); }), 1,
     "atb-tracker: write error: Bad file descriptor\n", std::nullopt},
    {"StderrClosedWithAJournal", "1\nA\n100\nmaybe\nYes\nYes\n",
     journaled("", {}, [](const Scratch&) { close(2); }), 1, "", std::nullopt,
     [](const Result& r) { EXPECT_EQ(r.journal, "1\nA\n100\nYes\nYes\n"); }},
    // The file-size limit reached by the journal, SIGXFSZ at its default: named, and the journal
    // holds every word taken up to the limit, in order.
    {"JournalPastFileSizeLimit", manyUnits,
     journaled("", {},
               [](const Scratch&) {
                 reopen(1, "/dev/null", O_WRONLY);
                 signal(SIGXFSZ, SIG_DFL);
                 limit(RLIMIT_FSIZE, 1000);
               }),
     1,
     "atb-tracker: the answer is Unit44's countdown, not an ATB value: the ticks until Unit44 acts "
     "again (its base is 3, from an ATB value of 97).\n"
     "atb-tracker: journal \"j.atb\": cannot write: File too large\n",
     std::nullopt,
     [](const Result& r) {
       EXPECT_EQ(r.journal.size(), 1000U);
       EXPECT_TRUE(manyUnits.starts_with(r.journal)) << r.journal;
     }},
    // A page or an event stream is never written over or into the journal or a standard stream,
    // whatever the name it is given: refused before the battle, with nothing lost.
    {"EventsIntoTheJournal", twoUnits, journaled(std::nullopt, {"--events", "./j.atb"}), 2,
     "atb-tracker: \"./j.atb\" is named by \"--journal\" too; give each option a file of its "
     "own.\n",
     0, [](const Result& r) { EXPECT_EQ(r.journal, ""); }},
    {"PageOverTheJournalThroughALink", twoUnits,
     journaled(std::nullopt, {"--view", "page.html"},
               [](const Scratch&) {
                 if (symlink("j.atb", "page.html") != 0) {
                   _exit(126);
                 }
               }),
     1, "atb-tracker: view \"page.html\": is the journal; give it a file of its own\n", 0,
     [](const Result& r) { EXPECT_EQ(r.journal, ""); }},
    {"PageOverStandardOutput", twoUnits, [] { return Launch{{}, {"--view", "out"}, {}, {}}; }, 1,
     "atb-tracker: view \"out\": is standard output; give it a file of its own\n", 0},
    {"EventsIntoStandardInput", twoUnits, [] { return Launch{{}, {"--events", "in"}, {}, {}}; },
     1, "atb-tracker: events \"in\": is standard input; give it a file of its own\n", 0},
    // A stream that takes nothing is refused before the battle, not at its first wait.
    {"EventsToAFullDevice", twoUnits,
     [] { return Launch{{}, {"--events", "/dev/full"}, {}, {}}; }, 1,
     "atb-tracker: events \"/dev/full\": cannot write: No space left on device\n", 0},
    // A journal that is a link to nowhere is refused: following it would create a file wherever
    // the link points.
    {"JournalALinkToNowhere", twoUnits,
     journaled(std::nullopt, {},
               [](const Scratch&) {
                 if (symlink("elsewhere.atb", "j.atb") != 0) {
                   _exit(126);
                 }
               }),
     1, "atb-tracker: journal \"j.atb\": cannot open: No such file or directory\n", 0,
     [](const Result& r) { EXPECT_EQ(r.journal, "") << "a file was made through the link"; }},
    // Memory runs out while the journal is replayed: named, and the journal left whole.
    {"MemoryExhaustedOnResume", "",
     [] {
       return journaled(hugeNameJournal(), {},
                        [](const Scratch&) { limit(RLIMIT_AS, rlim_t{64} << 20); })();
     },
     1, "atb-tracker: memory exhausted\n", 0,
     [](const Result& r) { EXPECT_TRUE(r.journal == hugeNameJournal()) << "the journal changed"; },
     true},
    // A journal removed mid-battle is written anew at its path, with every word.
    {"JournalRemovedMidBattle", twoUnits,
     [] {
       auto input = makePipe();
       Launch how{{},
                  {"-j", "j.atb"},
                  [input](const Scratch&) { input->become(0, 0); },
                  [input](pid_t, const Scratch& scratch) {
                    input->closeEnd(0);
                    const std::string first = "2\nVex\n";
                    ASSERT_EQ(write(input->ends[1], first.data(), first.size()), 6);
                    // Wait for both words to be journaled, then take the file away.
                    // (The deadline only turns a hang into a failure.)
                    const auto deadline = std::chrono::steady_clock::now() + 120s;
                    while (slurp(scratch.path("j.atb")) != "2\nVex\n") {
                      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                          << "the first words never reached the journal";
                      std::this_thread::sleep_for(1ms);
                    }
                    std::remove(scratch.path("j.atb").c_str());
                    const std::string rest = twoUnits.substr(first.size() - 1);
                    ASSERT_EQ(write(input->ends[1], rest.data(), rest.size()),
                              static_cast<ssize_t>(rest.size()));
                    input->closeBoth();
                  }};
       how.journal = "";
       return how;
     },
     0,
     "atb-tracker: journal \"j.atb\" was removed or renamed while the battle ran; written anew "
     "with every word\n",
     whole,
     [](const Result& r) { EXPECT_EQ(r.journal, "2\nVex\n98\nKol\n99\nYes\nYes\nYes\nYes\n"); }},
    // Another program changes the journal mid-battle: before it writes or cuts anything, the
    // tracker finds the file is not as it left it, says so, and stops with the file as the other
    // left it.
    {"JournalCutShortMidBattle", "2\nVex\n98\nKol\n99\n",
     changedMidBattle([](const char* journal) { truncate(journal, 2); }, "Kol\n99\n"), 1,
     changedJournal("it holds 2 bytes where the tracker left 9"), whole,
     [](const Result& r) { EXPECT_EQ(r.journal, "2\n"); }},
    {"JournalAppendedToMidBattleThenUndo", "2\nVex\n98\n",
     changedMidBattle(
         [](const char* journal) { std::ofstream(journal, std::ios::app) << "JUNK\n"; }, ":undo\n"),
     1, changedJournal("it holds 14 bytes where the tracker left 9"), whole,
     [](const Result& r) { EXPECT_EQ(r.journal, "2\nVex\n98\nJUNK\n"); }},
    {"JournalLastLineRewrittenMidBattleThenUndo", "2\nVex\n98\n",
     changedMidBattle(
         [](const char* journal) {
           const int fd = open(journal, O_WRONLY);
           EXPECT_EQ(pwrite(fd, "97", 2, 6), 2);
           close(fd);
         },
         ":undo\n"),
     1, changedJournal("its last line is no longer \"98\""), whole,
     [](const Result& r) { EXPECT_EQ(r.journal, "2\nVex\n97\n"); }},
    // Words typed ahead of :undo are live input: everything between two undos is shown, and
    // the battle's output is not held back in memory.
    {"UndoWithInputTypedAhead",
     "2\nA\n100\nB\n99\nYes\n:undo\nYes\nYes\nNo\nYes\n:undo\nYes\nYes\nYes\n", journaled(std::nullopt),
     0, "atb-tracker: took back \"Yes\"\natb-tracker: took back \"Yes\"\n", std::nullopt,
     [](const Result& r) {
       const std::size_t asked = occurrences(r.out, "Is battle over");
       EXPECT_EQ(asked, 2U);
       EXPECT_EQ(r.journal, "2\nA\n100\nB\n99\nYes\nYes\nNo\nYes\nYes\nYes\n");
     }},
    // A number means its value at the guarded turn end: -0 is slot 0, which holds nothing.
    {"MinusZeroAtTheHeldSlot", "2\nA\n-900\nB\n99\nNo\nNo\nYes\nNo\n0\n-0\n1\n5\nNo\n",
     journaled(std::nullopt), 1,
     "atb-tracker: slot 0 (A) is not holding an action; the one holding an action is B (slot 1).\n"
     "atb-tracker: slot 0 (A) is not holding an action; the one holding an action is B (slot 1).\n"
     "atb-tracker: the answer is B's countdown, not an ATB value: the ticks until B acts again "
     "(its base is 1, from an ATB value of 99).\n"
     "atb-tracker: input ended before the battle concluded; the battle is kept in \"j.atb\"; to "
     "go on with it, type: atb-tracker -j j.atb\n",
     std::nullopt,
     [](const Result& r) {
       EXPECT_EQ(r.journal, "2\nA\n-900\nB\n99\nNo\nNo\nYes\nNo\n1\n5\nNo\n");
     }},
    // A number word longer than a block is read whole, never in part.
    {"NumberWordLongerThanABlock", "1\nA\n" + std::string(65535, '0') + "95\n",
     journaled(std::nullopt), 1,
     "atb-tracker: input ended before the battle concluded; the battle is kept in \"j.atb\"; to "
     "go on with it, type: atb-tracker -j j.atb\n",
     std::nullopt,
     [](const Result& r) {
       EXPECT_NE(r.out.find("A has 5 ATB until action."), std::string::npos);
       EXPECT_EQ(r.journal, "1\nA\n95\n");
     }},
    // In a log of both streams, a table hint follows the dialogue it is about.
    {"TableHintInALogOfBothStreams", "1\nA\n100\nYes\nmaybe\nYes\n",
     journaled(std::nullopt, {}, [](const Scratch&) { dup2(1, 2); }), 0, "", std::nullopt,
     [](const Result& r) {
       const std::size_t asked = r.out.find("Is battle over? Yes or No?");
       const std::size_t hint = r.out.find("\"maybe\" is neither Yes nor No");
       ASSERT_NE(hint, std::string::npos) << r.out;
       EXPECT_LT(asked, hint) << r.out;
     }},
    // C1 controls in a name are escaped as C0 controls are: no CSI reaches the terminal.
    {"StatusWithC1ControlsInAName", "1 x\xc2\x9b" "2Jy 100 Yes Yes\n",
     [] { return Launch{{}, {"--status"}, {}, {}}; }, 0,
     "atb-tracker: turn 1 · actions 0 of 1 · soonest: x\\302\\2332Jy 0\n"
     "atb-tracker: turn 1 · actions 1 of 1 · soonest: x\\302\\2332Jy 0\n"
     "atb-tracker: turn 2 · actions 0 of 1 · soonest: x\\302\\2332Jy 0\n",
     whole},
    // Status lines follow units, not names, and show names as complaints quote them.
    {"StatusWithTwoUnitsOfOneName", "2 A 99 A 98 No No Yes Yes 1 5 No\n",
     [] { return Launch{{}, {"--status"}, {}, {}}; }, 0,
     "atb-tracker: turn 1 · actions 0 of 2 · soonest: A 1, A 2\n"
     "atb-tracker: turn 1 · actions 1 of 2 · soonest: A 2, A 777 · holding an action: A (slot 0)\n"
     "atb-tracker: turn 1 · actions 2 of 2 · soonest: A 2, A 776 · holding an action: A (slot 0)\n"
     "atb-tracker: turn 2 · actions 2 of 2 · soonest: A 5, A 776 · holding an action: A (slot 0)\n"
     "atb-tracker: turn 2 · actions 0 of 2 · soonest: A 5, A 776 · holding an action: A (slot 0)\n",
     whole},
    {"StatusWithEscapeBytesInAName", "1 \x1B]0;owned\x07\x1B[2K 100 Yes Yes\n",
     [] { return Launch{{}, {"--status"}, {}, {}}; }, 0,
     "atb-tracker: turn 1 · actions 0 of 1 · soonest: \\033]0;owned\\007\\033[2K 0\n"
     "atb-tracker: turn 1 · actions 1 of 1 · soonest: \\033]0;owned\\007\\033[2K 0\n"
     "atb-tracker: turn 2 · actions 0 of 1 · soonest: \\033]0;owned\\007\\033[2K 0\n",
     whole},
    // The files written for others, the page and the events, never lose or replace a byte of
    // anyone's, and never stall the battle.
    // One file not made yet, named twice: the events would go into a file the page's next
    // replace unlinks.
    {"PageAndEventsOneFileNotMadeYet", twoUnits,
     [] { return Launch{{}, {"--view", "p.html", "--events", "./p.html"}, {}, {}}; }, 2,
     "atb-tracker: \"./p.html\" is named by \"--view\" too; give each option a file of its own.\n",
     0,
     [](const Result& r) {
       EXPECT_FALSE(std::filesystem::exists(r.dir + "p.html")) << "a file was made";
     }},
    // A file of the user's put in the page's place mid-battle, one the tracker may not write (it
    // runs as nobody when the test is root and nobody may start it): left as it is, said once,
    // and the battle goes on.
    {"ReadOnlyFileInThePagesPlaceMidBattle", twoUnits,
     [] {
       auto input = makePipe();
       constexpr id_t nobody = 65534;
       const bool asNobody = geteuid() == 0 && mayStartTrackerAs(nobody);
       if (geteuid() == 0 && !asNobody) {
         // The row holds for root all the same: the file is told apart by what it is, not by
         // whether it may be written.
         std::cout << "note: nobody may not start " << ATB_TRACKER
                   << " (a folder above it is closed to others): the row runs as root\n";
       }
       Launch how{{},
                  {"--view", "p.html"},
                  [input, asNobody](const Scratch&) {
                    input->become(0, 0);
                    if (asNobody) {
                      setgroups(0, nullptr);
                      // Should the system refuse, the row runs as root, and holds all the same.
                      if (setgid(nobody) == 0) {
                        static_cast<void>(setuid(nobody));
                      }
                    }
                  },
                  [input](pid_t pid, const Scratch& scratch) {
                    input->closeEnd(0);
                    const std::string page = scratch.path("p.html");
                    waitFor(
                        pid, [&] { return slurp(page).find("Setting up") != std::string::npos; },
                        "the first page was never written");
                    const std::string notes = scratch.path("notes");
                    spill(notes, "notes for tonight\n");
                    chmod(notes.c_str(), 0444);
                    ASSERT_EQ(rename(notes.c_str(), page.c_str()), 0);
                    ASSERT_EQ(write(input->ends[1], twoUnits.data(), twoUnits.size()),
                              static_cast<ssize_t>(twoUnits.size()));
                    input->closeBoth();
                  }};
       how.before = [](const Scratch& scratch) { chmod(scratch.path("").c_str(), 0777); };
       return how;
     },
     0,
     "atb-tracker: view \"p.html\": another file took its place; it is left as it is, and the "
     "page is no longer written\n",
     whole,
     [](const Result& r) { EXPECT_EQ(slurp(r.dir + "p.html"), "notes for tonight\n"); }},
    // An events file whose last line was cut short (a size limit, a full disk): the next run
    // begins on a line of its own, and the torn line stays as it was.
    {"EventsAfterATornLastLine", twoUnits,
     [] {
       Launch how{{}, {"--events", "ev.jsonl"}, {}, {}};
       how.before = [](const Scratch& scratch) {
         spill(scratch.path("ev.jsonl"),
               "{\"seq\":1,\"type\":\"format\",\"version\":2}\n{\"seq\":2,\"type\":\"ask");
       };
       return how;
     },
     0, "", whole,
     [](const Result& r) {
       const std::string events = slurp(r.dir + "ev.jsonl");
       const std::string before =
           "{\"seq\":1,\"type\":\"format\",\"version\":2}\n{\"seq\":2,\"type\":\"ask\n";
       ASSERT_TRUE(events.starts_with(before + "{\"seq\":1,\"type\":\"format\"")) << events;
       expectWholeLines(events.substr(before.size()));
     }},
    // A file of the user's, or an old journal, named for the events: refused before the battle,
    // and left as it was.
    {"EventsIntoAFileOfTheUsers", twoUnits,
     [] {
       Launch how{{}, {"--events", "notes.md"}, {}, {}};
       how.before = [](const Scratch& scratch) { spill(scratch.path("notes.md"), "2\nVex\n"); };
       return how;
     },
     1,
     "atb-tracker: events \"notes.md\": holds something else than events; give it a file of its "
     "own\n",
     0, [](const Result& r) { EXPECT_EQ(slurp(r.dir + "notes.md"), "2\nVex\n"); }},
    // Another tracker's journal, named by a second tracker's events or page: refused before the
    // battle, and the journal goes on taking the first tracker's words.
    {"EventsIntoAnotherTrackersJournal", twoUnits,
     besideAnotherTracker(
         {"-j", "battle.atb"}, {"--events", "battle.atb"},
         [](const OtherTracker& other, const Scratch& scratch) {
           other.type("2\n");
           waitFor([&] { return slurp(scratch.path("battle.atb")) == "2\n"; },
                   "the other tracker's word never reached its journal");
         },
         [](const OtherTracker& other, const Scratch& scratch) {
           other.type("Vex\n");
           waitFor([&] { return slurp(scratch.path("battle.atb")) == "2\nVex\n"; },
                   "the other tracker's journal no longer takes its words");
         }),
     1,
     "atb-tracker: events \"battle.atb\": is in use by another atb-tracker; give it a file of "
     "its own\n",
     0},
    {"PageOverAnotherTrackersEmptyJournal", twoUnits,
     besideAnotherTracker(
         {"-j", "battle.atb"}, {"--view", "battle.atb"}, {},
         [](const OtherTracker& other, const Scratch& scratch) {
           EXPECT_EQ(slurp(scratch.path("battle.atb")), "");
           other.type("2\n");
           waitFor([&] { return slurp(scratch.path("battle.atb")) == "2\n"; },
                   "the other tracker's journal no longer takes its words");
         }),
     1,
     "atb-tracker: view \"battle.atb\": is in use by another atb-tracker; give it a file of its "
     "own\n",
     0},
    // Events written without waiting for a reader: one that keeps its FIFO open but never reads
    // costs the battle nothing but what is dropped, said once.
    {"EventsFifoWhoseReaderStopsReading", manyEvents,
     eventsToAFifo([](pid_t pid, int reader) {
       EXPECT_TRUE(exitsWithin(pid, 15s)) << "the battle waited for the reader";
       std::string seen;
       drain(reader, seen, std::chrono::steady_clock::now() + 10s);
       EXPECT_TRUE(seen.starts_with("{\"seq\":1,\"type\":\"format\",\"version\":2}\n"));
       expectWholeLines(seen);
     }),
     0, droppedEvents, std::nullopt},
    // A reader of about 20 lines a second does not pace the battle either.
    {"EventsFifoWithASlowReader", manyEvents,
     eventsToAFifo([](pid_t pid, int reader) {
       const auto start = std::chrono::steady_clock::now();
       std::string seen;
       char bytes[400];
       while (!exitsWithin(pid, 50ms) && std::chrono::steady_clock::now() - start < 20s) {
         const ssize_t got = read(reader, bytes, sizeof bytes);
         if (got > 0) {
           seen.append(bytes, static_cast<std::size_t>(got));
         }
       }
       EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "the reader paced the battle";
       drain(reader, seen, std::chrono::steady_clock::now() + 10s);
       expectWholeLines(seen);
       EXPECT_NE(seen.find("\"type\":\"concluded\""), std::string::npos)
           << "the last events never came";
     }),
     0, droppedEvents, std::nullopt},
    // Two trackers appending to one events file would interleave their lines.
    {"TwoTrackersOnOneEventsFile", twoUnits,
     besideAnotherTracker({"--events", "ev.jsonl"}, {"--events", "ev.jsonl"}, {},
                          [](const OtherTracker&, const Scratch& scratch) {
                            EXPECT_EQ(occurrences(slurp(scratch.path("ev.jsonl")), "\"format\""),
                                      1U);
                          }),
     1,
     "atb-tracker: events \"ev.jsonl\": is in use by another atb-tracker; give it a file of its "
     "own\n",
     0},
    // Two trackers on one page: it would show whichever wrote last.
    {"TwoTrackersOnOnePage", twoUnits,
     besideAnotherTracker(
         {"--view", "p.html"}, {"--view", "p.html"}, {},
         [](const OtherTracker&, const Scratch& scratch) {
           EXPECT_NE(slurp(scratch.path("p.html")).find("Counting the units"), std::string::npos);
           EXPECT_EQ(namesIn(scratch.path("")),
                     (std::vector<std::string>{"err", "in", "out", "p.html"}));
         }),
     1,
     "atb-tracker: view \"p.html\": is in use by another atb-tracker; give it a file of its own\n",
     0},
    // An events file removed mid-battle: said once; nothing more is written, into a file nobody
    // would find, nor anew.
    {"EventsFileRemovedMidBattle", twoUnits,
     [] {
       auto input = makePipe();
       return Launch{{},
                     {"--events", "ev.jsonl"},
                     [input](const Scratch&) { input->become(0, 0); },
                     [input](pid_t pid, const Scratch& scratch) {
                       input->closeEnd(0);
                       const std::string first = "2 Vex 98\n";
                       ASSERT_EQ(write(input->ends[1], first.data(), first.size()),
                                 static_cast<ssize_t>(first.size()));
                       waitFor(
                           pid,
                           [&] {
                             return slurp(scratch.path("ev.jsonl")).find("\"answer\"") !=
                                    std::string::npos;
                           },
                           "the first events never came");
                       std::remove(scratch.path("ev.jsonl").c_str());
                       const std::string rest = twoUnits.substr(first.size() - 1);
                       ASSERT_EQ(write(input->ends[1], rest.data(), rest.size()),
                                 static_cast<ssize_t>(rest.size()));
                       input->closeBoth();
                     }};
     },
     0,
     "atb-tracker: events \"ev.jsonl\": was removed or renamed while the battle ran; no more "
     "events are written\n",
     whole,
     [](const Result& r) { EXPECT_FALSE(std::filesystem::exists(r.dir + "ev.jsonl")); }},
    // A page's name as long as a name may be, less a little: its temporary file's name fits too.
    {"PageWithA250ByteName", twoUnits,
     [] { return Launch{{}, {"--view", std::string(245, 'p') + ".html"}, {}, {}}; }, 0, "", whole,
     [](const Result& r) {
       const std::string page = std::string(245, 'p') + ".html";
       EXPECT_NE(slurp(r.dir + page).find("Battle concluded"), std::string::npos);
       EXPECT_EQ(namesIn(r.dir), (std::vector<std::string>{"err", "in", "out", page}));
     }},
    // A FIFO that nothing reads is refused at once, never waited on in silence.
    {"EventsFifoWithoutAReader", twoUnits,
     [] {
       Launch how{{}, {"--events", "ev.fifo"}, {}, {}};
       how.before = [](const Scratch& scratch) {
         ASSERT_EQ(mkfifo(scratch.path("ev.fifo").c_str(), 0600), 0);
       };
       return how;
     },
     1, "atb-tracker: events \"ev.fifo\": no program reads this FIFO; start its reader first\n",
     0},
    // Events into the terminal that is standard output would mix JSON with the dialogue.
    {"EventsIntoTheTerminalThatIsStandardOutput", twoUnits,
     [] {
       auto terminal = makeTerminal();
       return Launch{terminal->ends[1] < 0 ? "this machine has no pseudo-terminals" : "",
                     {"--events", "/dev/stdout"},
                     [terminal](const Scratch&) { terminal->become(1, 1); },
                     [terminal](pid_t pid, const Scratch&) {
                       terminal->closeEnd(1);
                       EXPECT_TRUE(exitsWithin(pid, 15s));
                       std::string seen;
                       drain(terminal->ends[0], seen, std::chrono::steady_clock::now() + 300ms);
                       EXPECT_EQ(seen, "") << "written to the terminal";
                       terminal->closeBoth();
                     }};
     },
     1,
     "atb-tracker: events \"/dev/stdout\": is standard output; give it a file of its own\n",
     std::nullopt},
    // What runs killed while they replaced the page left beside it is removed: only files named
    // as the tracker names them for this page (now, or as it did before), unlocked, that hold
    // nothing or the start of a page.
    {"LeftoversOfKilledRunsBesideThePage", twoUnits,
     [] {
       auto locked = std::make_shared<int>(-1);
       Launch how{{}, {"--view", "p.html"}, {}, [locked](pid_t pid, const Scratch&) {
                    EXPECT_TRUE(exitsWithin(pid, 15s));
                    close(*locked);
                  }};
       how.before = [locked](const Scratch& scratch) {
         spill(scratch.path("p.html"), pageMarker + "<html><body>an old page");
         spill(scratch.path(".p.html.atb-Ab12Cd"), pageMarker.substr(0, 30));
         spill(scratch.path(".p.html.atb-x9Y8z7"), "");
         spill(scratch.path("p.html.new-4242-1"), pageMarker + "<html>");
         // Not the tracker's: a name it does not give, what no page holds, a file in use.
         spill(scratch.path("p.html.new-1-x"), pageMarker);
         spill(scratch.path(".p.html.atb-notes1"), "my notes\n");
         spill(scratch.path(".p.html.atb-inUse1"), pageMarker);
         *locked = open(scratch.path(".p.html.atb-inUse1").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(flock(*locked, LOCK_EX | LOCK_NB), 0);
       };
       return how;
     },
     0, "", whole,
     [](const Result& r) {
       EXPECT_EQ(namesIn(r.dir),
                 (std::vector<std::string>{".p.html.atb-inUse1", ".p.html.atb-notes1", "err", "in",
                                           "out", "p.html", "p.html.new-1-x"}));
       EXPECT_EQ(slurp(r.dir + ".p.html.atb-notes1"), "my notes\n");
       EXPECT_NE(slurp(r.dir + "p.html").find("Battle concluded"), std::string::npos);
     }},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Descriptors, FaultTest, ::testing::ValuesIn(rows), rowName);

}  // namespace
