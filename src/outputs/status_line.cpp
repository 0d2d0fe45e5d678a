#include "outputs/status_line.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "battle/due_order.hpp"
#include "battle/holders.hpp"
#include "combat/dialogue.hpp"
#include "console/diagnostic.hpp"
#include "console/escape.hpp"
#include "console/output.hpp"

namespace atb::outputs {

namespace {

constexpr std::size_t soonestShown = 3;
constexpr std::string_view soonestLabel = " · soonest: ";
constexpr std::string_view holdingLabel = " · holding an action: ";

// Characters in UTF-8 text: every byte but a continuation byte begins one. What a name shows is
// its escaped form, which escapes any byte that is not part of a character.
std::size_t charactersIn(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
  }));
}

// Where a part of the line ends, in bytes and in characters from the line's start.
struct Mark {
  std::size_t bytes = 0;
  std::size_t characters = 0;
};

constexpr std::string_view turnLabel = "turn ";
constexpr std::string_view actionsLabel = " · actions ";
constexpr std::string_view ofLabel = " of ";
constexpr std::string_view nextOne = ", ";
constexpr std::string_view slotLabel = " (slot ";
// The most the turn's part and each unit's part may write, numbers and names at their longest.
constexpr std::size_t turnRoom =
    turnLabel.size() + actionsLabel.size() + ofLabel.size() + 3 * console::numberRoom;
constexpr std::size_t unitRoom = std::max(soonestLabel.size(), holdingLabel.size()) +
                                 console::escapedRoom + slotLabel.size() + console::numberRoom + 1;

// The line with every soonest unit and every holder, written over the start of `line` (grown
// to hold it, never shrunk, so that its room is written only once); returns its size. `marks`,
// when given, gets where the turn ends, where each soonest unit ends, where the holders' label
// ends and where each holder ends, in that order.
std::size_t wholeLine(const battle::BattleState& state, std::span<const std::size_t> soonest,
                      const std::vector<std::size_t>& holders, UnitTexts& names, std::string& line,
                      std::vector<Mark>* marks) {
  const std::size_t room = turnRoom + (soonest.size() + holders.size() + 1) * unitRoom;
  if (line.size() < room) {
    line.resize(room);
  }
  char* const start = line.data();
  char* to = start;
  Mark at;
  const auto partEnds = [&] {
    if (marks != nullptr) {
      at.characters += charactersIn(std::string_view(start + at.bytes, to));
      at.bytes = static_cast<std::size_t>(to - start);
      marks->push_back(at);
    }
  };
  // Each name as the terminal shows it, made once.
  const auto nameOf = [&names](const battle::Unit& unit) {
    return std::string_view(names.of(unit, [](const battle::Unit& named, std::string& text) {
      console::appendEscapedWord(text, named.nameOfUnit());
    }));
  };
  to = console::copyText(to, turnLabel);
  to = console::putNumber(to, state.turnNumber);
  to = console::copyText(to, actionsLabel);
  to = console::putNumber(to, state.opportunityCount);
  to = console::copyText(to, ofLabel);
  to = console::putNumber(to, state.slotNumber);
  partEnds();
  for (std::size_t i = 0; i < soonest.size(); ++i) {
    const battle::Unit& unit = state.roster[soonest[i]];
    to = console::copyText(to, i > 0 ? nextOne : soonestLabel);
    to = console::copyText(to, nameOf(unit));
    *to++ = ' ';
    to = console::putNumber(to, unit.unitATBVal());
    partEnds();
  }
  if (!holders.empty()) {
    to = console::copyText(to, holdingLabel);
    partEnds();
    for (std::size_t i = 0; i < holders.size(); ++i) {
      const std::size_t slot = holders[i];
      if (i > 0) {
        to = console::copyText(to, nextOne);
      }
      to = console::copyText(to, nameOf(state.roster[slot]));
      to = console::copyText(to, slotLabel);
      to = console::putNumber(to, slot);
      *to++ = ')';
      partEnds();
    }
  }
  return static_cast<std::size_t>(to - start);
}

// The whole line, cut to fit `room` characters as StatusLine says.
void fittedLine(const battle::BattleState& state, std::span<const std::size_t> soonest,
                const std::vector<std::size_t>& holders, UnitTexts& names, std::size_t room,
                std::string& line) {
  std::vector<Mark> marks;
  line.resize(wholeLine(state, soonest, holders, names, line, &marks));
  const std::size_t soonestCount = soonest.size();
  const std::size_t heldCount = holders.size();
  // Where the turn and the first `shown` soonest units end; where the holders' part begins
  // (their label) and where it ends after the first `shown` holders.
  const auto soonestEnd = [&marks](std::size_t shown) { return marks[shown]; };
  const Mark holdersStart = marks[soonestCount];
  const auto holdersEnd = [&](std::size_t shown) { return marks[soonestCount + 1 + shown]; };
  // "and 3 more" after the holders shown, when some are not.
  const auto more = [heldCount](std::size_t shown) {
    return shown < heldCount ? " and " + std::to_string(heldCount - shown) + " more"
                             : std::string();
  };
  const auto width = [&](std::size_t soonestKept, std::size_t heldKept) {
    std::size_t characters = soonestEnd(soonestKept).characters;
    if (heldCount > 0) {
      characters += holdersEnd(heldKept).characters - holdersStart.characters;
      characters += more(heldKept).size();
    }
    return characters;
  };

  // The first that fits: fewer soonest units down to one; then fewer holders down to one;
  // then no soonest unit and as many holders as fit; else the turn and the first holder.
  std::size_t soonestKept = 0;
  std::size_t heldKept = std::min<std::size_t>(heldCount, 1);
  const auto tryKeeping = [&](std::size_t s, std::size_t h) {
    if (width(s, h) > room) {
      return false;
    }
    soonestKept = s;
    heldKept = h;
    return true;
  };
  bool fitted = false;
  for (std::size_t s = soonestCount; s >= 1 && !fitted; --s) {
    fitted = tryKeeping(s, heldCount);
  }
  for (std::size_t h = heldCount; h > 1 && soonestCount >= 1 && !fitted; --h) {
    fitted = tryKeeping(1, h - 1);
  }
  for (std::size_t h = heldCount; h >= 1 && !fitted; --h) {
    fitted = tryKeeping(0, h);
  }

  if (heldCount > 0) {
    line.erase(holdersEnd(heldKept).bytes);
    line += more(heldKept);
  }
  line.erase(soonestEnd(soonestKept).bytes, holdersStart.bytes - soonestEnd(soonestKept).bytes);
}

}  // namespace

void StatusLine::show(const battle::BattleState& state, std::size_t x, bool turnEnded,
                      const battle::Holders& holders) {
  std::array<std::size_t, soonestShown> slots{};
  const std::size_t shown = battle::soonestSlots(state, x, slots);
  const std::span<const std::size_t> soonest(slots.data(), shown);
  held_.clear();
  if (!holders.empty()) {
    holders.slotsIn(state.roster, held_);
  }
  const std::size_t width = width_ ? width_() : 0;
  if (width == 0) {
    // Sized first: building the line may move it.
    const std::size_t size = wholeLine(state, soonest, held_, names_, line_, nullptr);
    show_(std::string_view(line_.data(), size));
  } else {
    const std::size_t prefix = charactersIn(console::diagnosticPrefix);
    fittedLine(state, soonest, held_, names_, width > prefix ? width - prefix : 0, line_);
    show_(line_);
  }
  if (turnEnded && combat::isYes(state.battleOver) && x + 1 < state.roster.size()) {
    const std::size_t left = state.roster.size() - x - 1;
    show_("the battle ends once this pass completes (" + std::to_string(left) +
          (left == 1 ? " slot" : " slots") + " to go).");
  }
}

}  // namespace atb::outputs
