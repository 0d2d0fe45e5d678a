#include "session/status_line.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "combat/answer.hpp"
#include "console/diagnostic.hpp"
#include "console/quote.hpp"

namespace atb::session {

namespace {

constexpr std::size_t soonestShown = 3;

// Units that kept an action and were not yet named at a turn end, by their setup slots, in the
// order they kept it.
using Holders = std::vector<std::int32_t>;

std::string statusLine(const battle::BattleState& state, const Holders& holders) {
  std::string line = "turn " + std::to_string(state.turnNumber) + " · actions " +
                     std::to_string(state.opportunityCount) + " of " +
                     std::to_string(state.slotNumber) + " · soonest: ";
  // The lowest countdowns, the earlier slot first among equals, and the holders where they stand
  // now: one pass, however many units.
  std::vector<std::size_t> soonest;
  std::vector<const battle::Unit*> holding(holders.size(), nullptr);
  const auto sooner = [&state](std::size_t a, std::size_t b) {
    return state.roster[a].unitATBVal() < state.roster[b].unitATBVal();
  };
  for (std::size_t j = 0; j < state.roster.size(); ++j) {
    if (const auto held = std::find(holders.begin(), holders.end(), state.roster[j].setupSlot());
        held != holders.end()) {
      holding[static_cast<std::size_t>(held - holders.begin())] = &state.roster[j];
    }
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
    line += (i > 0 ? ", " : "") + console::escapeWord(unit.nameOfUnit()) + " " +
            std::to_string(unit.unitATBVal());
  }
  if (!holders.empty()) {
    line += " · holding an action: ";
    for (std::size_t i = 0; i < holding.size(); ++i) {
      line += (i > 0 ? ", " : "") + console::escapeWord(holding[i]->nameOfUnit());
    }
  }
  return line;
}

}  // namespace

combat::Watch statusWatch(std::ostream& err) {
  auto holders = std::make_shared<Holders>();
  combat::Watch watch;
  watch.reported = [&err, holders](const battle::BattleState& state) {
    console::writeDiagnostic(err, statusLine(state, *holders));
  };
  // A unit that keeps an action again before a turn end names it is listed once.
  watch.actionKept = [holders](const battle::BattleState& state, std::size_t x) {
    const std::int32_t unit = state.roster[x].setupSlot();
    if (std::find(holders->begin(), holders->end(), unit) == holders->end()) {
      holders->push_back(unit);
    }
  };
  watch.holderNamed = [holders](const battle::BattleState& state, std::size_t x) {
    std::erase(*holders, state.roster[x].setupSlot());
  };
  watch.turnEnded = [&err, holders](const battle::BattleState& state, std::size_t x) {
    console::writeDiagnostic(err, statusLine(state, *holders));
    if (combat::isYes(state.battleOver) && x + 1 < state.roster.size()) {
      const std::size_t left = state.roster.size() - x - 1;
      console::writeDiagnostic(err, "the battle ends once this pass completes (" +
                                        std::to_string(left) + (left == 1 ? " slot" : " slots") +
                                        " to go).");
    }
  };
  return watch;
}

}  // namespace atb::session
