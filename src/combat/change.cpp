#include "combat/change.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "battle/due_order.hpp"
#include "combat/arguments.hpp"
#include "combat/commands.hpp"
#include "console/escape.hpp"

namespace atb::combat {

namespace {

using Outcome = Dialogue::CommandOutcome;
using Command = Dialogue::Command;

std::string slotText(std::size_t slot) { return "slot " + std::to_string(slot); }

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

std::optional<std::size_t> Changes::holderOf(std::string_view name, std::size_t except) {
  const battle::Roster& roster = state_.roster;
  if (!namesCounted_) {
    for (const battle::Unit& unit : roster) {
      ++names_[std::string(unit.nameOfUnit())];
    }
    namesCounted_ = true;
  }
  const auto bearers = names_.find(std::string(name));
  const bool exceptBears = except < roster.size() && roster[except].nameOfUnit() == name;
  if (bearers == names_.end() || bearers->second == (exceptBears ? 1U : 0U)) {
    return std::nullopt;
  }
  for (std::size_t j = 0; j < roster.size(); ++j) {
    if (j != except && roster[j].nameOfUnit() == name) {
      return j;
    }
  }
  return std::nullopt;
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
  // The changes this floor carries out: every command taken in every mode, and no other.
  static constexpr std::array<Handled<Handler>, 5> handlers{{
      {CommandId::remove, {&Changes::remove}},
      {CommandId::add, {&Changes::add}},
      {CommandId::set, {&Changes::set}},
      {CommandId::rename, {&Changes::rename}},
      {CommandId::end, {&Changes::end, true}},
  }};
  static_assert(handlesExactly(handlers, Where::everyMode));
  const Handler* const handler = handlerOf(handlers, command.id);
  if (handler == nullptr) {
    return {Command::unknown, std::string()};
  }
  if (!handler->inSetup && battle::inSetup(state_.question)) {
    return refuse(std::string(command.name) +
                  " changes a battle once combat has begun; finish entering the units.");
  }
  // Each argument is read as its kind wants, stopping at the first that does not fit. A NAME is
  // read last: whether a name is free is asked only of a change that otherwise fits, and of the
  // unit it renames, which may keep its own name.
  Taken taken;
  std::vector<std::string> journaled(arguments.size());
  bool hasUnit = false;
  for (const bool names : {false, true}) {
    for (std::size_t i = 0; i < command.argumentCount; ++i) {
      const Argument kind = command.arguments()[i];
      if ((kind == Argument::name) != names) {
        continue;
      }
      ArgumentRead read;
      switch (kind) {
        case Argument::unit:
          read = readUnit(state_.roster, arguments[i], taken.unit);
          hasUnit = true;
          break;
        case Argument::value:
          read = readValue(arguments[i], taken.value);
          break;
        case Argument::countdown:
          read = readCountdown(arguments[i], taken.countdown);
          break;
        case Argument::name: {
          const std::size_t except = hasUnit ? taken.unit : state_.roster.size();
          read = readName(state_.roster, arguments[i],
                          [this, except](std::string_view name) { return holderOf(name, except); });
          taken.name = arguments[i];
          break;
        }
      }
      if (!read.refusal.empty()) {
        return refuse(read.refusal);
      }
      journaled[i] = std::move(read.journaled);
    }
  }
  // Journaled as one line, its unit as a slot number, so that resume and :undo need nothing new.
  std::string line(command.name);
  for (const std::string& word : journaled) {
    line += ' ' + word;
  }
  return (this->*handler->carry)(taken, std::move(line));
}

Outcome Changes::end(const Taken& /*taken*/, std::string journaled) {
  tell(Change{.kind = Change::Kind::ended,
              .slot = 0,
              .id = 0,
              .name = {},
              .formerName = {},
              .countdown = 0});
  return {Command::ended, std::move(journaled)};
}

Outcome Changes::rename(const Taken& taken, std::string journaled) {
  const std::size_t slot = taken.unit;
  battle::Unit& unit = state_.roster[slot];
  dialogue_.diagnose(console::escapeWord(unit.nameOfUnit()) + " (" + slotText(slot) +
                     ") is now called " + console::escapeWord(taken.name) + ".");
  const std::string former(unit.nameOfUnit());
  unit.rename(taken.name);
  named(former, false);
  named(taken.name, true);
  tell(Change{.kind = Change::Kind::renamed,
              .slot = slot,
              .id = unit.setupSlot(),
              .name = unit.nameOfUnit(),
              .formerName = former,
              .countdown = unit.unitATBVal()});
  return {Command::changed, std::move(journaled)};
}

Outcome Changes::remove(const Taken& taken, std::string journaled) {
  const std::size_t slot = taken.unit;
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
  return {withdrawn ? Command::withdrawn : Command::changed, std::move(journaled)};
}

Outcome Changes::add(const Taken& taken, std::string journaled) {
  const std::string& name = taken.name;
  const std::int32_t value = taken.value;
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
  return {Command::changed, std::move(journaled)};
}

Outcome Changes::set(const Taken& taken, std::string journaled) {
  const std::size_t slot = taken.unit;
  const std::int32_t countdown = taken.countdown;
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
  return {withdrawn ? Command::withdrawn : Command::changed, std::move(journaled)};
}

}  // namespace atb::combat
