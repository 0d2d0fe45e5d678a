#include "combat/flow.hpp"

#include "battle/state.hpp"
#include "combat/combat_loop.hpp"
#include "combat/setup.hpp"

namespace atb::combat {

int runBattle(console::Dialogue& dialogue) {
  battle::BattleState state;
  if (!runSetup(dialogue, state) || !runCombatLoop(dialogue, state)) {
    // Everything asked so far stays visible; there is nothing left to answer it with.
    dialogue.flush();
    dialogue.diagnose("input ended before the battle concluded.");
    return inputEndedEarly;
  }
  dialogue.say({"Battle has concluded."}, 2);
  return battleConcluded;
}

}  // namespace atb::combat
