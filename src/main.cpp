#include <cstddef>
#include <span>

#include "combat/flow.hpp"
#include "console/command_line.hpp"
#include "console/diagnostic.hpp"
#include "console/dialogue.hpp"
#include "console/exit_status.hpp"
#include "console/standard_streams.hpp"

int main(int argc, char* argv[]) {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  const atb::console::CommandLine commandLine =
      atb::console::parseCommandLine(arguments.empty() ? arguments : arguments.subspan(1));
  if (commandLine.request != atb::console::Request::battle) {
    return atb::console::answerCommandLine(commandLine);
  }
  if (atb::console::inputIsOutput()) {
    atb::console::writeDiagnostic(atb::console::standardStreams().err, "input file is output file");
    return atb::console::battleNotConcluded;
  }
  atb::console::Dialogue dialogue = atb::console::standardDialogue();
  return atb::combat::runBattle(dialogue);
}
