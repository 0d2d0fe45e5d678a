#include "console/standard_streams.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <istream>
#include <ostream>

#include "console/descriptor_buffer.hpp"

namespace atb::console {

// Built on the first call and shared by later ones. Each buffer is declared before its stream, so
// it is destroyed after it.
StandardStreams standardStreams() {
  using Direction = DescriptorBuffer::Direction;
  static DescriptorBuffer inBuffer(STDIN_FILENO, Direction::in);
  static DescriptorBuffer outBuffer(STDOUT_FILENO, Direction::out);
  static DescriptorBuffer errBuffer(STDERR_FILENO, Direction::out);
  static std::istream in(&inBuffer);
  static std::ostream out(&outBuffer);
  static std::ostream err(&errBuffer);
  return {in, out, err};
}

// Device and inode together identify a file, whatever path or descriptor led to it. Terminals and
// pipes do not count, and a failed fstat answers false.
bool inputIsOutput() {
  struct stat input {};
  struct stat output {};
  return fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         S_ISREG(input.st_mode) && S_ISREG(output.st_mode) && input.st_dev == output.st_dev &&
         input.st_ino == output.st_ino;
}

}  // namespace atb::console
