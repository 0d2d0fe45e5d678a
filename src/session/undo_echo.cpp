#include "session/undo_echo.hpp"

#include <algorithm>
#include <cstddef>

#include "combat/arguments.hpp"

namespace atb::session {

void UndoEcho::changed(const battle::BattleState& state, const combat::Change& change) {
  using Kind = combat::Change::Kind;
  changedName_.reset();
  if (change.kind != Kind::set && change.kind != Kind::removed && change.kind != Kind::renamed) {
    return;
  }
  const std::string_view name = change.kind == Kind::renamed ? change.formerName : change.name;
  // The roster as the change left it: no other unit has the name (a unit that was set, or
  // renamed to the name it had, has it still). A word read as a slot number names no unit.
  using By = combat::UnitNamed::By;
  const combat::UnitNamed named = combat::findUnit(state.roster, name, combat::NameMatch::exactly);
  const bool toldApart =
      named.by == By::noName ||
      (change.kind != Kind::removed && named.by == By::name && named.slot == change.slot);
  if (toldApart) {
    changedName_ = std::string(name);
  }
}

void UndoEcho::keep(std::string_view word) {
  if (word.starts_with(':')) {
    const std::size_t slotStart = word.find(' ');
    if (slotStart != std::string_view::npos) {
      const std::size_t slotEnd = word.find(' ', slotStart + 1);
      lastWord_ = word;
      lastNamed_ = std::string(word.substr(0, slotStart + 1)) + *changedName_ +
                   std::string(word.substr(std::min(slotEnd, word.size())));
    }
  }
  changedName_.reset();
}

}  // namespace atb::session
