#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "session/session.hpp"

namespace atb::cli {

enum class Request { battle, help, version, badArgument };

struct CommandLine {
  Request request = Request::battle;
  // The first argument that is not understood, for Request::badArgument.
  std::string_view badArgument;
  // For Request::badArgument: what is wrong, said in full; empty for an argument that is no
  // option at all ("unknown argument"), whose hint is made when it is said.
  std::string complaint{};
  // What the options give the session, parsed once: for a battle, and for a bad command line
  // the options given anywhere, whose `repeated` a hint repeats. The options that depend on the
  // process's streams (where status lines go) are the caller's to fill in.
  session::SessionOptions options{};
};

// No arguments: a battle. Any argument that is not an option of the table of options (in
// command_line.cpp) is bad, whatever else is given (the first mistake is reported, with the
// options given anywhere for its hint); otherwise the first of -h/--help and --version wins. An
// option with a value takes the next argument (or --journal=FILE and so on); a second of any of
// them, in any spelling, is bad, and so are two options naming the same file. "--" ends the
// options, and since the tracker takes no operands, anything after it is bad.
[[nodiscard]] CommandLine parseCommandLine(std::span<const char* const> arguments);

// Everything but a battle: help or version on `out`, or a complaint on `err` that names the bad
// argument (and, when it names a file, how to replay it). Returns the exit status.
[[nodiscard]] int answerCommandLine(const CommandLine& commandLine, std::ostream& out,
                                    std::ostream& err);
// The same, on standard output and standard error.
[[nodiscard]] int answerCommandLine(const CommandLine& commandLine);

}  // namespace atb::cli
