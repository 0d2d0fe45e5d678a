#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "combat/flow.hpp"
#include "console/dialogue.hpp"

namespace atb::testing {

// What one battle printed and how it ended, run in-process on the given input.
struct Transcript {
  std::string out;
  std::string err;
  int status = -1;
};

inline Transcript runInMemory(std::string_view input) {
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  std::ostringstream err;
  console::Dialogue dialogue(in, out, err);
  const int status = combat::runBattle(dialogue);
  return {out.str(), err.str(), status};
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
