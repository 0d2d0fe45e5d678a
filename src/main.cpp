#include <cstddef>
#include <span>
#include <string>

#include "cli/command_line.hpp"
#include "cli/standard_streams.hpp"
#include "console/diagnostic.hpp"
#include "console/exit_status.hpp"
#include "session/session.hpp"

int main(int argc, char* argv[]) {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  const atb::cli::CommandLine commandLine =
      atb::cli::parseCommandLine(arguments.empty() ? arguments : arguments.subspan(1));
  if (commandLine.request != atb::cli::Request::battle) {
    return atb::cli::answerCommandLine(commandLine);
  }
  const atb::cli::StandardStreams streams = atb::cli::standardStreams();
  if (atb::cli::inputIsOutput()) {
    atb::console::writeDiagnostic(streams.err, "input file is output file");
    return atb::console::battleNotConcluded;
  }
  atb::session::SessionOptions options;
  if (commandLine.journal) {
    options.journal = std::string(*commandLine.journal);
  }
  options.status = commandLine.status;
  options.statusInPlace = commandLine.status && atb::cli::errorIsOutput();
  return atb::session::runSession(options, streams.in, streams.out, streams.err,
                                  atb::cli::standardFlushing());
}
