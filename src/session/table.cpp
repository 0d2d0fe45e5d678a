#include "session/table.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/integer.hpp"
#include "console/quote.hpp"
#include "session/session.hpp"

namespace atb::session {

namespace {

using Verdict = combat::Dialogue::Verdict;
using combat::Question;

constexpr const char* commandList =
    "commands: :roster lists the units, :help says what the question wants, :undo takes back "
    "the last word or change, :quit stops (nothing is lost); once combat has begun, :remove UNIT, "
    ":add NAME VALUE, :set UNIT COUNTDOWN, :rename UNIT NAME and :end change the battle (UNIT: a "
    "slot number or a name only one unit has).";

// "Yes" or "No" for yes, y, no or n in any case (ASCII, as the C locale has it); null for any
// other word. Asked at every answer, so nothing is copied to compare.
const char* yesOrNo(std::string_view word) {
  const auto lower = [](char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
  };
  const auto is = [&word, &lower](std::string_view wanted) {
    return word.size() == wanted.size() &&
           std::equal(word.begin(), word.end(), wanted.begin(),
                      [&lower](char typed, char want) { return lower(typed) == want; });
  };
  if (is("yes") || is("y")) {
    return "Yes";
  }
  return is("no") || is("n") ? "No" : nullptr;
}

}  // namespace

Table::Table(std::string journal, const Onlooker& onlooker)
    : journal_(std::move(journal)), onlooker_(onlooker) {}

void Table::seat(combat::Dialogue& dialogue, std::function<void()> refused) {
  dialogue_ = &dialogue;
  stop_ = Stop::none;
  // Each round plays a battle of its own.
  entered_.clear();
  enteredCovered_ = 0;
  enteredIn_ = nullptr;
  dialogue.setFilter([this](std::string& word) { return filter(word); }, std::move(refused));
}

std::string Table::resumeCommand(const std::vector<std::string>& repeated) const {
  const std::string name = console::quoteForShell(journal_);
  return name.empty() ? "" : journalCommand(name, repeated);
}

void Table::say(std::string_view line) const { dialogue_->diagnose(line); }

namespace {

// 0 marks an empty slot: a hash of 0 is kept as 1.
std::uint64_t kept(std::uint64_t hash) { return hash == 0 ? 1 : hash; }

// Bits of the bitmap per name at least: about one look in seventy at random names finds both
// its bits set.
constexpr std::size_t bitsPerName = 16;
// A typed unit count is no promise of as many names: room made for it ahead is bounded.
constexpr std::size_t expectedAtMost = std::size_t{1} << 18U;
// Digits at most taken as a name's count; more are part of its word.
constexpr std::size_t countDigits = 9;

std::size_t roundedUp(std::size_t count) { return std::bit_ceil(std::max<std::size_t>(count, 64)); }

// Spreads every bit of `value` over the whole result, one to one (MurmurHash3's finaliser).
std::uint64_t mixed(std::uint64_t value) {
  value ^= value >> 33U;
  value *= 0xff51afd7ed558ccdU;
  value ^= value >> 33U;
  value *= 0xc4ceb9fe1a85ec53U;
  return value ^ (value >> 33U);
}

}  // namespace

NameHashes::Key NameHashes::keyOf(std::string_view name) {
  // Asked of every name typed: one pass from its end, the count's digits first, then the
  // word's bytes (FNV-1a), to be spread by the mix below.
  std::size_t at = name.size();
  std::uint64_t count = 0;
  for (std::uint64_t place = 1; at > 0 && name.size() - at < countDigits; place *= 10) {
    const auto digit = static_cast<unsigned char>(name[at - 1] - '0');
    if (digit > 9) {
      break;
    }
    count += digit * place;
    --at;
  }
  // The number of digits is part of the word: Unit7 and Unit07 are two names.
  std::uint64_t word = 0xcbf29ce484222325U ^ (name.size() - at);
  for (std::size_t i = 0; i < at; ++i) {
    word = (word ^ static_cast<unsigned char>(name[i])) * 0x100000001b3U;
  }
  word = mixed(word);
  // An odd factor keeps counts apart, so the last mix sees each word and count differently.
  return {word + count, std::rotl(word, 32) + count,
          kept(mixed(word ^ (count * 0x9e3779b97f4a7c15U)))};
}

void NameHashes::clear() {
  bits_.clear();
  slots_.clear();
  occupied_ = 0;
  size_ = 0;
  filed_ = 0;
}

void NameHashes::expect(std::size_t count) {
  const std::size_t bits = roundedUp(std::min(count, expectedAtMost) * bitsPerName);
  while (bits_.size() * 64 < bits) {
    doubleBits();
  }
}

void NameHashes::doubleBits() {
  if (bits_.empty()) {
    bits_.assign(roundedUp(bitsPerName) / 64, 0);
    return;
  }
  const std::size_t words = bits_.size();
  bits_.resize(words * 2);
  std::copy_n(bits_.begin(), words, bits_.begin() + static_cast<std::ptrdiff_t>(words));
}

void NameHashes::insert(const Key& key) {
  while ((size_ + 1) * bitsPerName > bits_.size() * 64) {
    doubleBits();
  }
  for (const std::size_t bit : {bitAt(key.near), bitAt(key.nearToo)}) {
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  ++size_;
}

bool NameHashes::mayHold(const Key& key) const {
  if (size_ == 0) {
    return false;
  }
  const std::size_t bit = bitAt(key.near);
  const std::size_t bitToo = bitAt(key.nearToo);
  return ((bits_[bit / 64] >> (bit % 64)) & (bits_[bitToo / 64] >> (bitToo % 64)) & 1U) != 0;
}

bool NameHashes::found(std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    if (slots_[at] == hash) {
      return true;
    }
  }
  return false;
}

void NameHashes::makeRoom() {
  if (size_ * 2 <= slots_.size()) {
    return;
  }
  std::vector<std::uint64_t> old(std::max<std::size_t>(1024, roundedUp(size_ * 2)));
  old.swap(slots_);
  occupied_ = 0;
  for (const std::uint64_t hash : old) {
    if (hash != 0) {
      place(hash);
    }
  }
}

void NameHashes::place(std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (slots_[at] == hash) {
      return;
    }
    if (slots_[at] == 0) {
      slots_[at] = hash;
      ++occupied_;
      return;
    }
  }
}

Verdict Table::filter(std::string& word) {
  // The names entered are needed no longer than setup.
  if (enteredIn_ != nullptr && onlooker_.question() != Question::unitName &&
      onlooker_.question() != Question::setupValue) {
    entered_ = NameHashes();
    enteredIn_ = nullptr;
  }
  if (word.starts_with(':')) {
    return command(word);
  }
  switch (onlooker_.question()) {
    case Question::takingAction:
    case Question::savedActionUsed:
    case Question::battleOver:
    case Question::anotherHeld: {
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
    case Question::heldSlot:
      if (const Verdict verdict = heldSlot(word); verdict != Verdict::take) {
        return verdict;
      }
      return wholeNumber(word);
    case Question::unitCount:
    case Question::setupValue:
    case Question::newestValue:
    case Question::heldValue:
      return wholeNumber(word);
    case Question::unitName:
      return freshName(word);
  }
  return Verdict::take;
}

Verdict Table::freshName(const std::string& word) {
  // Names tell units apart at the table; a journal from before this rule still replays, as
  // its words are not looked at. Units are only added while they are entered, so the hashes
  // of those entered since the last name are added to those kept.
  const battle::BattleState* state = onlooker_.state();
  if (state == nullptr) {
    return Verdict::take;  // no battle, no units to share a name with
  }
  const battle::Roster& roster = state->roster;
  if (state != enteredIn_ || roster.size() < enteredCovered_) {
    entered_.clear();
    entered_.expect(static_cast<std::size_t>(std::max(state->slotNumber, 0)));
    enteredCovered_ = 0;
    enteredIn_ = state;
  }
  for (; enteredCovered_ < roster.size(); ++enteredCovered_) {
    const std::string_view name = roster[enteredCovered_].nameOfUnit();
    entered_.insert(!lastFresh_.empty() && name == lastFresh_ ? lastFreshKey_
                                                              : NameHashes::keyOf(name));
  }
  const NameHashes::Key key = NameHashes::keyOf(word);
  if (!entered_.contains(key, [&roster](std::size_t slot) {
        return NameHashes::keyOf(roster[slot].nameOfUnit()).hash;
      })) {
    lastFresh_ = word;
    lastFreshKey_ = key;
    return Verdict::take;
  }
  // The same hash: most likely the same name, looked for to name its slot.
  for (std::size_t j = 0; j < roster.size(); ++j) {
    if (roster[j].nameOfUnit() == word) {
      say(console::escapeWord(word) + " is in slot " + std::to_string(j) +
          "; give this one another name, such as " + console::escapeWord(word) + "2.");
      return Verdict::passOver;
    }
  }
  return Verdict::take;
}

namespace {

// A sign at most, then digits and nothing else: a number alone, whatever its value.
bool digitsAlone(std::string_view word) {
  if (word.starts_with('+') || word.starts_with('-')) {
    word.remove_prefix(1);
  }
  return !word.empty() && std::all_of(word.begin(), word.end(), console::isDigit);
}

}  // namespace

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
  const battle::Roster& roster = onlooker_.state()->roster;
  const std::vector<std::size_t> slots = onlooker_.holders().slotsIn(roster);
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
  const console::ParsedNumber number = console::parseWholeNumber(word);
  if (number.fault == console::NumberFault::outOfRange) {
    return Verdict::take;  // the dialogue says it is no slot
  }
  if (number.fault == console::NumberFault::none) {
    // A number means its value: -0, +0 and 00 are slot 0.
    if (number.value < 0 || static_cast<std::size_t>(number.value) >= roster.size()) {
      return Verdict::take;  // the dialogue says it is no slot
    }
    const auto slot = static_cast<std::size_t>(number.value);
    if (holders.holds(roster[slot])) {
      return Verdict::take;
    }
    say("slot " + std::to_string(slot) + " (" + console::escapeWord(roster[slot].nameOfUnit()) +
        ") is not holding an action; holding one: " + holdersNow() + ".");
    return Verdict::passOver;
  }
  std::vector<std::size_t> named;
  for (const std::size_t slot : holders.slotsIn(roster)) {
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
