/*
 * Writes a roster's readings to the dialogue between two banners, one message a unit in roster
 * order. The unit number shown is the index, counted from 0; an empty roster leaves just the
 * heading and banners.
 */
#include "console/report.hpp"

#include <cstddef>

namespace atb::console {

void printBanner(Dialogue& dialogue) {
  dialogue.say({" ********************  ", " --------------  ", " ********************  "}, 2);
}

void printReadings(Dialogue& dialogue, const battle::Roster& roster) {
  printBanner(dialogue);
  dialogue.say({"Current Unit ATB Readings: "}, 3);
  for (std::size_t j = 0; j < roster.size(); ++j) {
    const battle::Unit& unit = roster[j];
    dialogue.say({"Unit Name: ", unit.nameOfUnit(), ". ", " Current ATB Value: ", unit.unitATBVal(),
                  ". ", " Unit Number: ", j, ". "},
                 2);
  }
  printBanner(dialogue);
}

}  // namespace atb::console
