#include <cstddef>
#include <span>
#include <string>

#include "console/command_line.hpp"
#include "console/diagnostic.hpp"
#include "console/dialogue.hpp"
#include "console/exit_status.hpp"
#include "console/standard_streams.hpp"
#include "session/session.hpp"

int main(int argc, char* argv[]) {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  const atb::console::CommandLine commandLine =
      atb::console::parseCommandLine(arguments.empty() ? arguments : arguments.subspan(1));
  if (commandLine.request != atb::console::Request::battle) {
    return atb::console::answerCommandLine(commandLine);
  }
  const atb::console::StandardStreams streams = atb::console::standardStreams();
  if (atb::console::inputIsOutput()) {
    atb::console::writeDiagnostic(streams.err, "input file is output file");
    return atb::console::battleNotConcluded;
  }
  atb::session::SessionOptions options;
  if (commandLine.journal) {
    options.journal = std::string(*commandLine.journal);
  }
  options.status = commandLine.status;
  return atb::session::runSession(options, streams.in, streams.out, streams.err,
                                  atb::console::standardFlushing());
}
