#include "console/diagnostic.hpp"

#include <array>
#include <cstring>
#include <ostream>
#include <string>

namespace atb::console {

namespace {
constexpr std::string_view prefix = diagnosticPrefix;
}

void writeDiagnostic(std::ostream& err, std::string_view message) {
  // One write for the whole line, so that lines from several programs sharing a log never
  // interleave; built on the stack, so it needs no memory even when memory has run out.
  const std::size_t size = prefix.size() + message.size() + 1;
  const auto build = [&](char* line) {
    std::memcpy(line, prefix.data(), prefix.size());
    std::memcpy(line + prefix.size(), message.data(), message.size());
    line[size - 1] = '\n';
    err.write(line, static_cast<std::streamsize>(size));
  };
  if (std::array<char, 1024> onStack; size <= onStack.size()) {
    build(onStack.data());
  } else {
    std::string onHeap(size, '\0');
    build(onHeap.data());
  }
  err.flush();
}

void appendDiagnostic(std::string& text, std::string_view message) {
  text.append(prefix).append(message).push_back('\n');
}

}  // namespace atb::console
