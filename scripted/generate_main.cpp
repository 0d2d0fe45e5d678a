// atb-bench-gen: writes the input of one scripted battle to standard output.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "scripted_battle.hpp"

namespace {

// Accepts the text only when the whole of it is one number that fits Integer: from_chars stops at
// the first character it can't use, so "12x" leaves `end` short of the text's end, and empty text
// is an error.
template <typename Integer>
bool parse(std::string_view text, Integer& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int usage() {
  std::cerr << "usage: atb-bench-gen UNITS TURN-ENDS [SEED] [--actions N] [--countdown C[:D]] "
               "[--neither N] [--changes ONE-IN]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  atb::bench::BattlePlan plan;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--actions" || arg == "--countdown" || arg == "--neither" || arg == "--changes") &&
        i + 1 < argc) {
      const std::string_view value = argv[++i];
      bool ok = false;
      if (arg == "--actions") {
        // The number is parsed straight into the optional, which emplace() first sets to 0.
        ok = parse(value, plan.actions.emplace());
      } else if (arg == "--countdown") {
        // C, or C:D for a countdown drawn from C to D.
        const std::size_t colon = value.find(':');
        // Without a colon, substr(0, npos) is the whole value, so "5" gives the range 5 to 5;
        // "3:9" gives 3 to 9, and "9:3" is refused.
        ok = parse(value.substr(0, colon), plan.lowestCountdown) &&
             parse(
                 colon == std::string_view::npos ? value.substr(0, colon) : value.substr(colon + 1),
                 plan.highestCountdown) &&
             plan.lowestCountdown <= plan.highestCountdown;
      } else if (arg == "--changes") {
        ok = parse(value, plan.changeOneIn);
      } else {
        ok = parse(value, plan.neitherAnswers);
      }
      if (!ok) {
        return usage();
      }
    } else {
      // An option in last place, with no value after it, also lands here and fails to parse as a
      // number, as does an unknown one.
      const bool ok = (positional == 0 && parse(arg, plan.units)) ||
                      (positional == 1 && parse(arg, plan.turnEnds)) ||
                      (positional == 2 && parse(arg, plan.seed));
      if (!ok) {
        return usage();
      }
      ++positional;
    }
  }
  if (positional < 2) {
    return usage();
  }
  std::cout << atb::bench::scriptBattle(plan);
  // Flushing here lets a failed write show in the exit status.
  return std::cout.flush() ? 0 : 1;
}
