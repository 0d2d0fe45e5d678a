#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/holders.hpp"
#include "battle/state.hpp"
#include "combat/observer.hpp"
#include "outputs/unit_texts.hpp"

namespace atb::outputs {

// Where a status line goes: a diagnostic line of its own on the error stream.
using ShowLine = std::function<void(std::string_view line)>;
// How many characters a line of the terminal that shows the status lines holds, read before
// each line; 0 when there is no terminal, or it does not say.
using LineWidth = std::function<std::size_t()>;

// Shown once setup is done and after every readings report, one line through `show` for the
// person at the table: the turn, the actions counted of the unit count, the next three units to
// be announced if no answer changes anything (those due in the same pass in slot order), and the
// units that kept an action and were not yet named at a turn end, with their slots.
// After a turn end whose battle-over answer was Yes with slots left in the pass, one more line
// says that the battle ends once the pass completes.
//
// With a width, the line, "atb-tracker: " included, is made to fit it rather than wrap: first
// fewer of the soonest units, down to one; then fewer holders, down to one, the rest counted
// ("and 3 more"); then no soonest unit at all, with as many holders as fit. Names are never cut:
// when even the turn and one holder do not fit, the line is shown that way, longer than the
// width. Width is counted in characters (code points) of the line as shown; a wide CJK character
// counts as one.
class StatusLine final : public combat::Observer {
 public:
  explicit StatusLine(ShowLine show, LineWidth width = {})
      : show_(std::move(show)), width_(std::move(width)) {}
  // The pass going on after position x (battle::beforeFirstSlot: every slot is still ahead, as
  // once setup is done); `turnEnded` after a turn end's report.
  void show(const battle::BattleState& state, std::size_t x, bool turnEnded,
            const battle::Holders& holders);

  // As an observer: a line once setup is done, after every report, and after every change but
  // the battle's end.
  void setUp(const battle::BattleState& state) override {
    show(state, battle::beforeFirstSlot, false, state.holders);
  }
  void reported(const battle::BattleState& state, std::size_t x, bool turnEnded) override {
    show(state, x, turnEnded, state.holders);
  }
  void changed(const battle::BattleState& state, std::size_t x,
               const combat::Change& change) override {
    if (change.kind != combat::Change::Kind::ended) {
      show(state, x, false, state.holders);
    }
  }

 private:
  ShowLine show_;
  LineWidth width_;
  // Its room is kept from one report to the next: a whole line is written over its start. So
  // is the holders' list.
  std::string line_;
  std::vector<std::size_t> held_;
  // Each unit's name as the terminal shows it.
  UnitTexts names_;
};

}  // namespace atb::outputs
