#include "session/status_line.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/holders.hpp"
#include "combat/dialogue.hpp"
#include "console/quote.hpp"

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

// Builds the line in `line`, whose room is kept from one report to the next.
std::string_view statusLine(const battle::BattleState& state, std::size_t x,
                            const battle::Holders& holders, std::string& line) {
  line.clear();
  line += "turn ";
  console::appendNumber(line, state.turnNumber);
  line += " · actions ";
  console::appendNumber(line, state.opportunityCount);
  line += " of ";
  console::appendNumber(line, state.slotNumber);
  line += " · soonest: ";
  // The units in the order they will be announced: by the pass they come due in, then by slot.
  // One pass over the roster, however many units, keeping the first few in order.
  // A unit's place in that order as one number: the pass it comes due in, then its slot.
  std::array<std::uint64_t, soonestShown> soonest{};
  std::size_t shown = 0;
  const auto consider = [&soonest, &shown](std::uint64_t due) {
    if (shown == soonestShown && due >= soonest[shown - 1]) {
      return;
    }
    std::size_t at = shown == soonestShown ? shown - 1 : shown++;
    for (; at > 0 && due < soonest[at - 1]; --at) {
      soonest[at] = soonest[at - 1];
    }
    soonest[at] = due;
  };
  for (std::size_t j = 0; j < state.roster.size(); ++j) {
    consider((static_cast<std::uint64_t>(duePass(state.roster[j], j, x)) << 32U) | j);
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const battle::Unit& unit = state.roster[soonest[i] & 0xFFFFFFFFU];
    line += i > 0 ? ", " : "";
    console::appendEscapedWord(line, unit.nameOfUnit());
    line += ' ';
    console::appendNumber(line, unit.unitATBVal());
  }
  if (!holders.empty()) {
    line += " · holding an action: ";
    const std::vector<std::size_t> slots = holders.slotsIn(state.roster);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      line += i > 0 ? ", " : "";
      console::appendEscapedWord(line, state.roster[slots[i]].nameOfUnit());
      line += " (slot ";
      console::appendNumber(line, slots[i]);
      line += ')';
    }
  }
  return line;
}

}  // namespace

void StatusLine::show(const battle::BattleState& state, std::size_t x, bool turnEnded,
                      const battle::Holders& holders) {
  show_(statusLine(state, x, holders, line_));
  if (turnEnded && combat::isYes(state.battleOver) && x + 1 < state.roster.size()) {
    const std::size_t left = state.roster.size() - x - 1;
    show_("the battle ends once this pass completes (" + std::to_string(left) +
          (left == 1 ? " slot" : " slots") + " to go).");
  }
}

}  // namespace atb::session
