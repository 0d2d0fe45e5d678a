#include "combat/flow.hpp"

#include <new>

#include "battle/state.hpp"
#include "combat/combat_loop.hpp"
#include "combat/setup.hpp"

namespace atb::combat {

int runBattle(console::Dialogue& dialogue) {
  console::Ending ending = console::Ending::stopped;
  try {
    battle::BattleState state;
    if (runSetup(dialogue, state) && runCombatLoop(dialogue, state)) {
      dialogue.say({"Battle has concluded."}, 2);
      ending = console::Ending::concluded;
    }
  } catch (const std::bad_alloc&) {
    // The roster and the names are gone with the state; what was printed is still delivered.
    ending = console::Ending::outOfMemory;
  }
  return dialogue.finish(ending);
}

}  // namespace atb::combat
