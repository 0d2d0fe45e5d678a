#include "combat/flow.hpp"
#include "console/dialogue.hpp"

int main() {
  atb::console::Dialogue dialogue = atb::console::standardDialogue();
  return atb::combat::runBattle(dialogue);
}
