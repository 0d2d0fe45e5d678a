#pragma once

#include <cstdint>

#include "battle/roster.hpp"
#include "combat/dialogue.hpp"

namespace atb::combat {

// The separator that frames the readings report.
void printBanner(Dialogue& dialogue);

// Every unit's current countdown with its slot number, in the roster's present order.
void printReadings(Dialogue& dialogue, const battle::Roster& roster);

// The header that opens a turn.
void printTurnHeader(Dialogue& dialogue, std::int64_t turnNumber);

}  // namespace atb::combat
