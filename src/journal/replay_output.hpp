#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/stream_error.hpp"

namespace atb::journal {

// Output while a battle is replayed: first thrown away (what the replayed words brought is on
// screen already, or was in an earlier session), then held back (what followed the last
// replayed word: the question now waiting), then, once released, passed on to the live
// stream as it comes.
//
// The dialogue's and the error stream's buffers hold back into one queue, so that released they
// come out in the order they were written: a status line before the question it belongs to.
class ReplayOutput : public console::FallibleBuffer {
 public:
  enum class Mode { discard, hold, pass };
  // What both buffers held back, in order.
  using Held = std::vector<std::pair<ReplayOutput*, std::string>>;

  ReplayOutput(std::streambuf& live, Held& held);

  void setMode(Mode mode) { mode_ = mode; }
  // Starts over in `mode`, with nothing held back, counting bytes afresh.
  void restart(Mode mode) {
    held_.clear();
    mode_ = mode;
    written_ = 0;
    lastLine_.clear();
    lastLineStart_ = 0;
  }
  // Writes what both buffers held back, in order, and passes everything on from now.
  void release();

  // What was written from byte `start` on (counted since the last restart), whatever the mode,
  // as long as no line end came before the last line: the question waiting for an answer, to
  // show again. No message spans a line end but those it ends with.
  [[nodiscard]] std::string since(std::uint64_t start) const;

 protected:
  int_type overflow(int_type byte) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool put(const char* text, std::streamsize count);
  bool passOn(const char* text, std::streamsize count);
  void remember(const char* text, std::size_t count);

  std::streambuf& live_;
  Held& held_;
  Mode mode_ = Mode::pass;
  std::uint64_t written_ = 0;
  // The last line written and where it started; a line starts after its line ends.
  std::string lastLine_;
  std::uint64_t lastLineStart_ = 0;
};

}  // namespace atb::journal
