#pragma once

#include "battle/roster.hpp"
#include "console/dialogue.hpp"

namespace atb::combat {

// The separator that frames the readings report.
void printBanner(console::Dialogue& dialogue);

// Every unit's current countdown with its slot number, in the roster's present order.
void printReadings(console::Dialogue& dialogue, const battle::Roster& roster);

}  // namespace atb::combat
