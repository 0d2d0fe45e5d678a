/*
 * Says a turn's opening line with the number as passed; callers advance the count.
 */
#include "combat/turn_header.hpp"

namespace atb::combat {

using console::LineEnds;

void printTurnHeader(console::Dialogue& dialogue, std::int64_t turnNumber) {
  dialogue.say({"Turn Number: ", turnNumber, " Commence Action. "}, LineEnds::two);
}

}  // namespace atb::combat
