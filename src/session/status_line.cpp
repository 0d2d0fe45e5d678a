#include "session/status_line.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/answer.hpp"
#include "console/diagnostic.hpp"

namespace atb::session {

namespace {

constexpr std::size_t soonestShown = 3;

std::string statusLine(const battle::BattleState& state, const std::vector<std::string>& holders) {
  std::string line = "turn " + std::to_string(state.turnNumber) + " · actions " +
                     std::to_string(state.opportunityCount) + " of " +
                     std::to_string(state.slotNumber) + " · soonest: ";
  // The lowest countdowns, the earlier slot first among equals: one pass, however many units.
  std::vector<std::size_t> soonest;
  const auto sooner = [&state](std::size_t a, std::size_t b) {
    return state.roster[a].unitATBVal() < state.roster[b].unitATBVal();
  };
  for (std::size_t j = 0; j < state.roster.size(); ++j) {
    const auto at = std::upper_bound(soonest.begin(), soonest.end(), j, sooner);
    if (at - soonest.begin() < static_cast<std::ptrdiff_t>(soonestShown)) {
      soonest.insert(at, j);
      if (soonest.size() > soonestShown) {
        soonest.pop_back();
      }
    }
  }
  for (std::size_t i = 0; i < soonest.size(); ++i) {
    const battle::Unit& unit = state.roster[soonest[i]];
    line += (i > 0 ? ", " : "") + unit.nameOfUnit() + " " + std::to_string(unit.unitATBVal());
  }
  if (!holders.empty()) {
    line += " · holding an action: ";
    for (std::size_t i = 0; i < holders.size(); ++i) {
      line += (i > 0 ? ", " : "") + holders[i];
    }
  }
  return line;
}

}  // namespace

combat::Watch statusWatch(std::ostream& err) {
  // Holders by name: a unit's slot changes with every ordering, and this is only for display.
  auto holders = std::make_shared<std::vector<std::string>>();
  combat::Watch watch;
  watch.reported = [&err, holders](const battle::BattleState& state) {
    console::writeDiagnostic(err, statusLine(state, *holders));
  };
  watch.actionKept = [holders](const battle::BattleState& state, std::size_t x) {
    holders->push_back(state.roster[x].nameOfUnit());
  };
  watch.holderNamed = [holders](const battle::BattleState& state, std::size_t x) {
    const auto named = std::find(holders->begin(), holders->end(), state.roster[x].nameOfUnit());
    if (named != holders->end()) {
      holders->erase(named);
    }
  };
  watch.turnEnded = [&err, holders](const battle::BattleState& state, std::size_t x) {
    console::writeDiagnostic(err, statusLine(state, *holders));
    if (console::isYes(state.battleOver) && x + 1 < state.roster.size()) {
      const std::size_t left = state.roster.size() - x - 1;
      console::writeDiagnostic(err, "the battle ends once this pass completes (" +
                                        std::to_string(left) + (left == 1 ? " slot" : " slots") +
                                        " to go).");
    }
  };
  return watch;
}

}  // namespace atb::session
