/*
 * Builds the text that describes commands, for help and for refusals, from the `commands` table,
 * whose row order is the order shown. commandUsage gives the form shared by the lists, and
 * unknownCommand ends with the full sentence from commandsInProse.
 */
#include "combat/commands.hpp"

#include <algorithm>
#include <vector>

#include "console/ascii.hpp"
#include "console/escape.hpp"

namespace atb::combat {

std::string commandUsage(const CommandInfo& command) {
  std::string text(command.name);
  for (const Argument argument : command.arguments()) {
    text += ' ';
    text += argumentName(argument);
  }
  return text;
}

std::string changeCommandsInProse() {
  std::string prose;
  // Counted beforehand so that the loop below knows how many entries are still to come when it
  // picks a separator.
  std::size_t left = 0;
  for (const CommandInfo& command : commands) {
    left += command.where == Where::everyMode ? 1 : 0;
  }
  for (const CommandInfo& command : commands) {
    if (command.where != Where::everyMode) {
      continue;
    }
    // Lowered before the separator is picked: with five commands it runs 4, 3, 2 (commas), 1 ("
    // and "), 0 (nothing).
    --left;
    prose += commandUsage(command);
    prose += left > 1 ? ", " : left == 1 ? " and " : "";
  }
  return prose;
}

std::string commandsInProse() {
  std::string prose = "commands: ";
  for (const CommandInfo& command : commands) {
    if (command.where == Where::table) {
      prose += command.name;
      prose += ' ';
      prose += command.says;
      prose += ", ";
    }
  }
  // Cuts the ", " left after the last table command.
  prose.resize(prose.size() - 2);
  return prose + "; once combat has begun, " + changeCommandsInProse() +
         " change the battle (UNIT: a slot number or a name only one unit has).";
}

std::string unknownCommand(std::string_view word) {
  // Up to three, as for a unit's name; a command reaching here by its own name has none.
  constexpr std::size_t shown = 3;
  std::string nearest;
  if (findCommand(word) == nullptr) {
    const std::vector<std::size_t> near = console::nearestWords(
        word, commands.size(), [](std::size_t i) { return commands[i].name; }, shown);
    for (const std::size_t i : near) {
      nearest += (nearest.empty() ? "; nearest: " : ", ") + commandUsage(commands[i]);
    }
  }
  return "unknown command " + console::quoteWord(word) + nearest + "; " + commandsInProse();
}

std::string commandsHelp(Where where, std::size_t indent, std::size_t width) {
  std::string lines;
  for (const CommandInfo& command : commands) {
    if (command.where != where) {
      continue;
    }
    std::string named = commandUsage(command);
    // At least one blank always follows the usage: ":set UNIT COUNTDOWN" has 19 characters, so a
    // width of 10 still gives 20. The indent is not part of the width.
    named.resize(std::max(named.size() + 1, width), ' ');
    lines += std::string(indent, ' ') + named;
    lines += command.helpLine;
    lines += '\n';
  }
  return lines;
}

}  // namespace atb::combat
