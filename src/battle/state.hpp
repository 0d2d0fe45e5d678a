#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "battle/holders.hpp"
#include "battle/question.hpp"
#include "battle/roster.hpp"

namespace atb::battle {

// A typed setup value is subtracted from this to give the unit's countdown.
inline constexpr std::int32_t defaultRoundSubtractor = 100;
// The lowest ATB value a unit can be given, at setup or joining later: its countdown, 100 minus
// the value, still fits in 32 bits.
inline constexpr std::int32_t lowestATBValue =
    defaultRoundSubtractor - std::numeric_limits<std::int32_t>::max();
// Where a unit that keeps its saved action for the next turn is parked.
inline constexpr std::int32_t pausedATBVal = 777;

// The pass position when the unit it stood at was slot 0 and left: the pass's next step, one
// up, wraps it to slot 0.
inline constexpr std::size_t beforeFirstSlot = std::numeric_limits<std::size_t>::max();

// Everything one battle remembers. Owned by the combat flow for the whole run.
struct BattleState {
  // The unit count, not a slot: units on the field, as typed at setup; the roster holds exactly
  // this many once setup is done, and follows the units that leave or join at the table.
  std::int32_t slotNumber = 0;
  // 64 bits: a script can drive more than 2^31 turns through a pipe, and the count must not wrap.
  std::int64_t turnNumber = 1;
  // Actions counted this turn; the turn ends as soon as it reaches slotNumber.
  std::int32_t opportunityCount = 0;
  // One flag for the whole roster: at least one unit kept an action that a turn end must settle.
  bool isThereAnActionSaved = false;
  // Who kept an action for the next turn and was not named at a turn end since: a saved action
  // used at once clears the flag only when nobody holds one.
  Holders holders;

  // The pass position, the question waiting and the slot it is about (at setup, the slot being
  // entered). A change at the table moves positions with their units.
  std::size_t passPosition = 0;
  Question question = Question::unitCount;
  std::optional<std::size_t> questionAbout;
  // Units given so far, at setup and joining later: the next one's setup slot.
  std::int32_t unitsEntered = 0;

  // The last word typed to each question.
  std::string actionConfirmed;
  std::string savedActionBeingUsed;
  std::string battleOver;
  std::string savedActionReserved;

  Roster roster;
};

}  // namespace atb::battle
