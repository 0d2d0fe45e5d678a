/*
 * Wraps the process's three standard descriptors as shared streams and answers questions about
 * where they lead; each question looks at the descriptors afresh and needs no streams made first.
 */
#include "cli/standard_streams.hpp"

#include <istream>
#include <optional>
#include <ostream>

#include "console/descriptor.hpp"
#include "console/descriptor_buffer.hpp"

namespace atb::cli {

StandardStreams standardStreams() {
  using console::DescriptorBuffer;
  using Direction = DescriptorBuffer::Direction;
  // The buffers are declared before the streams that point to them, so at exit the streams are
  // destroyed first; later calls return the same objects.
  static DescriptorBuffer inBuffer(console::standardInput, Direction::in);
  static DescriptorBuffer outBuffer(console::standardOutput, Direction::out);
  static DescriptorBuffer errBuffer(console::standardError, Direction::out);
  static std::istream in(&inBuffer);
  static std::ostream out(&outBuffer);
  static std::ostream err(&errBuffer);
  return {in, out, err};
}

bool inputIsOutput() {
  const std::optional<console::FileIdentity> input = console::identityOf(console::standardInput);
  // A terminal is often both input and output, so only a regular file counts; an input that cannot
  // be identified gives false.
  return input && input->regular && input == console::identityOf(console::standardOutput);
}

bool errorIsOutput() {
  const std::optional<console::FileIdentity> error = console::identityOf(console::standardError);
  // A terminal flushes every line anyway, and /dev/null keeps no order to get wrong.
  return error && !error->special && error == console::identityOf(console::standardOutput);
}

std::function<std::size_t()> errorWidth() {
  if (!console::isTerminal(console::standardError)) {
    return {};
  }
  return [] {
    std::size_t columns = 0;
    // A failed query gives 0, the same as a width not known.
    return console::terminalColumns(console::standardError, columns) == 0 ? columns : 0;
  };
}

console::Flushing standardFlushing() {
  return console::isTerminal(console::standardOutput) ? console::Flushing::everyLine
                                                      : console::Flushing::beforeWaiting;
}

}  // namespace atb::cli
