#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "combat/dialogue.hpp"
#include "table/name_set.hpp"
#include "table/onlooker.hpp"

namespace atb::table {

// Every rule for the person at the table, with a journal: what they type is looked at before
// the battle takes it (the dialogue's filter), knowing from the onlooker which question waits.
// - A word that begins with ":" is a command, never an answer: :roster and :help answer on the
//   error stream, :undo and :quit stop the battle for the session to handle, anything else is
//   an unknown command. A command is never taken, so never journaled.
// - A Yes-or-No question also takes yes, y, no and n in any case, as the exact words Yes and
//   No; any other word there is refused.
// - A number must stand alone: a word with anything glued to its digits is refused whole.
// - A name already on the field is refused at setup, so that names tell units apart.
// - The question for a unit holding an action takes only such a unit: by its slot number, or by
//   its name, which is taken as the slot number.
// What the table says goes to the dialogue's error stream after what the dialogue said before.
class Table {
 public:
  explicit Table(const Onlooker& onlooker) : onlooker_(onlooker) {}

  // Hooks the table to the dialogue of a battle played afresh: it looks at every word typed from
  // now on, and `refused` runs after each word it refuses, to show the question again.
  void seat(combat::Dialogue& dialogue, std::function<void()> refused);

  enum class Stop { none, undo, quit };
  [[nodiscard]] Stop stop() const { return stop_; }

 private:
  using Verdict = combat::Dialogue::Verdict;

  Verdict filter(std::string& word, const combat::Dialogue::RestOfLine& rest);
  Verdict severalWords(const std::string& word, const combat::Dialogue::RestOfLine& rest) const;
  Verdict command(const std::string& word);
  // The table's commands (combat/commands), each carried out by one of these.
  Verdict showRoster();
  Verdict showHelp();
  Verdict undo();
  Verdict quit();
  [[nodiscard]] std::string wanted() const;
  // "the one holding an action is A (slot 1)", or "holding one: A (slot 1), B (slot 2)".
  [[nodiscard]] std::string holdersNow() const;
  Verdict heldSlot(std::string& word) const;
  Verdict wholeNumber(const std::string& word) const;
  Verdict freshName(const std::string& word);
  void say(std::string_view line) const;

  const Onlooker& onlooker_;
  combat::Dialogue* dialogue_ = nullptr;
  Stop stop_ = Stop::none;
  // While units are entered: the names entered so far.
  EnteredNames entered_;
  bool entering_ = false;
};

}  // namespace atb::table
