#include "session/table.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/diagnostic.hpp"
#include "console/quote.hpp"

namespace atb::session {

namespace {

using Verdict = console::Dialogue::Verdict;
using Wanted = console::Dialogue::Wanted;
using combat::Question;

constexpr const char* commandList =
    "commands: :roster lists the units, :help says what the question wants, :undo takes back "
    "the last word, :quit stops (nothing is lost).";

std::string lowered(std::string_view word) {
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
  return lower;
}

// The slot a word names as a number, when it is one.
std::optional<std::size_t> slotNumber(std::string_view word) {
  if (word.starts_with('+')) {
    word.remove_prefix(1);
  }
  if (word.empty() || word.size() > 10 ||
      word.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoull(std::string(word)));
}

}  // namespace

Table::Table(std::string journal, std::ostream& err) : journal_(std::move(journal)), err_(err) {}

void Table::restart() {
  state_ = nullptr;
  holders_ = Holders();
  stop_ = Stop::none;
}

std::string Table::resumeCommand() const {
  const std::string name = console::quoteForShell(journal_);
  return "atb-tracker -j " + (name.empty() ? console::quoteWord(journal_) : name);
}

void Table::watch(combat::Watch& watch) {
  watch.started = [this, next = watch.started](const battle::BattleState& state) {
    state_ = &state;
    combat::tell(next, state);
  };
  watch.asking = [this, next = watch.asking](const battle::BattleState& state, Question question,
                                             std::optional<std::size_t> slot) {
    question_ = question;
    about_ = slot;
    combat::tell(next, state, question, slot);
  };
  watch.actionKept = [this, next = watch.actionKept](const battle::BattleState& state,
                                                     std::size_t x) {
    holders_.kept(state.roster[x]);
    combat::tell(next, state, x);
  };
  watch.holderNamed = [this, next = watch.holderNamed](const battle::BattleState& state,
                                                       std::size_t x) {
    holders_.named(state.roster[x]);
    combat::tell(next, state, x);
  };
}

void Table::say(const std::string& line) const { console::writeDiagnostic(err_, line); }

Verdict Table::filter(std::string& word, Wanted wanted) {
  if (word.starts_with(':')) {
    return command(word);
  }
  if (wanted == Wanted::answer) {
    const std::string lower = lowered(word);
    if (lower == "yes" || lower == "y" || lower == "no" || lower == "n") {
      word = lower.starts_with('y') ? "Yes" : "No";
      return Verdict::take;
    }
    say(console::quoteWord(word) + " is neither Yes nor No; type Yes or No (y and n will do).");
    return Verdict::passOver;
  }
  if (wanted == Wanted::number && question_ == Question::heldSlot) {
    return heldSlot(word);
  }
  return Verdict::take;
}

Verdict Table::command(const std::string& word) {
  if (word == ":undo") {
    stop_ = Stop::undo;
    return Verdict::stop;
  }
  if (word == ":quit") {
    stop_ = Stop::quit;
    return Verdict::stop;
  }
  if (word == ":roster") {
    showRoster();
  } else if (word == ":help") {
    showHelp();
  } else {
    say("unknown command " + console::quoteWord(word) + "; " + commandList);
  }
  return Verdict::passOver;
}

std::string Table::holdersNow() const {
  std::string list;
  const std::vector<std::size_t> slots = holders_.slotsIn(state_->roster);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    list += (i > 0 ? ", " : "") + console::escapeWord(state_->roster[slots[i]].nameOfUnit()) +
            " (slot " + std::to_string(slots[i]) + ")";
  }
  return list;
}

Verdict Table::heldSlot(std::string& word) const {
  const battle::Roster& roster = state_->roster;
  // Without a holder known (an action saved but neither used nor kept), any slot will do.
  if (holders_.empty()) {
    return Verdict::take;
  }
  if (word.starts_with('-') && word.size() > 1 &&
      word.find_first_not_of("0123456789", 1) == std::string::npos) {
    return Verdict::take;  // the dialogue says it is no slot
  }
  if (const std::optional<std::size_t> slot = slotNumber(word)) {
    if (*slot >= roster.size() || holders_.holds(roster[*slot])) {
      return Verdict::take;  // out of range: the dialogue says so
    }
    say("slot " + std::to_string(*slot) + " (" + console::escapeWord(roster[*slot].nameOfUnit()) +
        ") is not holding an action; holding one: " + holdersNow() + ".");
    return Verdict::passOver;
  }
  std::vector<std::size_t> named;
  for (const std::size_t slot : holders_.slotsIn(roster)) {
    if (roster[slot].nameOfUnit() == word) {
      named.push_back(slot);
    }
  }
  if (named.size() == 1) {
    word = std::to_string(named.front());
    return Verdict::take;
  }
  if (named.empty()) {
    say("no unit holding an action is named " + console::quoteWord(word) +
        "; holding one: " + holdersNow() + ".");
  } else {
    std::string slots;
    for (const std::size_t slot : named) {
      slots += (slots.empty() ? "" : ", ") + std::to_string(slot);
    }
    say(std::to_string(named.size()) + " units holding an action are named " +
        console::quoteWord(word) + ", in slots " + slots + "; type the slot number.");
  }
  return Verdict::passOver;
}

void Table::showRoster() const {
  const battle::Roster& roster = state_->roster;
  const bool entering = about_ && *about_ >= roster.size();
  std::string head = "turn " + std::to_string(state_->turnNumber) + ", actions " +
                     std::to_string(state_->opportunityCount) + " of " +
                     std::to_string(state_->slotNumber) + ", " + std::to_string(roster.size()) +
                     (roster.size() == 1 ? " unit" : " units");
  if (entering) {
    head += "; the question is about the unit being entered in slot " + std::to_string(*about_);
  } else if (about_) {
    head += "; the question is about " + console::escapeWord(roster[*about_].nameOfUnit()) +
            " (slot " + std::to_string(*about_) + ")";
  }
  say(head + ":");
  for (std::size_t j = 0; j < roster.size(); ++j) {
    const battle::Unit& unit = roster[j];
    say("  slot " + std::to_string(j) + ": " + console::escapeWord(unit.nameOfUnit()) +
        ", countdown " + std::to_string(unit.unitATBVal()) +
        (holders_.holds(unit) ? ", holding an action" : "") +
        (about_ == j ? "  <- the question is about this unit" : ""));
  }
}

std::string Table::wanted() const {
  const std::string name = about_ && *about_ < state_->roster.size()
                               ? console::escapeWord(state_->roster[*about_].nameOfUnit())
                               : "the unit";
  const std::string slot = about_ ? std::to_string(*about_) : "";
  switch (question_) {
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
      return holders_.empty()
                 ? "a slot number: the unit that was holding an action"
                 : "the slot number or the name of a unit holding an action: " + holdersNow();
    case Question::anotherHeld:
      return "Yes or No: whether another unit holds a saved action";
  }
  return "";
}

void Table::showHelp() const {
  say("this question wants " + wanted() + ".");
  say("Yes and No may be typed as yes, y, no or n, in any case.");
  say(std::string(commandList) + " A unit's name cannot begin with \":\".");
}

}  // namespace atb::session
