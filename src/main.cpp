#include <span>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/standard_streams.hpp"
#include "combat/ending.hpp"
#include "console/diagnostic.hpp"
#include "console/process.hpp"
#include "session/session.hpp"

int main(int argc, char* argv[]) {
  // Before anything is written: the help, the version and the battle alike.
  atb::console::failWritesPastFileSizeLimit();
  const std::vector<std::string> arguments =
      atb::console::argumentsOf(std::span<const char* const>(argv, argv + argc));
  std::vector<const char*> words;
  words.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    words.push_back(argument.c_str());
  }
  const atb::cli::CommandLine commandLine = atb::cli::parseCommandLine(words);
  if (commandLine.request != atb::cli::Request::battle) {
    return atb::cli::answerCommandLine(commandLine);
  }
  atb::console::stopOnSignals();
  const atb::cli::StandardStreams streams = atb::cli::standardStreams();
  if (atb::cli::inputIsOutput()) {
    atb::console::writeDiagnostic(streams.err, "input file is output file");
    return atb::combat::battleNotConcluded;
  }
  // What the command line gives the session, and where its status lines go, which the streams
  // tell.
  atb::session::SessionOptions options = commandLine.options;
  options.statusInPlace = options.status && atb::cli::errorIsOutput();
  if (options.status) {
    options.statusWidth = atb::cli::errorWidth();
  }
  const int status = atb::session::runSession(options, streams.in, streams.out, streams.err,
                                              atb::cli::standardFlushing());
  // A battle stopped by a signal ends as the signal would have ended it; one that concluded
  // before the signal came keeps its status.
  if (status != atb::combat::battleConcluded) {
    atb::console::endAsSignalled();
  }
  return status;
}
