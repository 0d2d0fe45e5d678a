/*
 * Turns the program's arguments into one request and answers those that need no battle.
 * parseCommandLine settles on help, version, a battle or the first bad argument; answerCommandLine
 * then writes the text or a diagnostic and returns the exit status. Answers go to the output
 * stream and complaints to the error stream, so a failed write of the help is still reported. A
 * battle request is not answered here: the caller has to run it instead.
 */
#include "console/command_line.hpp"

#include <ostream>
#include <string>

#include "console/diagnostic.hpp"
#include "console/exit_status.hpp"
#include "console/quote.hpp"
#include "console/standard_streams.hpp"
#include "console/stream_error.hpp"

namespace atb::console {

namespace {

// Written byte for byte, starting right after the opening parenthesis. Nothing ties its statements
// about answers, number ranges and exit statuses to the code that carries them out, so a change
// there has to be repeated here.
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
  0  the battle concluded (or the help or version was written in full)
  1  the battle did not conclude: the input ended, or a read error, a write
     error or exhausted memory stopped it, each named on standard error
  2  bad command line

Record and replay a battle:
  tee battle.in | atb-tracker    records exactly what you type
  atb-tracker < battle.in        replays it, with identical output
  atb-tracker | tee battle.log   keeps a log of the dialogue

Options:
  -h, --help   show this help and exit
  --version    show the version and exit
)";

// Help and version count as answered only once every byte of them is written.
int answerWith(std::string_view text, std::ostream& out, std::ostream& err) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  // Checked after the flush, since a buffering stream may find out only then that its bytes cannot
  // be written.
  if (out.fail()) {
    writeDiagnostic(err, describeFailure("write", errorOf(out.rdbuf())));
    return optionNotWritten;
  }
  return optionAnswered;
}

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
  CommandLine commandLine;
  for (const char* const argument : arguments) {
    const std::string_view word = argument;
    if (word == "-h" || word == "--help" || word == "--version") {
      // The first option wins: "--version --help" asks for the version. Later ones are still
      // looked at, so that a bad argument after them is found.
      if (commandLine.request == Request::battle) {
        commandLine.request = word == "--version" ? Request::version : Request::help;
      }
    } else {
      // A bad argument overrides any option before it: "--help x" is refused, naming x. The word
      // is a view of the argument, not a copy, so the argument's text must outlive the result.
      return {Request::badArgument, word};
    }
  }
  return commandLine;
}

int answerCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  switch (commandLine.request) {
    case Request::help:
      return answerWith(helpText, out, err);
    case Request::version:
      // The literals are joined at compile time, so ATB_VERSION has to be defined as a string
      // literal.
      return answerWith("atb-tracker " ATB_VERSION "\n", out, err);
    case Request::badArgument:
      writeDiagnostic(err, "unknown argument " + quoteWord(commandLine.badArgument) +
                               "; see \"atb-tracker --help\".");
      return badCommandLine;
    case Request::battle:
      break;
  }
  // Reached for a battle request, with nothing printed.
  return badCommandLine;
}

int answerCommandLine(const CommandLine& commandLine) {
  const StandardStreams streams = standardStreams();
  return answerCommandLine(commandLine, streams.out, streams.err);
}

}  // namespace atb::console
