#include "combat/combat_loop.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "battle/ordering.hpp"
#include "battle/roster.hpp"
#include "combat/change.hpp"
#include "combat/report.hpp"
#include "combat/saved_action.hpp"
#include "combat/turn_end.hpp"

namespace atb::combat {

bool runActiveUnit(Dialogue& dialogue, battle::BattleState& state, Observer& observer) {
  {
    const battle::Unit& unit = state.roster[state.passPosition];
    // No blank between the full stop and the repeated name.
    dialogue.say(LineEnds::two, unit.name(), " ATB is ", unit.unitATBVal(), ".", unit.name(),
                 " is the active unit. ");
    sayTakingAction(dialogue, unit);
  }
  ask(state, observer, Question::takingAction, state.passPosition);
  std::optional<std::string> answer = dialogue.readAnswer();
  if (!answer) {
    // A change withdrew the question: the unit left, or is no longer due.
    return dialogue.withdrawn();
  }
  state.actionConfirmed = std::move(*answer);
  // A change while the question waited may have moved the unit.
  const std::size_t x = *state.questionAbout;

  if (isYes(state.actionConfirmed)) {
    observer.answered(state, Question::takingAction, true);
    observer.acted(state, x);
    dialogue.say(LineEnds::two, "Commencing Action.");
    state.roster[x].setBackToBase();
    ++state.opportunityCount;
    battle::sortUnitsByATB(state.roster);
    printReadings(dialogue, state.roster);
    observer.reported(state, state.passPosition, false);
    return true;
  }
  if (isNo(state.actionConfirmed)) {
    observer.answered(state, Question::takingAction, false);
    observer.saved(state, x);
    return runSavedAction(dialogue, state, x, observer);
  }
  // Any other answer changes nothing; the unit is asked again when a pass next reaches it.
  observer.answered(state, Question::takingAction, std::nullopt);
  return true;
}

bool runCombatLoop(Dialogue& dialogue, battle::BattleState& state, Observer& observer) {
  while (!isYes(state.battleOver)) {
    battle::skipSilentPasses(state.roster);
    // The pass position. Orderings move units under it, and a turn end may set it, so a unit
    // can be ticked twice in one pass or not at all.
    std::size_t& x = state.passPosition;
    for (x = 0; x < state.roster.size(); ++x) {
      if (state.opportunityCount < state.slotNumber) {
        // Until a unit comes due nothing is asked and nothing changes but countdowns: the units
        // before it only tick.
        x = battle::tickUntilDue(state.roster, x);
        if (x == state.roster.size()) {
          break;
        }
      } else {
        state.roster[x].tick();
      }
      if (state.roster[x].isDue() && !runActiveUnit(dialogue, state, observer)) {
        return false;
      }
      if (state.opportunityCount >= state.slotNumber && !runTurnEnd(dialogue, state, observer)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace atb::combat
