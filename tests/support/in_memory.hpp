#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "combat/dialogue.hpp"
#include "combat/flow.hpp"
#include "session/session.hpp"

namespace atb::testing {

// What one battle printed and how it ended, run in-process on the given input.
struct Transcript {
  std::string out;
  std::string err;
  int status = -1;
};

// `battle` takes the dialogue and returns the exit status; the whole program's battle unless
// a test puts a part of it in its place.
template <typename Battle = decltype(&combat::runBattle)>
Transcript runInMemory(std::string_view input, Battle battle = &combat::runBattle) {
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  std::ostringstream err;
  combat::Dialogue dialogue(in, out, err);
  const int status = battle(dialogue);
  return {out.str(), err.str(), status};
}

// A whole session as `options` say, on the given input; with `oneLog`, both streams go to one
// log, returned as `out`.
inline Transcript runSessionInMemory(const session::SessionOptions& options, std::string_view input,
                                     bool oneLog = false) {
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  std::ostringstream err;
  const int status =
      session::runSession(options, in, out, oneLog ? out : err, console::Flushing::beforeWaiting);
  return {out.str(), err.str(), status};
}

// Words as typed at the table: each answer on a line of its own, a command with its arguments
// on its line.
inline std::string typedAtTheTable(std::string_view text) {
  std::istringstream words{std::string(text)};
  std::string lines;
  std::size_t arguments = 0;
  for (std::string word; words >> word;) {
    if (arguments > 0) {
      lines.back() = ' ';
      --arguments;
    } else if (const combat::CommandInfo* command = combat::findCommand(word)) {
      arguments = command->argumentCount;
    }
    lines += word + '\n';
  }
  return lines;
}

// Counts flushes, to check when text is pushed out.
class FlushCounter : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

}  // namespace atb::testing
