#include "combat/turn_header.hpp"

namespace atb::combat {

void printTurnHeader(console::Dialogue& dialogue, std::int64_t turnNumber) {
  dialogue.say({"Turn Number: ", turnNumber, " Commence Action. "}, 2);
}

}  // namespace atb::combat
