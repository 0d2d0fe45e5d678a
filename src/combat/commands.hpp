#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace atb::combat {

// Every command, the one list of them: dispatch, --help, :help, the refusal of an unknown
// command (with the commands near it) and the word :undo all come from here.
enum class CommandId { roster, help, undo, quit, remove, add, set, rename, end };

// Where a command is taken, and so which floor carries it out.
enum class Where {
  // At the table (with a journal) alone: it asks about the battle or stops it for the session.
  // Carried out by table::Table.
  table,
  // In every mode, once combat has begun: it changes the battle, and is journaled. Carried out
  // by combat::Changes.
  everyMode,
};

// The kinds of argument a command takes, each read by one function (combat/arguments).
enum class Argument {
  unit,       // UNIT: a slot number, or a name only one unit has
  name,       // NAME: a name no unit has, that is no command
  value,      // VALUE: an ATB value, as at setup
  countdown,  // COUNTDOWN: a countdown, as the newest-value questions take it
};

// As --help and the complaints show it: "UNIT".
[[nodiscard]] constexpr std::string_view argumentName(Argument argument) {
  switch (argument) {
    case Argument::unit:
      return "UNIT";
    case Argument::name:
      return "NAME";
    case Argument::value:
      return "VALUE";
    case Argument::countdown:
      return "COUNTDOWN";
  }
  return "";
}

inline constexpr std::size_t mostArguments = 2;

struct CommandInfo {
  constexpr CommandInfo(CommandId anId, std::string_view aName,
                        std::initializer_list<Argument> takes, std::string_view aHelpLine,
                        std::string_view itSays, Where taken)
      : id(anId), name(aName), helpLine(aHelpLine), says(itSays), where(taken) {
    for (const Argument argument : takes) {
      argumentList[argumentCount++] = argument;
    }
  }

  CommandId id;
  // As typed, with its colon.
  std::string_view name;
  // Its arguments, in the order they are typed, and how many there are.
  std::array<Argument, mostArguments> argumentList{};
  std::size_t argumentCount = 0;
  // What it does: in --help's list, and in the sentence :help and an unknown command show (for
  // the table's commands; the others are named there with their arguments alone).
  std::string_view helpLine;
  std::string_view says;
  Where where;

  [[nodiscard]] constexpr std::span<const Argument> arguments() const {
    return {argumentList.data(), argumentCount};
  }
};

inline constexpr std::array<CommandInfo, 9> commands{{
    {CommandId::roster,
     ":roster",
     {},
     "every unit with its slot, countdown and held action",
     "lists the units",
     Where::table},
    {CommandId::help,
     ":help",
     {},
     "what the waiting question wants",
     "says what the question wants",
     Where::table},
    {CommandId::undo,
     ":undo",
     {},
     "take back the last word or change (again to step further back)",
     "takes back the last word or change",
     Where::table},
    {CommandId::quit,
     ":quit",
     {},
     "stop; nothing is lost, and the same command goes on",
     "stops (nothing is lost)",
     Where::table},
    {CommandId::remove,
     ":remove",
     {Argument::unit},
     "the unit leaves the battle",
     "",
     Where::everyMode},
    {CommandId::add,
     ":add",
     {Argument::name, Argument::value},
     "a unit joins, with an ATB value as at setup",
     "",
     Where::everyMode},
    {CommandId::set,
     ":set",
     {Argument::unit, Argument::countdown},
     "the unit's countdown becomes COUNTDOWN",
     "",
     Where::everyMode},
    {CommandId::rename,
     ":rename",
     {Argument::unit, Argument::name},
     "the unit gets another name",
     "",
     Where::everyMode},
    {CommandId::end, ":end", {}, "the battle concludes now", "", Where::everyMode},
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

// What carries out a command on the floor of its `Where`: each such floor keeps a table of these
// (table::Table's and combat::Changes'), one row for each command taken there and none for any
// other, which `handlesExactly` checks when the floor compiles. So a floor below need not know
// the floor above, and a command added to the list is not built until its floor carries it out.
template <typename Handler>
struct Handled {
  CommandId id;
  Handler handler;
};

template <typename Handler, std::size_t N>
[[nodiscard]] constexpr bool handlesExactly(const std::array<Handled<Handler>, N>& handlers,
                                            Where where) {
  std::size_t taken = 0;
  for (const CommandInfo& command : commands) {
    std::size_t rows = 0;
    for (const Handled<Handler>& row : handlers) {
      rows += row.id == command.id ? 1 : 0;
    }
    if (rows != (command.where == where ? 1U : 0U)) {
      return false;
    }
    taken += rows;
  }
  return taken == N;
}

// The handler of the command `id` in a floor's table; null when it is taken elsewhere.
template <typename Handler, std::size_t N>
[[nodiscard]] constexpr const Handler* handlerOf(const std::array<Handled<Handler>, N>& handlers,
                                                 CommandId id) {
  for (const Handled<Handler>& row : handlers) {
    if (row.id == id) {
      return &row.handler;
    }
  }
  return nullptr;
}

// The command with its arguments' names, as typed: ":set UNIT COUNTDOWN".
[[nodiscard]] std::string commandUsage(const CommandInfo& command);
// The commands that change a battle, with their arguments, as a list in a sentence:
// ":remove UNIT, :add NAME VALUE, ... and :end".
[[nodiscard]] std::string changeCommandsInProse();
// Every command in a sentence, for :help and an unknown command at the table.
[[nodiscard]] std::string commandsInProse();
// The refusal of `word`, which names no command, at the table: the commands near it, as they
// are typed, then every command ("unknown command ":sett"; nearest: :set UNIT COUNTDOWN;
// commands: ...").
[[nodiscard]] std::string unknownCommand(std::string_view word);
// The lines of --help that list the commands at `where`, each `indent` blanks in, the names
// (with their arguments) padded to `width` characters.
[[nodiscard]] std::string commandsHelp(Where where, std::size_t indent, std::size_t width);

}  // namespace atb::combat
