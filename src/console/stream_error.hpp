#pragma once

#include <cerrno>
#include <cstring>
#include <streambuf>
#include <string>
#include <string_view>

namespace atb::console {

// A stream buffer over something that can fail, such as a file descriptor: it remembers why its
// first read or write failed. A plain stream cannot tell a failed read from the end of its input.
class FallibleBuffer : public std::streambuf {
 public:
  // The errno of the first failure; 0 while nothing has failed.
  [[nodiscard]] int error() const noexcept { return error_; }

 protected:
  void fail(int error) noexcept {
    if (error_ == 0) {
      error_ = error;
    }
  }

 private:
  int error_ = 0;
};

// Why `buffer` failed: its errno when it is a FallibleBuffer that has failed, 0 otherwise.
[[nodiscard]] inline int errorOf(const std::streambuf* buffer) noexcept {
  const auto* fallible = dynamic_cast<const FallibleBuffer*>(buffer);
  return fallible != nullptr ? fallible->error() : 0;
}

// "read error: " or "write error: " and the system's words for `error`; a stream that cannot say
// why it failed counts as an I/O error.
[[nodiscard]] inline std::string describeFailure(std::string_view operation, int error) {
  return std::string(operation) + " error: " + std::strerror(error != 0 ? error : EIO);
}

}  // namespace atb::console
