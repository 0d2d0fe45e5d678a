#include <signal.h>

#include "console/process.hpp"

namespace atb::console {

std::vector<std::string> argumentsOf(std::span<const char* const> argv) {
  // Bytes as the shell passed them; the tracker takes them as UTF-8.
  return argv.empty() ? std::vector<std::string>()
                      : std::vector<std::string>(argv.begin() + 1, argv.end());
}

void endOnInterrupt() {
  // SIGINT's own default already does it.
}

void failWritesPastFileSizeLimit() {
  // With the signal ignored, the write itself fails with EFBIG.
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace atb::console
