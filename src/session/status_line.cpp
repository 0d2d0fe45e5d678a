#include "session/status_line.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combat/answer.hpp"
#include "console/quote.hpp"
#include "session/holders.hpp"

namespace atb::session {

namespace {

constexpr std::size_t soonestShown = 3;

// Which pass, counted from the current one, the unit at slot j comes due in when no answer
// changes anything, with the pass going on after position x: a countdown of v needs v ticks
// (at least one), and a slot at or before x is next visited in the next pass.
std::int64_t duePass(const battle::Unit& unit, std::size_t j, std::size_t x) {
  const std::int64_t ticks = std::max<std::int64_t>(unit.unitATBVal(), 1);
  return ticks - 1 + (j > x ? 0 : 1);
}

std::string statusLine(const battle::BattleState& state, std::size_t x, const Holders& holders) {
  std::string line = "turn " + std::to_string(state.turnNumber) + " · actions " +
                     std::to_string(state.opportunityCount) + " of " +
                     std::to_string(state.slotNumber) + " · soonest: ";
  // The units in the order they will be announced: by the pass they come due in, then by slot.
  // One pass over the roster, however many units.
  std::vector<std::pair<std::int64_t, std::size_t>> soonest;
  for (std::size_t j = 0; j < state.roster.size(); ++j) {
    const std::pair<std::int64_t, std::size_t> due{duePass(state.roster[j], j, x), j};
    const auto at = std::upper_bound(soonest.begin(), soonest.end(), due);
    if (at - soonest.begin() < static_cast<std::ptrdiff_t>(soonestShown)) {
      soonest.insert(at, due);
      if (soonest.size() > soonestShown) {
        soonest.pop_back();
      }
    }
  }
  for (std::size_t i = 0; i < soonest.size(); ++i) {
    const battle::Unit& unit = state.roster[soonest[i].second];
    line += (i > 0 ? ", " : "") + console::escapeWord(unit.nameOfUnit()) + " " +
            std::to_string(unit.unitATBVal());
  }
  if (!holders.empty()) {
    line += " · holding an action: ";
    const std::vector<std::size_t> slots = holders.slotsIn(state.roster);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      line += (i > 0 ? ", " : "") + console::escapeWord(state.roster[slots[i]].nameOfUnit()) +
              " (slot " + std::to_string(slots[i]) + ")";
    }
  }
  return line;
}

}  // namespace

combat::Watch statusWatch(ShowLine show) {
  auto holders = std::make_shared<Holders>();
  combat::Watch watch;
  watch.reported = [show, holders](const battle::BattleState& state, std::size_t x) {
    show(statusLine(state, x, *holders));
  };
  watch.actionKept = [holders](const battle::BattleState& state, std::size_t x) {
    holders->kept(state.roster[x]);
  };
  watch.holderNamed = [holders](const battle::BattleState& state, std::size_t x) {
    holders->named(state.roster[x]);
  };
  watch.turnEnded = [show, holders](const battle::BattleState& state, std::size_t x) {
    show(statusLine(state, x, *holders));
    if (combat::isYes(state.battleOver) && x + 1 < state.roster.size()) {
      const std::size_t left = state.roster.size() - x - 1;
      show("the battle ends once this pass completes (" + std::to_string(left) +
           (left == 1 ? " slot" : " slots") + " to go).");
    }
  };
  return watch;
}

}  // namespace atb::session
