#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "battle/state.hpp"
#include "combat/observer.hpp"

namespace atb::session {

// What :undo says it took back, as the person typed it. A change is journaled with its unit as
// a slot number ("removed 3"), which replays to the same unit whatever the names; :undo echoes
// it with the unit's name instead when that name told the unit apart then. Only such a word is
// kept: every other is echoed as journaled, and copying each word taken would cost more than
// journaling it.
class UndoEcho {
 public:
  // A command changed the battle: the name its unit had then, when one unit had it and it is not
  // read as a slot.
  void changed(const battle::BattleState& state, const combat::Change& change);
  // The word taken after it: the change as journaled, when it was one. Told of every word, so
  // a word after anything but such a change costs a clear and no call.
  void taken(std::string_view word) {
    lastNamed_.clear();
    if (changedName_) {
      keep(word);
    }
  }
  // How :undo says it took back `dropped`, the journal's last word.
  [[nodiscard]] const std::string& typed(const std::string& dropped) const {
    return dropped == lastWord_ && !lastNamed_.empty() ? lastNamed_ : dropped;
  }

 private:
  // Keeps the change `word` with its unit's name, once it was told apart.
  void keep(std::string_view word);

  // The unit the change being taken named, when its name tells it apart; the last word taken
  // when it was such a change, and that word with its slot given as the name (lastNamed_ is
  // empty after any other word).
  std::optional<std::string> changedName_;
  std::string lastWord_;
  std::string lastNamed_;
};

}  // namespace atb::session
