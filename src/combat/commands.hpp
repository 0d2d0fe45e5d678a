#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace atb::combat {

// Every command, the one list of them: dispatch, --help, :help, the refusal of an unknown
// command and the word :undo all come from here.
enum class CommandId { roster, help, undo, quit, remove, add, set, rename, end };

// Where a command is taken.
enum class Where {
  // At the table (with a journal) alone: it asks about the battle or stops it for the session.
  table,
  // In every mode, once combat has begun: it changes the battle, and is journaled.
  everyMode,
};

struct CommandInfo {
  CommandId id;
  // As typed, with its colon.
  std::string_view name;
  // Its arguments' names, as --help shows them ("UNIT COUNTDOWN"), and how many there are.
  std::string_view arguments;
  std::size_t argumentCount;
  // What it does: in --help's list, and in the sentence :help and an unknown command show (for
  // the table's commands; the others are named there with their arguments alone).
  std::string_view helpLine;
  std::string_view says;
  Where where;
};

inline constexpr std::array<CommandInfo, 9> commands{{
    {CommandId::roster, ":roster", "", 0, "every unit with its slot, countdown and held action",
     "lists the units", Where::table},
    {CommandId::help, ":help", "", 0, "what the waiting question wants",
     "says what the question wants", Where::table},
    {CommandId::undo, ":undo", "", 0,
     "take back the last word or change (again to step further back)",
     "takes back the last word or change", Where::table},
    {CommandId::quit, ":quit", "", 0, "stop; nothing is lost, and the same command goes on",
     "stops (nothing is lost)", Where::table},
    {CommandId::remove, ":remove", "UNIT", 1, "the unit leaves the battle", "", Where::everyMode},
    {CommandId::add, ":add", "NAME VALUE", 2, "a unit joins, with an ATB value as at setup", "",
     Where::everyMode},
    {CommandId::set, ":set", "UNIT COUNTDOWN", 2, "the unit's countdown becomes COUNTDOWN", "",
     Where::everyMode},
    {CommandId::rename, ":rename", "UNIT NAME", 2, "the unit gets another name", "",
     Where::everyMode},
    {CommandId::end, ":end", "", 0, "the battle concludes now", "", Where::everyMode},
}};

// The command `word` names, exactly as typed; null for none.
[[nodiscard]] constexpr const CommandInfo* findCommand(std::string_view word) {
  for (const CommandInfo& command : commands) {
    if (command.name == word) {
      return &command;
    }
  }
  return nullptr;
}

[[nodiscard]] constexpr const CommandInfo& command(CommandId id) {
  for (const CommandInfo& command : commands) {
    if (command.id == id) {
      return command;
    }
  }
  return commands.front();
}

// The command with its arguments' names, as typed: ":set UNIT COUNTDOWN".
[[nodiscard]] std::string commandUsage(const CommandInfo& command);
// The commands that change a battle, with their arguments, as a list in a sentence:
// ":remove UNIT, :add NAME VALUE, ... and :end".
[[nodiscard]] std::string changeCommandsInProse();
// Every command in a sentence, for :help and an unknown command at the table.
[[nodiscard]] std::string commandsInProse();
// The lines of --help that list the commands at `where`, each `indent` blanks in, the names
// (with their arguments) padded to `width` characters.
[[nodiscard]] std::string commandsHelp(Where where, std::size_t indent, std::size_t width);

}  // namespace atb::combat
