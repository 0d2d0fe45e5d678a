#include "combat/play_battle.hpp"

#include <new>

#include "battle/state.hpp"
#include "combat/combat_loop.hpp"
#include "combat/setup.hpp"

namespace atb::combat {

using console::LineEnds;

console::Ending playBattle(console::Dialogue& dialogue, const Watch& watch) {
  try {
    battle::BattleState state;
    tell(watch.started, state);
    if (runSetup(dialogue, state, watch) && runCombatLoop(dialogue, state, watch)) {
      dialogue.say({"Battle has concluded."}, LineEnds::two);
      return console::Ending::concluded;
    }
    return console::Ending::stopped;
  } catch (const std::bad_alloc&) {
    // The roster and the names are gone with the state; what was printed is still delivered.
    return console::Ending::outOfMemory;
  }
}

int runBattle(console::Dialogue& dialogue) { return dialogue.finish(playBattle(dialogue)); }

}  // namespace atb::combat
