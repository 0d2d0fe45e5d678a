#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "console/output.hpp"

namespace atb::session {

// What the command line asked for around the battle.
struct SessionOptions {
  // Journal every word the battle takes to this file; resume from it when it holds words; let
  // the word :undo take the last one back.
  std::optional<std::string> journal;
  // A status line on the error stream after every readings report.
  bool status = false;
  // The error stream shares its file with the output: each status line is written in its place
  // in the dialogue, which is flushed first. Otherwise status lines follow the dialogue as it is
  // flushed, without a write of their own.
  bool statusInPlace = false;
};

// The word that takes back the last journaled word, with a journal.
inline constexpr const char* undoWord = ":undo";

// One battle on the given streams, wrapped as `options` say. Returns the exit status.
[[nodiscard]] int runSession(const SessionOptions& options, std::istream& in, std::ostream& out,
                             std::ostream& err, console::Flushing flushing);

}  // namespace atb::session
