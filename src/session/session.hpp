#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/network.hpp"
#include "console/output.hpp"

namespace atb::session {

// What the command line asked for around the battle.
struct SessionOptions {
  // Journal every word the battle takes to this file; resume from it when it holds words; let
  // the word :undo take the last one back.
  std::optional<std::string> journal;
  // A status line on the error stream once setup is done and after every readings report.
  bool status = false;
  // The error stream shares its file with the output: each status line is written in its place
  // in the dialogue, which is flushed first. Otherwise status lines follow the dialogue as it is
  // flushed, without a write of their own.
  bool statusInPlace = false;
  // The width of the terminal that shows the status lines, in characters, asked before each
  // line: they are made to fit it. Empty, or 0, when the error stream is no terminal.
  std::function<std::size_t()> statusWidth;
  // Keep an HTML page showing the battle for a second screen in this file, rewritten whole each
  // time the program is about to wait for input and when it stops.
  std::optional<std::string> view;
  // Append the battle's events to this file as JSON Lines, at the same times.
  std::optional<std::string> events;
  // Serve the page live over HTTP at this address.
  std::optional<console::ListenAddress> serve;
  // The options that shape a battle at the table, as typed on the command line and ready for a
  // shell (--status): a hint that names a command to go on with a battle repeats them.
  std::vector<std::string> repeated;
};

// The command that plays the battle journaled in `file` (as the shell takes it) the way this one
// is played: "atb-tracker -j FILE", then the options to repeat.
[[nodiscard]] inline std::string journalCommand(std::string_view file,
                                                const std::vector<std::string>& repeated) {
  std::string command = "atb-tracker -j ";
  command += file;
  for (const std::string& option : repeated) {
    command += ' ';
    command += option;
  }
  return command;
}

// One battle on the given streams, wrapped as `options` say. Returns the exit status.
[[nodiscard]] int runSession(const SessionOptions& options, std::istream& in, std::ostream& out,
                             std::ostream& err, console::Flushing flushing);

}  // namespace atb::session
