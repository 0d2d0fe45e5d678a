#pragma once

#include <cstddef>
#include <functional>

#include "battle/state.hpp"

namespace atb::combat {

// What a battle tells whoever watches it from outside the dialogue (a status line for the person
// at the table, a journal that needs the turn reached). Any member may be left empty; the
// battle's own course never depends on them.
struct Watch {
  // The battle's state exists, before setup asks anything; it lives until the battle ends.
  std::function<void(const battle::BattleState&)> started;
  // A readings report was printed (but for a turn end's: see turnEnded).
  std::function<void(const battle::BattleState&)> reported;
  // The unit at slot x kept its saved action for the next turn.
  std::function<void(const battle::BattleState&, std::size_t x)> actionKept;
  // A turn end named the unit at slot x as holding an action and gave it its newest value.
  std::function<void(const battle::BattleState&, std::size_t x)> holderNamed;
  // A turn end finished with the new turn's report and its action count back at 0; the pass
  // goes on after position x.
  std::function<void(const battle::BattleState&, std::size_t x)> turnEnded;
};

inline const Watch unwatched{};

template <typename Event, typename... Arguments>
void tell(const Event& event, const Arguments&... arguments) {
  if (event) {
    event(arguments...);
  }
}

}  // namespace atb::combat
