#include "combat/flow.hpp"

#include <new>

#include "battle/state.hpp"
#include "combat/change.hpp"
#include "combat/combat_loop.hpp"
#include "combat/setup.hpp"

namespace atb::combat {

Ending playBattle(Dialogue& dialogue, Observer& observer) {
  try {
    battle::BattleState state;
    Changes changes(dialogue, state, observer);
    dialogue.setCommandHook(
        [&changes](const CommandInfo& command, const std::vector<std::string>& arguments) {
          return changes(command, arguments);
        });
    observer.started(state);
    Ending ending = Ending::stopped;
    const bool played =
        runSetup(dialogue, state, observer) && runCombatLoop(dialogue, state, observer);
    dialogue.setCommandHook(nullptr);
    // :end concludes the battle wherever it is typed.
    if (played || dialogue.ended()) {
      dialogue.say(LineEnds::two, "Battle has concluded.");
      ending = Ending::concluded;
    }
    observer.ended(state);
    return ending;
  } catch (const std::bad_alloc&) {
    // The roster and the names are gone with the state; what was printed is still delivered.
    return Ending::outOfMemory;
  }
}

int runBattle(Dialogue& dialogue) { return dialogue.finish(playBattle(dialogue)); }

}  // namespace atb::combat
