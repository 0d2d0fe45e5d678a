#include "combat/flow.hpp"

#include "battle/state.hpp"
#include "combat/combat_loop.hpp"
#include "combat/setup.hpp"
#include "console/exit_status.hpp"

namespace atb::combat {

int runBattle(console::Dialogue& dialogue) {
  battle::BattleState state;
  const bool concluded = runSetup(dialogue, state) && runCombatLoop(dialogue, state);
  if (concluded) {
    dialogue.say({"Battle has concluded."}, 2);
  }
  // Nothing printed may stay behind in a buffer at exit.
  dialogue.flush();
  if (!concluded) {
    dialogue.diagnose("input ended before the battle concluded.");
    return console::inputEndedEarly;
  }
  return console::battleConcluded;
}

}  // namespace atb::combat
