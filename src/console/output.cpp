#include "console/output.hpp"

#include <cstring>
#include <ostream>

namespace atb::console {

Output::Output(std::ostream& out, Flushing flushing)
    : out_(out), flushing_(flushing), block_(std::make_unique<char[]>(blockSize)) {}

void Output::write(std::string_view text) {
  if (text.size() > blockSize - pending_) {
    drain();
    if (text.size() >= blockSize) {
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
      streamHoldsText_ = true;
      return;
    }
  }
  std::memcpy(block_.get() + pending_, text.data(), text.size());
  pending_ += text.size();
}

void Output::endLines(int count) {
  for (int i = 0; i < count; ++i) {
    write("\n");
  }
  if (count > 0 && flushing_ == Flushing::everyLine) {
    flush();
  }
}

void Output::beforeRead() {
  if (flushing_ == Flushing::everyLine) {
    flush();
  }
}

void Output::flush() {
  drain();
  if (streamHoldsText_) {
    out_.flush();
    streamHoldsText_ = false;
  }
}

void Output::drain() {
  if (pending_ > 0) {
    out_.write(block_.get(), static_cast<std::streamsize>(pending_));
    pending_ = 0;
    streamHoldsText_ = true;
  }
}

}  // namespace atb::console
