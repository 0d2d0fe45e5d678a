#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "battle/state.hpp"

namespace atb::combat {

using battle::Question;

// What a command did to the battle, for a watcher that tells others of it.
struct Change {
  enum class Kind { removed, added, set, renamed, ended };
  Kind kind = Kind::set;
  // The unit's slot: where it stood before it left, where it joined, or where it stands; none
  // for an ended battle.
  std::size_t slot = 0;
  // Its name: as it was, for a unit that left; the new one, for a unit renamed.
  std::string_view name;
  // The name a renamed unit had.
  std::string_view formerName;
  // Its countdown now, for a unit that joined, was set or was renamed.
  std::int32_t countdown = 0;
};

// What a battle tells whoever watches it from outside the dialogue (a status line for the person
// at the table, a journal that needs the turn reached). Any member may be left empty; the
// battle's own course never depends on them.
struct Watch {
  // The battle's state exists, before setup asks anything; it lives until the battle ends.
  std::function<void(const battle::BattleState&)> started;
  // The battle is about to read the answer to `question`, about the unit in slot `slot` when
  // there is one (at setup, the slot being entered).
  std::function<void(const battle::BattleState&, Question question,
                     std::optional<std::size_t> slot)>
      asking;
  // Every unit is entered and the first turn's header printed; no pass has begun.
  std::function<void(const battle::BattleState&)> setUp;
  // A readings report was printed (but for a turn end's: see turnEnded); the pass goes on after
  // position x.
  std::function<void(const battle::BattleState&, std::size_t x)> reported;
  // The unit at slot x kept its saved action for the next turn.
  std::function<void(const battle::BattleState&, std::size_t x)> actionKept;
  // A turn end named the unit at slot x as holding an action and gave it its newest value.
  std::function<void(const battle::BattleState&, std::size_t x)> holderNamed;
  // A turn end finished with the new turn's report and its action count back at 0; the pass
  // goes on after position x.
  std::function<void(const battle::BattleState&, std::size_t x)> turnEnded;
  // A command changed the battle (a unit left, joined, was renamed or given a countdown, or the
  // battle was ended there); the pass stands at position x.
  std::function<void(const battle::BattleState&, std::size_t x, const Change& change)> changed;
  // The battle is over, however it ended (but for exhausted memory, which takes the state with
  // it unannounced: watchers must not touch it after playBattle returns).
  std::function<void(const battle::BattleState&)> ended;
};

inline const Watch unwatched{};

template <typename Event, typename... Arguments>
void tell(const Event& event, const Arguments&... arguments) {
  if (event) {
    event(arguments...);
  }
}

}  // namespace atb::combat
