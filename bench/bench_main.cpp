// atb-bench: times the tracker against `cat` delivering the very same bytes into a pipe.
//
// For every case it scripts a battle, runs the tracker once to keep its output, then alternates
// runs of the tracker and of `cat` on that output, each writing into a pipe that this program
// drains. It prints the medians, their ratio and the tracker's peak memory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "scripted_battle.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  bool timedOut = false;
};

void fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(2);
}

// Runs `argv` with standard input from `input` and standard output into a pipe, which is read
// to its end and written to `keep` when given; standard error goes to `errors`. Stops the
// program after `timeout`.
Run runIntoPipe(const std::vector<std::string>& argv, const fs::path& input,
                std::chrono::seconds timeout, const fs::path* keep = nullptr,
                const fs::path& errors = "/dev/null") {
  int ends[2];
  if (pipe(ends) != 0) {
    fail("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  // A group of its own, so that a timeout stops the tracker even when GNU time runs it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ) != 0) {
    fail("posix_spawnp " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[1]);

  std::ofstream kept;
  if (keep != nullptr) {
    kept.open(*keep, std::ios::binary);
  }
  Run run;
  static std::vector<char> buffer(1 << 20);
  const Clock::time_point deadline = start + timeout;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{ends[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
      kill(-child, SIGKILL);
      run.timedOut = true;
      break;
    }
    const ssize_t got = read(ends[0], buffer.data(), buffer.size());
    if (got <= 0) {
      break;
    }
    if (keep != nullptr) {
      kept.write(buffer.data(), got);
    }
  }
  close(ends[0]);
  waitpid(child, nullptr, 0);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Options {
  std::string tracker = "atb-tracker";
  int runs = 5;
  std::chrono::seconds timeout{120};
  std::string only;
  fs::path workDir = fs::temp_directory_path() / "atb-bench";
};

struct Case {
  std::string name;
  atb::bench::BattlePlan plan;
};

struct Figures {
  double tracker = 0;
  double cat = 0;
  std::optional<long> peakKb;
  std::uintmax_t outputBytes = 0;
  bool timedOut = false;
};

Figures measure(const Options& options, const Case& c) {
  const fs::path dir = options.workDir / c.name;
  fs::create_directories(dir);
  const fs::path input = dir / "in";
  const fs::path output = dir / "out";
  std::ofstream(input, std::ios::binary) << atb::bench::scriptBattle(c.plan);

  Figures figures;
  // GNU time measures the peak from a small parent of its own: a child of this larger program
  // would be charged with this program's memory too. Its figure is the last line it writes.
  const bool gnuTime = fs::exists("/usr/bin/time");
  std::vector<std::string> first = {options.tracker};
  if (gnuTime) {
    first.insert(first.begin(), {"/usr/bin/time", "-f", "%M"});
  }
  const Run firstRun = runIntoPipe(first, input, options.timeout, &output, dir / "err");
  if (firstRun.timedOut) {
    figures.timedOut = true;
    figures.tracker = firstRun.seconds;
    return figures;
  }
  if (gnuTime) {
    std::ifstream errors(dir / "err");
    std::string line;
    std::string last;
    while (std::getline(errors, line)) {
      last = line;
    }
    figures.peakKb = std::atol(last.c_str());
  }
  figures.outputBytes = fs::file_size(output);
  std::vector<double> tracker;
  std::vector<double> cat;
  for (int i = 0; i < options.runs; ++i) {
    const Run ours = runIntoPipe({options.tracker}, input, options.timeout);
    const Run theirs = runIntoPipe({"cat", output.string()}, "/dev/null", options.timeout);
    tracker.push_back(ours.seconds);
    cat.push_back(theirs.seconds);
  }
  figures.tracker = median(tracker);
  figures.cat = median(cat);
  return figures;
}

void print(const std::string& name, const Figures& f, const std::string& extra = "") {
  if (f.timedOut) {
    std::printf("%-34s did not finish within %.0f s\n", name.c_str(), f.tracker);
    return;
  }
  const std::string peak = f.peakKb ? std::to_string(*f.peakKb) + " KB" : "(no /usr/bin/time)";
  std::printf("%-34s %9.2f MB %10.4f s %10.4f s %7.2f %12s%s\n", name.c_str(),
              static_cast<double>(f.outputBytes) / 1e6, f.tracker, f.cat, f.tracker / f.cat,
              peak.c_str(), extra.c_str());
  std::fflush(stdout);
}

int usage() {
  std::cerr << "usage: atb-bench [--tracker PATH] [--runs N] [--timeout SECONDS] [--only NAME]\n"
               "                 [--work-dir DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--tracker") {
      options.tracker = value;
    } else if (flag == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (flag == "--timeout") {
      options.timeout = std::chrono::seconds(std::max(1, std::atoi(value.c_str())));
    } else if (flag == "--only") {
      options.only = value;
    } else if (flag == "--work-dir") {
      options.workDir = value;
    } else {
      return usage();
    }
  }
  if (argc % 2 == 0) {
    return usage();
  }

  const auto plan = [](std::int32_t units, std::optional<std::int64_t> actions,
                       std::optional<std::int32_t> countdown) {
    atb::bench::BattlePlan p;
    p.units = units;
    p.turnEnds = 3;
    p.actions = actions;
    p.countdown = countdown;
    if (countdown) {
      p.declineOneIn = 0;  // the same answers whatever the countdown
    }
    return p;
  };
  const std::vector<Case> cases = {
      {"10-units-3-turns", plan(10, {}, {})},
      {"100-units-3-turns", plan(100, {}, {})},
      {"1000-units-3-turns", plan(1000, {}, {})},
      {"50000-units-20-actions", plan(50000, 20, {})},
      {"200-units-countdown-1", plan(200, {}, 1)},
      {"200-units-countdown-2147483647", plan(200, {}, 2147483647)},
  };

  std::printf("tracker: %s; medians of %d alternated runs, output into a pipe\n",
              options.tracker.c_str(), options.runs);
  std::printf("%-34s %12s %12s %12s %7s %12s\n", "case", "output", "tracker", "cat", "ratio",
              "peak memory");
  std::optional<Figures> countdownOne;
  for (const Case& c : cases) {
    if (!options.only.empty() && c.name.find(options.only) == std::string::npos) {
      continue;
    }
    const Figures figures = measure(options, c);
    std::string extra;
    if (c.plan.countdown == 1) {
      countdownOne = figures;
    } else if (c.plan.countdown && countdownOne && !figures.timedOut) {
      char against[64];
      std::snprintf(against, sizeof against, "  (%.2f x countdown 1)",
                    figures.tracker / countdownOne->tracker);
      extra = against;
    }
    print(c.name, figures, extra);
  }
  return 0;
}
