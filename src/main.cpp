#include <cstddef>
#include <span>

#include "combat/flow.hpp"
#include "console/command_line.hpp"
#include "console/dialogue.hpp"

int main(int argc, char* argv[]) {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  const atb::console::CommandLine commandLine =
      atb::console::parseCommandLine(arguments.empty() ? arguments : arguments.subspan(1));
  if (commandLine.request != atb::console::Request::battle) {
    return atb::console::answerCommandLine(commandLine);
  }
  atb::console::Dialogue dialogue = atb::console::standardDialogue();
  return atb::combat::runBattle(dialogue);
}
