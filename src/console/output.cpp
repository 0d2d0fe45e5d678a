#include "console/output.hpp"

#include <ostream>

#include "console/stream_error.hpp"

namespace atb::console {

Output::Output(std::ostream& out, Flushing flushing)
    : out_(out), flushing_(flushing), block_(std::make_unique_for_overwrite<char[]>(blockSize_)) {}

char* Output::makeRoom(std::size_t size) {
  drain();
  if (size > blockSize_) {
    blockSize_ = size;
    block_ = std::make_unique_for_overwrite<char[]>(blockSize_);
  }
  return block_.get();
}

void Output::flush() {
  drain();
  if (streamHoldsText_) {
    out_.flush();
    streamHoldsText_ = false;
  }
  if (!following_.empty()) {
    followingStream_->write(following_.data(), static_cast<std::streamsize>(following_.size()));
    followingStream_->flush();
    following_.clear();
  }
}

void Output::drain() {
  if (pending_ > 0) {
    // A failed stream takes nothing more; writing to it again would only repeat the failure.
    if (!out_.fail()) {
      out_.write(block_.get(), static_cast<std::streamsize>(pending_));
      streamHoldsText_ = true;
    }
    drained_ += pending_;
    pending_ = 0;
  }
}

int Output::error() const { return errorOf(out_.rdbuf()); }

}  // namespace atb::console
