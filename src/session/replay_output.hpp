#pragma once

#include <string>

#include "console/stream_error.hpp"

namespace atb::session {

// Output while a battle is replayed: first thrown away (what the replayed words brought is on
// screen already, or was in an earlier session), then held back (what followed the last
// replayed word: the question now waiting), then, once released, passed on to the live
// stream as it comes.
class ReplayOutput : public console::FallibleBuffer {
 public:
  enum class Mode { discard, hold, pass };
  explicit ReplayOutput(std::streambuf& live);

  void setMode(Mode mode) { mode_ = mode; }
  // Starts over in `mode`, with nothing held back.
  void restart(Mode mode) {
    held_.clear();
    mode_ = mode;
  }
  [[nodiscard]] Mode mode() const { return mode_; }
  // Writes what was held back and passes everything on from now.
  void release();

 protected:
  int_type overflow(int_type byte) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool put(const char* text, std::streamsize count);

  std::streambuf& live_;
  Mode mode_ = Mode::pass;
  std::string held_;
};

}  // namespace atb::session
