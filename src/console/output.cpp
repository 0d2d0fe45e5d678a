/*
 * Gathers text in one block and passes it to a stream when room runs short, on a flush or at line
 * ends. Writers fill the space that room gives and then commit it; a flush drains the block first,
 * then writes the lines kept for the other stream, which keeps the two in order.
 */
#include "console/output.hpp"

#include <cstring>
#include <ostream>

#include "console/stream_error.hpp"

namespace atb::console {

Output::Output(std::ostream& out, Flushing flushing)
    : out_(out), flushing_(flushing), block_(std::make_unique_for_overwrite<char[]>(blockSize_)) {}

// Draining first leaves nothing pending, so a larger block can replace the old one without
// copying.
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
  flushStream();
}

void Output::flushStream() {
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

void Output::handOver(std::size_t from, std::size_t to) {
  if (to > from) {
    // A failed stream takes nothing more; writing to it again would only repeat the failure.
    if (!out_.fail()) {
      out_.write(block_.get() + from, static_cast<std::streamsize>(to - from));
      streamHoldsText_ = true;
    }
    // Dropped bytes count too, so position() keeps advancing after a failure.
    drained_ += to - from;
  }
}

void Output::drain() {
  handOver(0, pending_);
  pending_ = 0;
}

void Output::showLines(std::size_t from) {
  const char* const block = block_.get();
  std::size_t shown = 0;
  for (std::size_t at = from; at < pending_; ++at) {
    // With "a\n\nb\nc", "a\n\n" and "b\n" go out separately and "c" moves to the front of the
    // block.
    if (block[at] == '\n' && (at + 1 == pending_ || block[at + 1] != '\n')) {
      handOver(shown, at + 1);
      flushStream();
      shown = at + 1;
    }
  }
  if (shown > 0) {
    std::memmove(block_.get(), block + shown, pending_ - shown);
    pending_ -= shown;
  }
}

int Output::error() const { return errorOf(out_.rdbuf()); }

}  // namespace atb::console
