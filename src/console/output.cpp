#include "console/output.hpp"

#include <ostream>

namespace atb::console {

Output::Output(std::ostream& out) : out_(out) {}

void Output::write(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Output::endLines(int count) {
  for (int i = 0; i < count; ++i) {
    out_.put('\n');
  }
  if (count > 0) {
    flush();
  }
}

void Output::flush() { out_.flush(); }

}  // namespace atb::console
