#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/stream_error.hpp"

namespace atb::session {

// Input that replays: the text given first (a journal's words, and whatever was typed but not
// yet read when the battle was replayed afresh), then the live stream. `beforeLive` runs each
// time the live stream is about to be asked for more, which is when the program may wait for
// the user; when it returns false the input ends there.
class ReplayInput : public console::FallibleBuffer {
 public:
  ReplayInput(std::string first, std::streambuf& live, std::function<bool()> beforeLive);

  // What this buffer holds and has not handed out yet; it is taken by this call.
  [[nodiscard]] std::string takeUnread();

 protected:
  int_type underflow() override;

 private:
  std::string first_;
  std::streambuf& live_;
  std::function<bool()> beforeLive_;
  std::unique_ptr<char[]> block_;
  bool firstHandedOut_ = false;
};

}  // namespace atb::session
