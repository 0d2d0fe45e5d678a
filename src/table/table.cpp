#include "table/table.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "combat/arguments.hpp"
#include "combat/commands.hpp"
#include "console/ascii.hpp"
#include "console/escape.hpp"
#include "console/integer.hpp"

namespace atb::table {

namespace {

using Verdict = combat::Dialogue::Verdict;
using combat::Question;

// "Yes" or "No" for yes, y, no or n in any case (ASCII, as the C locale has it); null for any
// other word. Asked at every answer, so nothing is copied to compare.
const char* yesOrNo(std::string_view word) {
  const auto is = [&word](std::string_view wanted) { return console::sameInAnyCase(word, wanted); };
  if (is("yes") || is("y")) {
    return "Yes";
  }
  return is("no") || is("n") ? "No" : nullptr;
}

// A sign at most, then digits and nothing else: a number alone, whatever its value.
bool digitsAlone(std::string_view word) {
  if (word.starts_with('+') || word.starts_with('-')) {
    word.remove_prefix(1);
  }
  return !word.empty() && std::all_of(word.begin(), word.end(), console::isDigit);
}

}  // namespace

void Table::seat(combat::Dialogue& dialogue, std::function<void()> refused) {
  dialogue_ = &dialogue;
  stop_ = Stop::none;
  // Each round plays a battle of its own.
  entered_.clear();
  entering_ = false;
  dialogue.setFilter(
      [this](std::string& word, const combat::Dialogue::RestOfLine& rest) {
        return filter(word, rest);
      },
      std::move(refused));
}

void Table::say(std::string_view line) const { dialogue_->diagnose(line); }

Verdict Table::filter(std::string& word, const combat::Dialogue::RestOfLine& rest) {
  const battle::QuestionTraits asked = battle::traitsOf(onlooker_.question());
  // The names entered are needed no longer than setup.
  if (entering_ && !asked.entersUnit) {
    entered_.clear();
    entering_ = false;
  }
  if (word.starts_with(':')) {
    return command(word);
  }
  // At setup a unit's name and its ATB value may share a line, as the prompts run on.
  if (rest.count == 1 && asked.answer == battle::Answer::name && digitsAlone(rest.words.front())) {
    const Verdict verdict = freshName(word);
    return verdict == Verdict::take ? Verdict::takeWithRest : verdict;
  }
  if (rest.count > 0) {
    return severalWords(word, rest);
  }
  switch (asked.answer) {
    case battle::Answer::yesOrNo: {
      // Most answers come as the battle wants them.
      if (word == std::string_view("Yes") || word == std::string_view("No")) {
        return Verdict::take;
      }
      if (const char* answer = yesOrNo(word)) {
        word = answer;
        return Verdict::take;
      }
      say(console::quoteWord(word) + " is neither Yes nor No; type Yes or No (y and n will do).");
      return Verdict::passOver;
    }
    case battle::Answer::number:
      if (onlooker_.question() == Question::heldSlot) {
        if (const Verdict verdict = heldSlot(word); verdict != Verdict::take) {
          return verdict;
        }
      }
      return wholeNumber(word);
    case battle::Answer::name:
      return freshName(word);
  }
  return Verdict::take;
}

Verdict Table::severalWords(const std::string& word,
                            const combat::Dialogue::RestOfLine& rest) const {
  // A line is one answer: of several words, none is taken, so none lands on a later question.
  const bool naming = battle::traitsOf(onlooker_.question()).answer == battle::Answer::name;
  std::string typed = word;
  std::string joined = word;
  std::string joinedButLast = word;
  for (std::size_t i = 0; i < rest.words.size(); ++i) {
    typed += ' ' + rest.words[i];
    joinedButLast = joined;
    joined += '-' + rest.words[i];
  }
  std::string why = console::quoteWord(typed) + " is " + std::to_string(rest.count + 1) +
                    " words; each answer goes on a line of its own";
  if (naming) {
    why += " (a name may have its ATB value after it), and a name is one word";
    // Only a name that can be typed as shown is suggested: never one cut short or escaped.
    if (rest.count == rest.words.size() && console::escapeWord(joined) == joined) {
      why += ": type it as " + joined;
      // "Goblin Archer 98" may be a name of two words and its value: both ways are shown.
      if (digitsAlone(rest.words.back())) {
        why +=
            ", or " + joinedButLast + ' ' + rest.words.back() + " for that name and its ATB value";
      }
    }
  }
  say(why + ".");
  return Verdict::passOver;
}

Verdict Table::freshName(const std::string& word) {
  // Names tell units apart at the table; a journal from before this rule still replays, as
  // its words are not looked at. Units are only added while they are entered, so the hashes
  // of those entered since the last name are added to those kept.
  const battle::BattleState* state = onlooker_.state();
  if (state == nullptr) {
    return Verdict::take;  // no battle, no units to share a name with
  }
  entering_ = true;
  if (!entered_.mayHold(*state, word)) {
    return Verdict::take;
  }
  const battle::Roster& roster = state->roster;
  // The same hash: most likely the same name, looked for to name its slot.
  for (std::size_t j = 0; j < roster.size(); ++j) {
    if (roster[j].nameOfUnit() == word) {
      say(combat::nameTaken(roster, word, j));
      return Verdict::passOver;
    }
  }
  return Verdict::take;
}

Verdict Table::wholeNumber(const std::string& word) const {
  // Its value, in range or not, is the dialogue's to judge. Most words are plain numbers: they
  // are let through without the parse that finds what is wrong with the others.
  if (digitsAlone(word)) {
    return Verdict::take;
  }
  const console::NumberFault fault = console::parseWholeNumber(word).fault;
  if (fault == console::NumberFault::notANumber || fault == console::NumberFault::notAlone) {
    say(console::numberComplaint(fault, word));
    return Verdict::passOver;
  }
  return Verdict::take;
}

Verdict Table::command(const std::string& word) {
  // The commands of the table, carried out here; the battle's own reach the battle before the
  // table sees a word.
  static constexpr std::array<combat::Handled<Verdict (Table::*)()>, 4> handlers{{
      {combat::CommandId::roster, &Table::showRoster},
      {combat::CommandId::help, &Table::showHelp},
      {combat::CommandId::undo, &Table::undo},
      {combat::CommandId::quit, &Table::quit},
  }};
  static_assert(combat::handlesExactly(handlers, combat::Where::table));
  if (const combat::CommandInfo* const known = combat::findCommand(word)) {
    if (const auto* const handler = combat::handlerOf(handlers, known->id)) {
      return (this->**handler)();
    }
  }
  say(combat::unknownCommand(word));
  return Verdict::passOver;
}

Verdict Table::undo() {
  stop_ = Stop::undo;
  return Verdict::stop;
}

Verdict Table::quit() {
  stop_ = Stop::quit;
  return Verdict::stop;
}

std::string Table::holdersNow() const {
  const battle::Roster& roster = onlooker_.state()->roster;
  const std::vector<std::size_t> slots = onlooker_.holders().slotsIn(roster);
  // One holder is named plainly: it is the answer.
  std::string list = slots.size() == 1 ? "the one holding an action is " : "holding one: ";
  for (std::size_t i = 0; i < slots.size(); ++i) {
    list += (i > 0 ? ", " : "") + console::escapeWord(roster[slots[i]].nameOfUnit()) + " (slot " +
            std::to_string(slots[i]) + ")";
  }
  return list;
}

Verdict Table::heldSlot(std::string& word) const {
  const battle::Roster& roster = onlooker_.state()->roster;
  const battle::Holders& holders = onlooker_.holders();
  // Without a holder known (an action saved but neither used nor kept), any slot will do.
  if (holders.empty()) {
    return Verdict::take;
  }
  const std::vector<std::size_t> holding = holders.slotsIn(roster);
  const combat::UnitNamed found =
      combat::findUnit(roster, word, combat::NameMatch::exactly, &holding);
  switch (found.by) {
    case combat::UnitNamed::By::noSlot:
      return Verdict::take;  // the dialogue says it is no slot
    case combat::UnitNamed::By::slot:
      // A number means its value: -0, +0 and 00 are slot 0.
      if (holders.holds(roster[found.slot])) {
        return Verdict::take;
      }
      say("slot " + std::to_string(found.slot) + " (" +
          console::escapeWord(roster[found.slot].nameOfUnit()) + ") is not holding an action; " +
          holdersNow() + ".");
      return Verdict::passOver;
    case combat::UnitNamed::By::name:
      word = std::to_string(found.slot);
      return Verdict::take;
    case combat::UnitNamed::By::noName:
      say("no unit holding an action is named " + console::quoteWord(word) + "; " + holdersNow() +
          ".");
      return Verdict::passOver;
    case combat::UnitNamed::By::names:
      break;
  }
  std::string slots;
  for (const std::size_t slot : found.slots) {
    slots += (slots.empty() ? "" : ", ") + std::to_string(slot);
  }
  say(std::to_string(found.slots.size()) + " units holding an action are named " +
      console::quoteWord(word) + ", in slots " + slots + "; type the slot number.");
  return Verdict::passOver;
}

Verdict Table::showRoster() {
  const battle::BattleState& state = *onlooker_.state();
  const battle::Roster& roster = state.roster;
  const std::optional<std::size_t> about = onlooker_.about();
  const bool entering = about && *about >= roster.size();
  std::string head = "turn " + std::to_string(state.turnNumber) + ", actions " +
                     std::to_string(state.opportunityCount) + " of " +
                     std::to_string(state.slotNumber) + ", " + std::to_string(roster.size()) +
                     (roster.size() == 1 ? " unit" : " units");
  if (entering) {
    head += "; the question is about the unit being entered in slot " + std::to_string(*about);
  } else if (about) {
    head += "; the question is about " + console::escapeWord(roster[*about].nameOfUnit()) +
            " (slot " + std::to_string(*about) + ")";
  }
  say(head + ":");
  for (std::size_t j = 0; j < roster.size(); ++j) {
    const battle::Unit& unit = roster[j];
    say("  slot " + std::to_string(j) + ": " + console::escapeWord(unit.nameOfUnit()) +
        ", countdown " + std::to_string(unit.unitATBVal()) +
        (onlooker_.holders().holds(unit) ? ", holding an action" : "") +
        (about == j ? "  <- the question is about this unit" : ""));
  }
  return Verdict::passOver;
}

std::string Table::wanted() const {
  const std::optional<std::size_t> about = onlooker_.about();
  const battle::Roster& roster = onlooker_.state()->roster;
  const std::string name = about && *about < roster.size()
                               ? console::escapeWord(roster[*about].nameOfUnit())
                               : "the unit";
  const std::string slot = about ? std::to_string(*about) : "";
  switch (onlooker_.question()) {
    case Question::unitCount:
      return "a whole number of 1 or more: how many units are on the field";
    case Question::unitName:
      return "a name, one word that does not begin with \":\", for the unit in slot " + slot;
    case Question::setupValue:
      return "a whole number: the unit's ATB value; the higher it is, the sooner the unit acts "
             "(it counts down from 100 minus the value)";
    case Question::takingAction:
      return "Yes or No: whether " + name + " takes its action now (No saves it)";
    case Question::savedActionUsed:
      return "Yes or No: whether " + name +
             " uses its saved action this turn (No keeps it for the next turn)";
    case Question::newestValue:
    case Question::heldValue:
      return "a whole number: " + name + "'s newest ATB value, its countdown as typed";
    case Question::battleOver:
      return "Yes or No: whether the battle is over (it ends once this pass completes)";
    case Question::heldSlot:
      return onlooker_.holders().empty()
                 ? "a slot number: the unit that was holding an action"
                 : "the slot number or the name of a unit holding an action; " + holdersNow();
    case Question::anotherHeld:
      return "Yes or No: whether another unit holds a saved action";
  }
  return "";
}

Verdict Table::showHelp() {
  say("this question wants " + wanted() + ".");
  say("Yes and No may be typed as yes, y, no or n, in any case.");
  say(combat::commandsInProse() + " A unit's name cannot begin with \":\".");
  return Verdict::passOver;
}

}  // namespace atb::table
