#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/stream_error.hpp"

namespace atb::journal {

// Input that replays: a journal's words, then whatever was typed but not yet read when the
// battle was replayed afresh, then the live stream. `beforeLive` runs before what was typed
// ahead is handed out and each time the live stream is about to be asked for more, told
// whether the program may wait for the user then (the live stream has nothing ready, so far
// as can be told); when it returns false the input ends there.
//
// The journal's words are read where they stand, a block at a time, never copied whole. The
// journal may grow only once all of them are read: appending may move its bytes.
class ReplayInput : public console::FallibleBuffer {
 public:
  ReplayInput(std::string_view journal, std::string carried, std::streambuf& live,
              std::function<bool(bool mayWait)> beforeLive);

  // What this buffer holds and has not handed out yet; it is taken by this call.
  [[nodiscard]] std::string takeUnread();

 protected:
  int_type underflow() override;

 private:
  std::string_view journal_;
  // How much of the journal is replayed, and how much of that was handed out.
  std::size_t journalSize_;
  std::size_t journalHandedOut_ = 0;
  std::string carried_;
  bool carriedHandedOut_ = false;
  std::streambuf& live_;
  std::function<bool(bool mayWait)> beforeLive_;
  std::unique_ptr<char[]> block_;
};

}  // namespace atb::journal
