/*
 * Plays one battle on a freshly reset state: setup, then the combat loop, with commands typed at
 * the dialogue changing that same state through a hook. The resulting Ending becomes an exit
 * status only in Dialogue::finish.
 */
#include "combat/flow.hpp"

#include <new>

#include "battle/state.hpp"
#include "combat/change.hpp"
#include "combat/combat_loop.hpp"
#include "combat/setup.hpp"

namespace atb::combat {

Ending playBattle(Dialogue& dialogue, Observer& observer, battle::BattleState& state) {
  try {
    state = battle::BattleState();
    Changes changes(dialogue, state, observer);
    dialogue.setCommandHook(
        [&changes](const CommandInfo& command, const std::vector<std::string>& arguments) {
          return changes(command, arguments);
        });
    observer.started(state);
    Ending ending = Ending::stopped;
    // The loop runs only if setup returns true; an :end typed during setup leaves this false,
    // hence the ended() test below.
    const bool played =
        runSetup(dialogue, state, observer) && runCombatLoop(dialogue, state, observer);
    // The hook refers to the local `changes`, so it is dropped before that leaves scope.
    dialogue.setCommandHook(nullptr);
    // :end concludes the battle wherever it is typed.
    if (played || dialogue.ended()) {
      dialogue.say(LineEnds::two, "Battle has concluded.");
      ending = Ending::concluded;
    }
    // Told for a stopped battle too, not just a concluded one.
    observer.ended(state);
    return ending;
  } catch (const std::bad_alloc&) {
    // The roster and the names go; what was printed is still delivered.
    state = battle::BattleState();
    return Ending::outOfMemory;
  }
}

Ending playBattle(Dialogue& dialogue) {
  battle::BattleState state;
  return playBattle(dialogue, nobody(), state);
}

int runBattle(Dialogue& dialogue) { return dialogue.finish(playBattle(dialogue)); }

}  // namespace atb::combat
