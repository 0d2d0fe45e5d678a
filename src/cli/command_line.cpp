#include "cli/command_line.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/standard_streams.hpp"
#include "combat/commands.hpp"
#include "combat/ending.hpp"
#include "console/descriptor.hpp"
#include "console/diagnostic.hpp"
#include "console/escape.hpp"
#include "console/stream_error.hpp"
#include "outputs/served_view.hpp"
#include "session/session.hpp"

namespace atb::cli {

namespace {

// --help, in three pieces around the lists of commands, which come from the list of them.
constexpr std::string_view helpBeforeCommands =
    R"(Usage: atb-tracker [-j FILE] [--status] [--view FILE] [--events FILE]
                   [--serve [ADDRESS:]PORT]
       atb-tracker --help | --version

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
  that cannot continue one, so 98.5 reads as 98 (a hint says so) and .5 is read
  next. A word that is not a number, or a number that does not fit, is
  reported on standard error and read again. (At the table, see below.)

Exit status:
  0  the battle concluded (or the help or version was written in full)
  1  the battle did not conclude: the input ended or :quit was typed, or a
     read error, a write error or exhausted memory stopped it, each named on
     standard error; or the journal, the page, the events or the served view
     could not be set up
  2  bad command line

To leave before the battle concludes, end the input (Ctrl-D at a terminal): the
tracker says so and exits with status 1. With a journal nothing is lost, and the
tracker says how to go on.

Record and replay a battle:
  tee battle.in | atb-tracker    records exactly what you type
  atb-tracker < battle.in        replays it, with identical output
  atb-tracker | tee battle.log   keeps a log of the dialogue

At the table (with -j):
  atb-tracker -j battle.atb --status
  Every word the battle takes is journaled to battle.atb, durably, before the
  tracker waits for you. Run the same command after a closed terminal or a crash
  and the battle resumes where it stood: the journal is replayed and the waiting
  question shown again. The journal is itself a record of the battle:
  atb-tracker < battle.atb replays it.
  A word that begins with ":" is a command, never an answer or a name:
)";

constexpr std::string_view helpBetweenCommands =
    R"(  Once combat has begun, in every mode, the battle changes with
)";

constexpr std::string_view helpAfterCommands =
    R"(  UNIT is a slot number or a name only one unit has; a name another unit has
  is refused. After a command the question is shown again.
  Yes and No may be typed as yes, y, no or n, in any case; any other
  word there is refused and the question asked again. A number must stand
  alone: 98.5 or 9O is refused whole. At "Which unit was holding action?" only
  a unit holding one is taken, by its slot number or by its name.

Options:
  -j, --journal FILE  journal the battle to FILE, resuming from it if it holds
                      words; :undo takes back the last word
  --status            once the units are entered and after each readings report,
                      a line on standard error: the turn, the actions so far, the
                      next units to be announced (those due in the same pass in
                      slot order) and those holding an action, with their slots;
                      at a terminal, shortened to fit its width
  --view FILE         keep an HTML page in FILE for a second screen: the turn,
                      the unit asked about, the next units and those holding an
                      action; open it in a browser and it refreshes itself
  --events FILE       append the battle's events to FILE (a file or a FIFO) as
                      JSON Lines, one object a line, for other programs
  --serve ADDR:PORT   serve the page of --view over HTTP, live in every browser
                      that opens it, with no reload: on this machine alone
                      (127.0.0.1) when PORT is given alone, or at ADDR, such as
                      0.0.0.0 for phones on the same network; PORT 0 takes any
                      free port; where to open it is said on standard error
  -h, --help          show this help and exit
  --version           show the version and exit
  --                  end of options; the tracker takes no other arguments
)";

constexpr std::string_view versionText =
    "atb-tracker " ATB_VERSION
    "\n"
    "Copyright (C) 2026 The atb-tracker authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// A first guess at replaying a record, or at resuming a journal, is to name it as an argument:
// when `argument` is a file that exists, the commands that do either, with the name quoted for
// the shell where it needs it. Empty otherwise, and for a name with control bytes, which is
// better not printed at all.
std::string replayHint(const CommandLine& commandLine) {
  const std::string_view argument = commandLine.badArgument;
  const std::optional<console::FileIdentity> file =
      argument.empty() ? std::nullopt : console::identityAt(std::string(argument));
  const std::string name = console::quoteForShell(argument);
  if (!file || file->directory || name.empty()) {
    return "";
  }
  // The other options given are meant for the battle either way.
  const std::vector<std::string> repeated = repeatedOptions(commandLine);
  std::string options;
  for (const std::string& option : repeated) {
    options += ' ';
    options += option;
  }
  return " To replay a recorded battle, type: atb-tracker" + options + " < " + name +
         "; to go on with a battle journaled there: " + session::journalCommand(name, repeated);
}

// The options that name a file, each kept in its own member.
struct FileOption {
  std::string_view name;
  std::optional<std::string_view> CommandLine::*file;
};
constexpr FileOption fileOptions[] = {
    {"--journal", &CommandLine::journal},
    {"--view", &CommandLine::view},
    {"--events", &CommandLine::events},
};

// The option `word` is, in any spelling, if it names a file.
const FileOption* fileOption(std::string_view word) {
  if (word == "-j") {
    return &fileOptions[0];
  }
  for (const FileOption& option : fileOptions) {
    if (word == option.name ||
        (word.starts_with(option.name) && word.substr(option.name.size()).starts_with('='))) {
      return &option;
    }
  }
  return nullptr;
}

// Two names of one file: the same words, the same file already there, or the same name in the
// same folder for a file not made yet, however each is spelled. A page rewritten over a journal
// would lose the battle; events appended to a page would be lost when it is next replaced.
bool sameFile(std::string_view one, std::string_view other) {
  return console::nameOneFile(std::string(one), std::string(other));
}

// Help and version count as answered only once every byte of them is written.
int answerWith(std::string_view text, std::ostream& out, std::ostream& err) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (out.fail()) {
    console::writeDiagnostic(err, console::describeFailure("write", console::errorOf(out.rdbuf())));
    return combat::optionNotWritten;
  }
  return combat::optionAnswered;
}

}  // namespace

std::vector<std::string> repeatedOptions(const CommandLine& commandLine) {
  std::vector<std::string> options;
  if (commandLine.status) {
    options.emplace_back("--status");
  }
  // A page or a stream whose name cannot be typed at a shell is left for the person to add.
  const auto file = [&options](std::string_view option, std::optional<std::string_view> name) {
    if (name) {
      if (const std::string quoted = console::quoteForShell(*name); !quoted.empty()) {
        options.push_back(std::string(option) + ' ' + quoted);
      }
    }
  };
  file("--view", commandLine.view);
  file("--events", commandLine.events);
  if (commandLine.serve) {
    options.push_back("--serve " + console::quoteForShell(*commandLine.serve));
  }
  return options;
}

CommandLine parseCommandLine(std::span<const char* const> arguments) {
  CommandLine commandLine;
  // The first mistake is the one reported; the arguments after it are still read, for the
  // options a hint repeats.
  std::optional<CommandLine> mistake;
  const auto wrong = [&mistake](const CommandLine& bad) {
    if (!mistake) {
      mistake = bad;
    }
  };
  // A battle keeps one journal: which of two was meant is not for the tracker to guess.
  const auto secondJournal = [&commandLine, &wrong](std::string_view option,
                                                    std::string_view name) {
    CommandLine bad{Request::badArgument, option};
    bad.journal = commandLine.journal;
    bad.secondJournal = name;
    wrong(bad);
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    if (optionsEnded) {
      wrong({Request::badArgument, word});
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
    } else if (word == "-h" || word == "--help" || word == "--version") {
      if (commandLine.request == Request::battle) {
        commandLine.request = word == "--version" ? Request::version : Request::help;
      }
    } else if (word == "--status") {
      commandLine.status = true;
    } else if (word == "--serve" || word.starts_with("--serve=")) {
      const bool joined = word.starts_with("--serve=");
      const std::string_view value = joined                     ? word.substr(8)
                                     : i + 1 < arguments.size() ? std::string_view(arguments[++i])
                                                                : std::string_view();
      CommandLine bad{Request::badArgument, word};
      console::ListenAddress address;
      if (value.empty()) {
        bad.serveComplaint =
            "option \"--serve\" needs [ADDRESS:]PORT, such as 8080 or "
            "0.0.0.0:8080";
      } else if (commandLine.serve) {
        bad.serveComplaint = "option \"--serve\" given twice, " +
                             console::quoteWord(*commandLine.serve) + " and " +
                             console::quoteWord(value) + "; a battle is served at one address";
      } else if (const std::string problem = outputs::readServeAddress(value, address);
                 !problem.empty()) {
        bad.serveComplaint = "option \"--serve\": " + problem;
      } else {
        commandLine.serve = value;
        continue;
      }
      wrong(bad);
    } else if (const FileOption* option = fileOption(word)) {
      // --journal=FILE or --journal FILE; an empty name names no file: the same mistake as no
      // name at all.
      const bool joined = word.starts_with(std::string(option->name) + '=');
      if (!joined && i + 1 == arguments.size()) {
        wrong({Request::badArgument, word, true});
        continue;
      }
      const std::string_view name =
          joined ? word.substr(option->name.size() + 1) : std::string_view(arguments[++i]);
      if (name.empty()) {
        wrong({Request::badArgument, word, true});
        continue;
      }
      std::optional<std::string_view>& given = commandLine.*(option->file);
      if (given && option->file == &CommandLine::journal) {
        secondJournal(word, name);
        continue;
      }
      if (given) {
        wrong({.request = Request::badArgument,
               .badArgument = name,
               .clash = *given,
               .clashOption = option->name});
        continue;
      }
      for (const FileOption& other : fileOptions) {
        const std::optional<std::string_view>& taken = commandLine.*(other.file);
        if (taken && sameFile(*taken, name)) {
          wrong({.request = Request::badArgument,
                 .badArgument = name,
                 .clash = std::nullopt,
                 .clashOption = other.name});
        }
      }
      given = name;
    } else {
      wrong({Request::badArgument, word});
    }
  }
  if (mistake) {
    mistake->status = commandLine.status;
    mistake->view = commandLine.view;
    mistake->events = commandLine.events;
    mistake->serve = commandLine.serve;
    return *mistake;
  }
  return commandLine;
}

int answerCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  switch (commandLine.request) {
    case Request::help:
      return answerWith(std::string(helpBeforeCommands) +
                            combat::commandsHelp(combat::Where::table, 4, 10) +
                            std::string(helpBetweenCommands) +
                            combat::commandsHelp(combat::Where::everyMode, 4, 23) +
                            std::string(helpAfterCommands),
                        out, err);
    case Request::version:
      return answerWith(versionText, out, err);
    case Request::badArgument: {
      if (!commandLine.serveComplaint.empty()) {
        console::writeDiagnostic(err, commandLine.serveComplaint + "; see \"atb-tracker --help\".");
        return combat::badCommandLine;
      }
      if (commandLine.valueMissing) {
        console::writeDiagnostic(err, "option " + console::quoteWord(commandLine.badArgument) +
                                          " needs a file name; see \"atb-tracker --help\".");
        return combat::badCommandLine;
      }
      if (!commandLine.clashOption.empty()) {
        const std::string option = console::quoteWord(commandLine.clashOption);
        console::writeDiagnostic(
            err, commandLine.clash
                     ? option + " given twice, " + console::quoteWord(*commandLine.clash) +
                           " and " + console::quoteWord(commandLine.badArgument) +
                           "; it takes one file; see \"atb-tracker --help\"."
                     : console::quoteWord(commandLine.badArgument) + " is named by " + option +
                           " too; give each option a file of its own.");
        return combat::badCommandLine;
      }
      if (commandLine.secondJournal) {
        console::writeDiagnostic(
            err, "two journals given, " + console::quoteWord(commandLine.journal.value_or("")) +
                     " and " + console::quoteWord(*commandLine.secondJournal) +
                     "; a battle keeps one journal; see \"atb-tracker --help\".");
        return combat::badCommandLine;
      }
      std::string complaint = "unknown argument " + console::quoteWord(commandLine.badArgument) +
                              "; see \"atb-tracker --help\".";
      console::writeDiagnostic(err, complaint + replayHint(commandLine));
      return combat::badCommandLine;
    }
    case Request::battle:
      break;
  }
  return combat::badCommandLine;
}

int answerCommandLine(const CommandLine& commandLine) {
  const StandardStreams streams = standardStreams();
  return answerCommandLine(commandLine, streams.out, streams.err);
}

}  // namespace atb::cli
