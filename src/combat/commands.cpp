#include "combat/commands.hpp"

#include <algorithm>

namespace atb::combat {

std::string commandUsage(const CommandInfo& command) {
  std::string text(command.name);
  if (!command.arguments.empty()) {
    text += ' ';
    text += command.arguments;
  }
  return text;
}

std::string changeCommandsInProse() {
  std::string prose;
  std::size_t left = 0;
  for (const CommandInfo& command : commands) {
    left += command.where == Where::everyMode ? 1 : 0;
  }
  for (const CommandInfo& command : commands) {
    if (command.where != Where::everyMode) {
      continue;
    }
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
  prose.resize(prose.size() - 2);
  return prose + "; once combat has begun, " + changeCommandsInProse() +
         " change the battle (UNIT: a slot number or a name only one unit has).";
}

std::string commandsHelp(Where where, std::size_t indent, std::size_t width) {
  std::string lines;
  for (const CommandInfo& command : commands) {
    if (command.where != where) {
      continue;
    }
    std::string named = commandUsage(command);
    named.resize(std::max(named.size() + 1, width), ' ');
    lines += std::string(indent, ' ') + named;
    lines += command.helpLine;
    lines += '\n';
  }
  return lines;
}

}  // namespace atb::combat
