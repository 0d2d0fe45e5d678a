#include "combat/change.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "battle/due_order.hpp"
#include "combat/commands.hpp"
#include "console/escape.hpp"
#include "console/integer.hpp"

namespace atb::combat {

namespace {

using Outcome = Dialogue::CommandOutcome;
using Command = Dialogue::Command;

std::string slotText(std::size_t slot) { return "slot " + std::to_string(slot); }

char lowerAscii(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

bool sameInAnyCase(std::string_view one, std::string_view other) {
  return one.size() == other.size() &&
         std::equal(one.begin(), one.end(), other.begin(),
                    [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

// Edit distance in any case (ASCII), or more than `limit` once it is sure to be.
std::size_t distanceInAnyCase(std::string_view one, std::string_view other, std::size_t limit) {
  const std::size_t apart =
      one.size() > other.size() ? one.size() - other.size() : other.size() - one.size();
  if (apart > limit) {
    return limit + 1;
  }
  std::vector<std::size_t> row(other.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) {
    row[j] = j;
  }
  for (std::size_t i = 1; i <= one.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= other.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = lowerAscii(one[i - 1]) == lowerAscii(other[j - 1]);
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
      least = std::min(least, row[j]);
    }
    if (least > limit) {
      return limit + 1;
    }
  }
  return row.back();
}

// Up to three names on the field near `word`, nearest first: "; nearest: A (slot 1), …", or
// nothing when none is close enough to be what was meant.
std::string nearestNames(const battle::Roster& roster, std::string_view word) {
  constexpr std::size_t shown = 3;
  if (word.size() > console::quotedBytes) {
    return "";
  }
  // A slip of a byte in a short name, of about one in three in a longer one.
  const std::size_t limit = std::max<std::size_t>(1, word.size() / 3);
  std::vector<std::pair<std::size_t, std::size_t>> near;  // distance, slot
  for (std::size_t j = 0; j < roster.size(); ++j) {
    const std::size_t distance = distanceInAnyCase(word, roster[j].nameOfUnit(), limit);
    if (distance <= limit) {
      near.emplace_back(distance, j);
    }
  }
  std::sort(near.begin(), near.end());
  std::string list;
  for (std::size_t i = 0; i < near.size() && i < shown; ++i) {
    list += (i > 0 ? ", " : "; nearest: ") +
            console::escapeWord(roster[near[i].second].nameOfUnit()) + " (" +
            slotText(near[i].second) + ")";
  }
  return list;
}

}  // namespace

void ask(battle::BattleState& state, Observer& observer, Question question,
         std::optional<std::size_t> slot) {
  state.question = question;
  state.questionAbout = slot;
  observer.asking(state, question, slot);
}

void sayTakingAction(Dialogue& dialogue, const battle::Unit& unit) {
  dialogue.say(LineEnds::two, "Is ", unit.name(), " taking action? Yes or No? ");
}

void sayHeldValue(Dialogue& dialogue, const battle::Unit& unit) {
  dialogue.say(LineEnds::three, unit.name(),
               " was holding their action. What is the unit's newest ATB Value?");
}

bool sayAgainByName(Dialogue& dialogue, const battle::BattleState& state) {
  if (!state.questionAbout || *state.questionAbout >= state.roster.size()) {
    return false;
  }
  const battle::Unit& unit = state.roster[*state.questionAbout];
  if (state.question == Question::takingAction) {
    sayTakingAction(dialogue, unit);
  } else if (state.question == Question::heldValue) {
    sayHeldValue(dialogue, unit);
  } else {
    return false;
  }
  return true;
}

std::string nameTaken(const battle::Roster& roster, std::string_view name, std::size_t slot) {
  std::string why =
      console::escapeWord(name) + " is in " + slotText(slot) + "; give this one another name";
  std::unordered_set<std::string_view> taken;
  for (const battle::Unit& unit : roster) {
    if (unit.nameOfUnit().starts_with(name)) {
      taken.insert(unit.nameOfUnit());
    }
  }
  std::string suggested;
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

Changes::Changes(Dialogue& dialogue, battle::BattleState& state, Observer& observer)
    : dialogue_(dialogue), state_(state), observer_(observer) {}

void Changes::tell(const Change& change) {
  // A change comes while a question waits: the pass stands where the question leaves it.
  observer_.changed(state_, battle::standingPosition(state_), change);
}

Outcome Changes::refuse(const std::string& why) {
  dialogue_.diagnose(why);
  return {Command::refused, std::string()};
}

std::optional<std::size_t> Changes::unit(const std::string& word) {
  const battle::Roster& roster = state_.roster;
  if (const console::ParsedNumber number = console::parseWholeNumber(word);
      number.fault == console::NumberFault::none ||
      number.fault == console::NumberFault::outOfRange) {
    if (number.fault == console::NumberFault::none && number.value >= 0 &&
        static_cast<std::size_t>(number.value) < roster.size()) {
      return static_cast<std::size_t>(number.value);
    }
    refuse("there is no slot " + console::escapeWord(word) + "; slots run from 0 to " +
           std::to_string(roster.size() - 1) + ".");
    return std::nullopt;
  }
  std::vector<std::size_t> named;
  for (std::size_t j = 0; j < roster.size(); ++j) {
    if (roster[j].nameOfUnit() == word) {
      named.push_back(j);
    }
  }
  if (named.empty()) {
    // A name in another case will do when only one unit has it.
    for (std::size_t j = 0; j < roster.size(); ++j) {
      if (sameInAnyCase(roster[j].nameOfUnit(), word)) {
        named.push_back(j);
      }
    }
    if (named.size() != 1) {
      refuse("no unit is named " + console::quoteWord(word) + nearestNames(roster, word) +
             "; name a unit or its slot number.");
      return std::nullopt;
    }
  }
  if (named.size() == 1) {
    return named.front();
  }
  std::string slots;
  for (const std::size_t slot : named) {
    slots += (slots.empty() ? "" : ", ") + std::to_string(slot);
  }
  refuse(std::to_string(named.size()) + " units are named " + console::quoteWord(word) +
         ", in slots " + slots + "; type the slot number.");
  return std::nullopt;
}

bool Changes::freeName(const std::string& name, std::size_t except) {
  if (name.starts_with(':')) {
    refuse("a name cannot begin with \":\"; " + console::quoteWord(name) + " is a command.");
    return false;
  }
  const battle::Roster& roster = state_.roster;
  if (!namesCounted_) {
    for (const battle::Unit& unit : roster) {
      ++names_[std::string(unit.nameOfUnit())];
    }
    namesCounted_ = true;
  }
  const auto bearers = names_.find(name);
  const bool exceptBears = except < roster.size() && roster[except].nameOfUnit() == name;
  if (bearers == names_.end() || bearers->second == (exceptBears ? 1U : 0U)) {
    return true;
  }
  for (std::size_t j = 0; j < roster.size(); ++j) {
    if (j != except && roster[j].nameOfUnit() == name) {
      refuse(nameTaken(roster, name, j));
      return false;
    }
  }
  return true;
}

void Changes::named(std::string_view name, bool came) {
  if (!namesCounted_) {
    return;
  }
  if (came) {
    ++names_[std::string(name)];
    return;
  }
  const auto bearers = names_.find(std::string(name));
  if (bearers != names_.end() && --bearers->second == 0) {
    names_.erase(bearers);
  }
}

Outcome Changes::operator()(const CommandInfo& command, const std::vector<std::string>& arguments) {
  if (command.where != Where::everyMode) {
    return {Command::unknown, std::string()};
  }
  const std::string word(command.name);
  const CommandId id = command.id;
  if (id == CommandId::end) {
    tell(Change{.kind = Change::Kind::ended,
                .slot = 0,
                .id = 0,
                .name = {},
                .formerName = {},
                .countdown = 0});
    return {Command::ended, word};
  }
  const bool remove = id == CommandId::remove;
  const bool add = id == CommandId::add;
  const bool set = id == CommandId::set;
  if (battle::inSetup(state_.question)) {
    return refuse(word + " changes a battle once combat has begun; finish entering the units.");
  }
  std::string taken = word;
  for (const std::string& argument : arguments) {
    taken += ' ' + argument;
  }
  if (add) {
    const console::ParsedNumber value = console::parseWholeNumber(arguments[1]);
    if (value.fault != console::NumberFault::none || value.value < battle::lowestATBValue) {
      return refuse(console::quoteWord(arguments[1]) +
                    " is no ATB value; type a whole number from " +
                    std::to_string(battle::lowestATBValue) + " to 2147483647, as at setup.");
    }
    if (!freeName(arguments[0], state_.roster.size())) {
      return {Command::refused, std::string()};
    }
    return this->add(arguments[0], value.value, word + ' ' + arguments[0] + ' ' + value.taken);
  }
  const std::optional<std::size_t> slot = unit(arguments[0]);
  if (!slot) {
    return {Command::refused, std::string()};
  }
  // The unit is journaled by its slot, which replays to the same unit whatever the names.
  taken = word + ' ' + std::to_string(*slot);
  if (remove) {
    return this->remove(*slot, std::move(taken));
  }
  if (set) {
    const console::ParsedNumber countdown = console::parseWholeNumber(arguments[1]);
    if (countdown.fault != console::NumberFault::none) {
      return refuse(console::numberComplaint(countdown.fault, arguments[1]));
    }
    return this->set(*slot, countdown.value, taken + ' ' + countdown.taken);
  }
  if (!freeName(arguments[1], *slot)) {
    return {Command::refused, std::string()};
  }
  battle::Unit& unit = state_.roster[*slot];
  dialogue_.diagnose(console::escapeWord(unit.nameOfUnit()) + " (" + slotText(*slot) +
                     ") is now called " + console::escapeWord(arguments[1]) + ".");
  const std::string former(unit.nameOfUnit());
  unit.rename(arguments[1]);
  named(former, false);
  named(arguments[1], true);
  tell(Change{.kind = Change::Kind::renamed,
              .slot = *slot,
              .id = unit.setupSlot(),
              .name = unit.nameOfUnit(),
              .formerName = former,
              .countdown = unit.unitATBVal()});
  return {Command::changed, taken + ' ' + arguments[1]};
}

Outcome Changes::remove(std::size_t slot, std::string taken) {
  battle::Roster& roster = state_.roster;
  if (roster.size() == 1) {
    return refuse("the last unit cannot leave; :end ends the battle.");
  }
  const battle::Unit& unit = roster[slot];
  dialogue_.diagnose(console::escapeWord(unit.nameOfUnit()) + " (" + slotText(slot) +
                     ") left the battle.");
  // The last holder to leave takes the turn end's questions with it.
  if (state_.holders.holds(unit)) {
    state_.holders.named(unit);
    if (state_.holders.empty()) {
      state_.isThereAnActionSaved = false;
    }
  }
  const std::string name(unit.nameOfUnit());
  const std::int32_t id = unit.setupSlot();
  roster.erase(roster.begin() + static_cast<std::ptrdiff_t>(slot));
  named(name, false);
  --state_.slotNumber;
  // The pass goes on with the unit after the one it stood at: a slot before it or at it moves
  // the position back one (from slot 0, to before the first slot).
  if (state_.passPosition != battle::beforeFirstSlot && slot <= state_.passPosition) {
    --state_.passPosition;
  }
  bool withdrawn = false;
  if (state_.questionAbout) {
    if (*state_.questionAbout == slot) {
      withdrawn = true;
      state_.questionAbout.reset();
    } else if (*state_.questionAbout > slot) {
      --*state_.questionAbout;
    }
  }
  // The turn end asks for a held slot, or whether there is another, only while someone holds an
  // action.
  withdrawn =
      withdrawn ||
      ((state_.question == Question::heldSlot || state_.question == Question::anotherHeld) &&
       !state_.isThereAnActionSaved);
  tell(Change{.kind = Change::Kind::removed,
              .slot = slot,
              .id = id,
              .name = name,
              .formerName = {},
              .countdown = 0});
  return {withdrawn ? Command::withdrawn : Command::changed, std::move(taken)};
}

Outcome Changes::add(const std::string& name, std::int32_t value, std::string taken) {
  battle::Roster& roster = state_.roster;
  const std::int32_t countdown = battle::defaultRoundSubtractor - value;
  // Placed as the ordering places a unit that comes last, and only the new unit moves: after
  // the last unit whose countdown is not smaller, so none that goes first or ties stands
  // behind it (in a roster out of order, some with a smaller countdown may stand before it).
  std::size_t slot = roster.size();
  while (slot > 0 && roster[slot - 1].unitATBVal() < countdown) {
    --slot;
  }
  roster.emplace(roster.begin() + static_cast<std::ptrdiff_t>(slot), name, countdown,
                 state_.unitsEntered++);
  named(name, true);
  ++state_.slotNumber;
  // Landing at or before the pass position, it waits for the next pass.
  if (state_.passPosition != battle::beforeFirstSlot && slot <= state_.passPosition) {
    ++state_.passPosition;
  }
  if (state_.questionAbout && *state_.questionAbout >= slot) {
    ++*state_.questionAbout;
  }
  dialogue_.diagnose(console::escapeWord(name) + " joined in " + slotText(slot) +
                     ", counting down from " + std::to_string(countdown) + ".");
  tell(Change{.kind = Change::Kind::added,
              .slot = slot,
              .id = roster[slot].setupSlot(),
              .name = name,
              .formerName = {},
              .countdown = countdown});
  return {Command::changed, std::move(taken)};
}

Outcome Changes::set(std::size_t slot, std::int32_t countdown, std::string taken) {
  battle::Unit& unit = state_.roster[slot];
  unit.setUnitATBVal(countdown);
  dialogue_.diagnose(console::escapeWord(unit.nameOfUnit()) + " (" + slotText(slot) +
                     ") counts down from " + std::to_string(countdown) + " now.");
  tell(Change{.kind = Change::Kind::set,
              .slot = slot,
              .id = unit.setupSlot(),
              .name = unit.nameOfUnit(),
              .formerName = {},
              .countdown = countdown});
  // An active unit set above 0 is no longer due: its question is withdrawn.
  const bool withdrawn =
      state_.question == Question::takingAction && state_.questionAbout == slot && !unit.isDue();
  if (withdrawn) {
    state_.questionAbout.reset();
  }
  return {withdrawn ? Command::withdrawn : Command::changed, std::move(taken)};
}

}  // namespace atb::combat
