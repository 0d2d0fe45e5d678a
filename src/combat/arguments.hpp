#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "battle/roster.hpp"

namespace atb::combat {

// The arguments of a command (combat/commands: each row says the kinds it takes), each kind read
// by one function here. Each says why a word does not fit, or gives what it is and the word to
// journal for it.

// What a word typed as UNIT names: the one lookup of a unit by its slot or its name, for the
// commands and for the table's question about a held action.
struct UnitNamed {
  enum class By {
    slot,    // a slot number the roster has: `slot`
    noSlot,  // a whole number that is no slot of the roster (or too large for any)
    name,    // the one unit of that name: `slot`
    noName,  // no unit of that name
    names,   // several units of that name: `slots`
  };
  By by = By::noName;
  std::size_t slot = 0;
  std::vector<std::size_t> slots;
};

// How a name is matched.
enum class NameMatch {
  // Exactly, case included.
  exactly,
  // Exactly; when no unit has the name so, in any case (ASCII) when only one unit has it so.
  inAnyCaseWhenOne,
};

// A word that reads as a whole number (+1 and 01 are 1, -0 is 0) is a slot number, never a
// name. Any other word is a name, looked for among the slots `among` (in slot order), or among
// every unit when it is null.
[[nodiscard]] UnitNamed findUnit(const battle::Roster& roster, std::string_view word,
                                 NameMatch match, const std::vector<std::size_t>* among = nullptr);

// An argument read: empty `refusal` when it fits, and then how it is journaled.
struct ArgumentRead {
  std::string refusal;
  std::string journaled;
};

// UNIT: a slot number or a name only one unit has (in another case when only one has it so);
// `slot` gets the unit's, journaled as its slot number, which replays to the same unit whatever
// the names. A name that fits none is refused with up to three names close to it.
[[nodiscard]] ArgumentRead readUnit(const battle::Roster& roster, std::string_view word,
                                    std::size_t& slot);
// VALUE: an ATB value as at setup, a whole number from battle::lowestATBValue up; journaled as
// the number is taken (sign and digits).
[[nodiscard]] ArgumentRead readValue(std::string_view word, std::int32_t& value);
// COUNTDOWN: any whole number, as the newest-value questions take it; journaled as taken.
[[nodiscard]] ArgumentRead readCountdown(std::string_view word, std::int32_t& countdown);
// NAME: a name that does not begin with ":", and that no unit has but the unit in `except`
// (the one being renamed; the roster's size for none): `holder(name)` says the slot of a unit
// that has it, if any other does. Journaled as typed.
[[nodiscard]] ArgumentRead readName(
    const battle::Roster& roster, std::string_view word,
    const std::function<std::optional<std::size_t>(std::string_view name)>& holder);

// Why `name` cannot be given: the unit in `slot` has it. Suggests the first of name2, name3, …
// that no unit has, when it can be typed as the message shows it.
[[nodiscard]] std::string nameTaken(const battle::Roster& roster, std::string_view name,
                                    std::size_t slot);

}  // namespace atb::combat
