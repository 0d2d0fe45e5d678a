#pragma once

#include <cstdint>
#include <string>

#include "battle/roster.hpp"

namespace atb::battle {

// A typed setup value is subtracted from this to give the unit's countdown.
inline constexpr std::int32_t defaultRoundSubtractor = 100;
// Where a unit that keeps its saved action for the next turn is parked.
inline constexpr std::int32_t pausedATBVal = 777;

// Everything one battle remembers. Owned by the combat flow for the whole run.
struct BattleState {
  // The unit count, not a slot: units on the field, as typed at setup; the roster holds exactly
  // this many once setup is done.
  std::int32_t slotNumber = 0;
  // 64 bits: a script can drive more than 2^31 turns through a pipe, and the count must not wrap.
  std::int64_t turnNumber = 1;
  // Actions counted this turn; the turn ends as soon as it reaches slotNumber.
  std::int32_t opportunityCount = 0;
  // One flag for the whole roster: at least one unit kept an action that a turn end must settle.
  bool isThereAnActionSaved = false;

  // The last word typed to each question.
  std::string actionConfirmed;
  std::string savedActionBeingUsed;
  std::string battleOver;
  std::string savedActionReserved;

  Roster roster;
};

}  // namespace atb::battle
