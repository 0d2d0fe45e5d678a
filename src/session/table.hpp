#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

#include "battle/state.hpp"
#include "combat/watch.hpp"
#include "console/dialogue.hpp"
#include "session/holders.hpp"

namespace atb::session {

// The rules for the person at the table, with a journal: what they type is looked at before the
// battle takes it (the dialogue's filter).
// - A word that begins with ":" is a command, never an answer: :roster and :help answer on the
//   error stream, :undo and :quit stop the battle for the session to handle, anything else is
//   an unknown command. A command is never taken, so never journaled.
// - A Yes-or-No question also takes yes, y, no and n in any case, as the exact words Yes and
//   No; any other word there is refused.
// - The question for a unit holding an action takes only such a unit: by its slot number, or by
//   its name, which is taken as the slot number.
class Table {
 public:
  // `journal` names the journal in the line that says how to resume.
  Table(std::string journal, std::ostream& err);

  // Hooks the table to what the battle tells.
  void watch(combat::Watch& watch);
  console::Dialogue::Verdict filter(std::string& word, console::Dialogue::Wanted wanted);

  enum class Stop { none, undo, quit };
  [[nodiscard]] Stop stop() const { return stop_; }
  // For a battle played afresh.
  void restart();

  // The command that resumes the battle: "atb-tracker -j FILE", quoted for the shell.
  [[nodiscard]] std::string resumeCommand() const;

 private:
  console::Dialogue::Verdict command(const std::string& word);
  void showRoster() const;
  void showHelp() const;
  [[nodiscard]] std::string wanted() const;
  [[nodiscard]] std::string holdersNow() const;
  console::Dialogue::Verdict heldSlot(std::string& word) const;
  void say(const std::string& line) const;

  std::string journal_;
  std::ostream& err_;
  const battle::BattleState* state_ = nullptr;
  combat::Question question_ = combat::Question::unitCount;
  std::optional<std::size_t> about_;
  Holders holders_;
  Stop stop_ = Stop::none;
};

}  // namespace atb::session
