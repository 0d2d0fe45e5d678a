#include "cli/standard_streams.hpp"

#include <unistd.h>

#include <istream>
#include <optional>
#include <ostream>

#include "console/descriptor.hpp"
#include "console/descriptor_buffer.hpp"

namespace atb::cli {

StandardStreams standardStreams() {
  using console::DescriptorBuffer;
  using Direction = DescriptorBuffer::Direction;
  static DescriptorBuffer inBuffer(STDIN_FILENO, Direction::in);
  static DescriptorBuffer outBuffer(STDOUT_FILENO, Direction::out);
  static DescriptorBuffer errBuffer(STDERR_FILENO, Direction::out);
  static std::istream in(&inBuffer);
  static std::ostream out(&outBuffer);
  static std::ostream err(&errBuffer);
  return {in, out, err};
}

bool inputIsOutput() {
  const std::optional<console::FileIdentity> input = console::identityOf(STDIN_FILENO);
  return input && input->regular && input == console::identityOf(STDOUT_FILENO);
}

bool errorIsOutput() {
  const std::optional<console::FileIdentity> error = console::identityOf(STDERR_FILENO);
  // A terminal flushes every line anyway, and /dev/null keeps no order to get wrong.
  return error && !error->special && error == console::identityOf(STDOUT_FILENO);
}

console::Flushing standardFlushing() {
  return console::isTerminal(STDOUT_FILENO) ? console::Flushing::everyLine
                                            : console::Flushing::beforeWaiting;
}

}  // namespace atb::cli
