#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace atb::cli {

enum class Request { battle, help, version, badArgument };

struct CommandLine {
  Request request = Request::battle;
  // The first argument that is not understood, for Request::badArgument.
  std::string_view badArgument;
  // For Request::badArgument: the argument is an option that needs a value and came last.
  bool valueMissing = false;
  // -j/--journal FILE, and --status, for a battle.
  std::optional<std::string_view> journal{};
  // For Request::badArgument: the argument is a journal option given after `journal`, naming
  // this one.
  std::optional<std::string_view> secondJournal{};
  bool status = false;
  // --view FILE and --events FILE: the page for a second screen and the event stream.
  std::optional<std::string_view> view{};
  std::optional<std::string_view> events{};
  // --serve [ADDRESS:]PORT: where the live view is served.
  std::optional<std::string_view> serve{};
  // For Request::badArgument: what is wrong with a --serve, said as it is.
  std::string serveComplaint{};
  // For Request::badArgument: `badArgument` names a file that option `clashOption` names too,
  // or gives that option a second file, `clash` being the first.
  std::optional<std::string_view> clash{};
  std::string_view clashOption{};
};

// No arguments: a battle. Any argument that is not an option below is bad, whatever else is
// given (the first mistake is reported, with the options given anywhere for its hint);
// otherwise the first of -h/--help and --version wins. -j/--journal, --view and --events take
// the next argument as their FILE (or --journal=FILE and so on); a second of any of them, in any
// spelling, is bad, and so are two of them naming the same file. "--" ends the options, and since
// the tracker takes no operands, anything after it is bad.
[[nodiscard]] CommandLine parseCommandLine(std::span<const char* const> arguments);

// The options given that shape a battle at the table, as they are typed at a shell: a hint that
// names a command to go on with a battle repeats them. A new such option is added here.
[[nodiscard]] std::vector<std::string> repeatedOptions(const CommandLine& commandLine);

// Everything but a battle: help or version on `out`, or a complaint on `err` that names the bad
// argument (and, when it names a file, how to replay it). Returns the exit status.
[[nodiscard]] int answerCommandLine(const CommandLine& commandLine, std::ostream& out,
                                    std::ostream& err);
// The same, on standard output and standard error.
[[nodiscard]] int answerCommandLine(const CommandLine& commandLine);

}  // namespace atb::cli
