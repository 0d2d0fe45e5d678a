// The real program on real descriptors that fail: full devices, closed descriptors, a reader that
// has gone, limits on file size and memory, non-blocking descriptors, a terminal that hangs up.
// Every row says what the program must do: its status, its complaint, and what standard output
// holds (everything up to the fault, byte for byte, and never a byte lost before it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

#include "in_memory.hpp"
#include "scripted_battle.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define ATB_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ATB_UNDER_ASAN 1
#endif
#endif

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
    for (const char* name : {"in", "out", "err", "j.atb", "elsewhere.atb"}) {
      std::remove(path(name).c_str());
    }
    rmdir(dir_.c_str());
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
          slurp(scratch.path("err")), slurp(scratch.path("j.atb"))};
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
                       std::this_thread::sleep_for(3s);
                       const long peak = peakKiB(pid);
                       std::cout << "peak memory after reading /dev/zero for 3 s: " << peak
                                 << " KiB\n";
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
     1, "atb-tracker: journal \"j.atb\": cannot write: File too large\n", std::nullopt,
     [](const Result& r) {
       EXPECT_EQ(r.journal.size(), 1000U);
       EXPECT_TRUE(manyUnits.starts_with(r.journal)) << r.journal;
     }},
    // A page or an event stream is never written over or into the journal or a standard stream,
    // whatever the name it is given: refused before the battle, with nothing lost.
    {"EventsIntoTheJournal", twoUnits, journaled(std::nullopt, {"--events", "./j.atb"}), 1,
     "atb-tracker: events \"./j.atb\": is the journal; give it a file of its own\n", 0,
     [](const Result& r) { EXPECT_EQ(r.journal, ""); }},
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
     "atb-tracker: slot 0 (A) is not holding an action; holding one: B (slot 1).\n"
     "atb-tracker: slot 0 (A) is not holding an action; holding one: B (slot 1).\n"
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
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Descriptors, FaultTest, ::testing::ValuesIn(rows), rowName);

}  // namespace
