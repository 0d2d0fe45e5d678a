/*
 * Turns the words typed after a command into slots, numbers and names, or into the sentence that
 * refuses them. The readers share one contract: a non-empty refusal means the word did not fit and
 * the output argument was left untouched; otherwise the second string is what gets journaled.
 * Units are looked up in findUnit, which only classifies a word, while readUnit puts that result
 * into words. Nothing here changes the roster.
 */
#include "combat/arguments.hpp"

#include <unordered_set>

#include "battle/state.hpp"
#include "console/ascii.hpp"
#include "console/escape.hpp"
#include "console/integer.hpp"

namespace atb::combat {

namespace {

std::string slotText(std::size_t slot) { return "slot " + std::to_string(slot); }

// Up to three names on the field near `word`, nearest first: "; nearest: A (slot 1), …", or
// nothing when none is close enough to be what was meant.
std::string nearestNames(const battle::Roster& roster, std::string_view word) {
  constexpr std::size_t shown = 3;
  // A word longer than this gets no suggestions, so the search below is only run on short words.
  if (word.size() > console::quotedBytes) {
    return "";
  }
  std::string list;
  // Candidates are handed over by roster index, so the indices that come back are slots.
  for (const std::size_t slot : console::nearestWords(
           word, roster.size(), [&roster](std::size_t j) { return roster[j].nameOfUnit(); },
           shown)) {
    list += (list.empty() ? "; nearest: " : ", ") + console::escapeWord(roster[slot].nameOfUnit()) +
            " (" + slotText(slot) + ")";
  }
  return list;
}

}  // namespace

UnitNamed findUnit(const battle::Roster& roster, std::string_view word, NameMatch match,
                   const std::vector<std::size_t>* among) {
  UnitNamed found;
  // An out-of-range number is still a number, so it ends as noSlot and is not looked up as a name.
  // A unit called "7" can therefore be reached only by its slot.
  if (const console::ParsedNumber number = console::parseWholeNumber(word);
      number.fault == console::NumberFault::none ||
      number.fault == console::NumberFault::outOfRange) {
    // With three units, "2" gives slot 2, while "3" and "-1" give noSlot.
    if (number.fault == console::NumberFault::none && number.value >= 0 &&
        static_cast<std::size_t>(number.value) < roster.size()) {
      found.by = UnitNamed::By::slot;
      found.slot = static_cast<std::size_t>(number.value);
    } else {
      found.by = UnitNamed::By::noSlot;
    }
    return found;
  }
  // Collects matching slots in the order they are searched. Slots from `among` index the roster
  // unchecked, so each must be below its size.
  const auto lookAt = [&roster, among](const auto& fits) {
    std::vector<std::size_t> named;
    // A null `among` means the whole roster; an empty one searches nothing and ends as noName.
    const std::size_t count = among != nullptr ? among->size() : roster.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t slot = among != nullptr ? (*among)[i] : i;
      if (fits(roster[slot].nameOfUnit())) {
        named.push_back(slot);
      }
    }
    return named;
  };
  // The exact pass comes first, so with units "Orc" and "orc" the word "orc" finds just the
  // second.
  found.slots = lookAt([word](std::string_view name) { return name == word; });
  if (found.slots.empty() && match == NameMatch::inAnyCaseWhenOne) {
    // A name in another case will do when only one unit has it.
    found.slots =
        lookAt([word](std::string_view name) { return console::sameInAnyCase(name, word); });
    // Several matches in another case count as none: "ORC" with units "Orc" and "orc" ends as
    // noName, not names.
    if (found.slots.size() != 1) {
      found.slots.clear();
    }
  }
  if (found.slots.size() == 1) {
    found.by = UnitNamed::By::name;
    found.slot = found.slots.front();
  } else {
    found.by = found.slots.empty() ? UnitNamed::By::noName : UnitNamed::By::names;
  }
  return found;
}

ArgumentRead readUnit(const battle::Roster& roster, std::string_view word, std::size_t& slot) {
  const UnitNamed found = findUnit(roster, word, NameMatch::inAnyCaseWhenOne);
  switch (found.by) {
    case UnitNamed::By::slot:
    case UnitNamed::By::name:
      slot = found.slot;
      return {"", std::to_string(slot)};
    case UnitNamed::By::noSlot:
      // The subtraction needs at least one unit in the roster; Changes::remove keeps the last one
      // from leaving.
      return {"there is no slot " + console::escapeWord(word) + "; slots run from 0 to " +
                  std::to_string(roster.size() - 1) + ".",
              ""};
    case UnitNamed::By::noName:
      return {"no unit is named " + console::quoteWord(word) + nearestNames(roster, word) +
                  "; name a unit or its slot number.",
              ""};
    // Several bearers are left to the code after the switch, which lists their slots, as in "in
    // slots 1, 4".
    case UnitNamed::By::names:
      break;
  }
  std::string slots;
  for (const std::size_t named : found.slots) {
    slots += (slots.empty() ? "" : ", ") + std::to_string(named);
  }
  return {std::to_string(found.slots.size()) + " units are named " + console::quoteWord(word) +
              ", in slots " + slots + "; type the slot number.",
          ""};
}

ArgumentRead readValue(std::string_view word, std::int32_t& value) {
  console::ParsedNumber number = console::parseWholeNumber(word);
  // The fault is tested first, so the lower bound is only applied to a number that was read. The
  // upper bound needs no test of its own, being the range of the 32-bit value.
  if (number.fault != console::NumberFault::none || number.value < battle::lowestATBValue) {
    return {console::quoteWord(word) + " is no ATB value; type a whole number from " +
                std::to_string(battle::lowestATBValue) + " to 2147483647, as at setup.",
            ""};
  }
  value = number.value;
  return {"", std::move(number.taken)};
}

ArgumentRead readCountdown(std::string_view word, std::int32_t& countdown) {
  console::ParsedNumber number = console::parseWholeNumber(word);
  // Unlike readValue, this sets no lower bound, so zero and negative countdowns pass.
  if (number.fault != console::NumberFault::none) {
    return {console::numberComplaint(number.fault, word), ""};
  }
  countdown = number.value;
  return {"", std::move(number.taken)};
}

ArgumentRead readName(
    const battle::Roster& roster, std::string_view word,
    const std::function<std::optional<std::size_t>(std::string_view name)>& holder) {
  if (word.starts_with(':')) {
    return {"a name cannot begin with \":\"; " + console::quoteWord(word) + " is a command.", ""};
  }
  // The holder alone decides whether the name is taken, so a unit being renamed can keep its own;
  // the roster only serves the refusal's wording.
  if (const std::optional<std::size_t> slot = holder(word)) {
    return {nameTaken(roster, word, *slot), ""};
  }
  return {"", std::string(word)};
}

std::string nameTaken(const battle::Roster& roster, std::string_view name, std::size_t slot) {
  std::string why =
      console::escapeWord(name) + " is in " + slotText(slot) + "; give this one another name";
  // Only names that begin with `name` can equal a suggestion, so the others are left out. The set
  // holds views, so the roster must stay unchanged while it is used.
  std::unordered_set<std::string_view> taken;
  for (const battle::Unit& unit : roster) {
    if (unit.nameOfUnit().starts_with(name)) {
      taken.insert(unit.nameOfUnit());
    }
  }
  std::string suggested;
  // Ends because the set is finite: with "Orc", "Orc2" and "Orc4" taken, 2 is skipped and "Orc3"
  // is suggested.
  for (std::size_t number = 2;; ++number) {
    suggested = std::string(name) + std::to_string(number);
    if (!taken.contains(suggested)) {
      break;
    }
  }
  // A name the message would cut or escape cannot be typed as shown.
  if (console::escapeWord(suggested) != suggested) {
    return why + ".";
  }
  return why + ", such as " + suggested + ".";
}

}  // namespace atb::combat
