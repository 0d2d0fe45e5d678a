// libFuzzer target: any bytes as standard input to a whole battle, run in-process. Output is
// discarded as it is written; the battle must end cleanly when the bytes do.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "combat/flow.hpp"
#include "console/dialogue.hpp"

namespace {

// Takes everything and keeps nothing, so long battles cost no memory.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(std::move(bytes));
  Discard discard;
  std::ostream out(&discard);
  std::ostream err(&discard);
  atb::console::Dialogue dialogue(in, out, err);
  const int status = atb::combat::runBattle(dialogue);
  // Input always runs out, so the battle either concluded or ended with the input.
  if (status != 0 && status != 1) {
    __builtin_trap();
  }
  return 0;
}
