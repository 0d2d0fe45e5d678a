#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "battle/holders.hpp"
#include "battle/state.hpp"

namespace atb::session {

// Where a status line goes: a diagnostic line of its own on the error stream.
using ShowLine = std::function<void(std::string_view line)>;

// Shown after every readings report, one line through `show` for the person at the table: the
// turn, the actions counted of the unit count, the next three units to be announced if no answer
// changes anything (those due in the same pass in slot order), and the units that kept an action
// and were not yet named at a turn end, with their slots.
// After a turn end whose battle-over answer was Yes with slots left in the pass, one more line
// says that the battle ends once the pass completes.
class StatusLine {
 public:
  explicit StatusLine(ShowLine show) : show_(std::move(show)) {}
  // After a report, the pass going on after position x; `turnEnded` for a turn end's.
  void show(const battle::BattleState& state, std::size_t x, bool turnEnded,
            const battle::Holders& holders);

 private:
  ShowLine show_;
  // Its room is kept from one report to the next.
  std::string line_;
};

}  // namespace atb::session
