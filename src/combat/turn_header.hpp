/*
 * Declares the call that prints a turn's header, given its number.
 */
#pragma once

#include <cstdint>

#include "console/dialogue.hpp"

namespace atb::combat {

void printTurnHeader(console::Dialogue& dialogue, std::int64_t turnNumber);

}  // namespace atb::combat
