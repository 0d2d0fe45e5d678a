#include "console/command_line.hpp"

#include <iostream>
#include <string>

#include "console/diagnostic.hpp"
#include "console/exit_status.hpp"

namespace atb::console {

namespace {

constexpr std::string_view helpText = R"(Usage: atb-tracker [--help | --version]

Keeps the turn order of a battle by ATB countdowns. Type in the units on the field;
it counts their countdowns down and asks about each unit whose turn has come.

How a battle goes:
  1. Type how many units are on the field, then each unit's name (one word) and
     ATB value. A unit counts down from 100 minus its ATB value.
  2. Pass by pass, every countdown goes down by one. A unit whose countdown has run
     out is asked whether it takes action: Yes acts and starts its countdown again;
     No saves the action, to use this turn or keep for the turn end.
  3. After each action a report lists every unit's name, current value and slot.
  4. Once as many actions have been taken or kept as there are units, the turn
     ends: the tracker asks whether the battle is over, then asks for the slot and
     newest value of each unit holding a saved action. Yes ends the battle when
     the current pass completes.

Answers and numbers:
  Answers are the exact words Yes or No; case matters. Any other word counts as
  neither, which each question treats in its own way (at "Is battle over?" the
  battle goes on), and a hint on standard error names it. Numbers are whole
  numbers from -2147483648 to 2147483647; reading stops at the first character
  that cannot continue one, so 98.5 reads as 98. A word that is not a number,
  or a number that does not fit, is reported on standard error and read again.

Exit status:
  0  the battle concluded
  1  the input ended before the battle concluded
  2  bad command line

Record and replay a battle:
  tee battle.in | atb-tracker    records exactly what you type
  atb-tracker < battle.in        replays it, with identical output
  atb-tracker | tee battle.log   keeps a log of the dialogue

Options:
  -h, --help   show this help and exit
  --version    show the version and exit
)";

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
  CommandLine commandLine;
  for (const char* const argument : arguments) {
    const std::string_view word = argument;
    if (word == "-h" || word == "--help" || word == "--version") {
      if (commandLine.request == Request::battle) {
        commandLine.request = word == "--version" ? Request::version : Request::help;
      }
    } else {
      return {Request::badArgument, word};
    }
  }
  return commandLine;
}

int answerCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  switch (commandLine.request) {
    case Request::help:
      out << helpText << std::flush;
      return optionAnswered;
    case Request::version:
      out << "atb-tracker " ATB_VERSION "\n" << std::flush;
      return optionAnswered;
    case Request::badArgument:
      writeDiagnostic(err, "unknown argument \"" + std::string(commandLine.badArgument) +
                               "\"; see \"atb-tracker --help\".");
      return badCommandLine;
    case Request::battle:
      break;
  }
  return badCommandLine;
}

int answerCommandLine(const CommandLine& commandLine) {
  return answerCommandLine(commandLine, std::cout, std::cerr);
}

}  // namespace atb::console
