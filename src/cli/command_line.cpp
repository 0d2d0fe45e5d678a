#include "cli/command_line.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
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

// --help, in three pieces around the lists of commands, which come from the list of them; the
// usage lines before it and the list of options after it come from the table of options.
constexpr std::string_view helpBeforeCommands =
    R"(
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
)";

constexpr std::string_view versionText =
    "atb-tracker " ATB_VERSION
    "\n"
    "Copyright (C) 2026 The atb-tracker authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The table of options: each row its names, its value, its help and what it does. A new option
// is a row here and, when none of the takes below fits it, a take of its own; what it gives the
// session is a member of session::SessionOptions.

struct Option;

// The command line as it is read: what the options give so far, and the first mistake.
struct Parsing {
  CommandLine commandLine;
  std::optional<CommandLine> mistake;
  bool optionsEnded = false;
  // What each option was given as typed (empty for one that takes no value), by its row, once
  // taken: for a hint that repeats it, and for a second one to name the first.
  std::vector<std::optional<std::string_view>> given;

  session::SessionOptions& options() { return commandLine.options; }
  // The first mistake is the one reported; the arguments after it are still read, for the
  // options a hint repeats. An empty complaint is an unknown argument.
  void wrong(std::string_view argument, std::string complaint = {}) {
    if (!mistake) {
      mistake = CommandLine{Request::badArgument, argument, std::move(complaint), {}};
    }
  }
  void answer(Request request) {
    if (commandLine.request == Request::battle) {
      commandLine.request = request;
    }
  }
  [[nodiscard]] std::optional<std::string_view> givenAs(const Option& option) const;
};

// What an option does with `value` (empty for an option that takes none, and for one whose
// value is missing), typed as `word`: gives the session what it asks for, and says whether it
// is taken, or tells `parsing` what is wrong.
using Take = bool (*)(Parsing& parsing, const Option& option, std::string_view word,
                      std::string_view value);

// Where --help shows an option: among a battle's options in the usage line, as an answer
// instead of a battle, or in the list of options alone.
enum class Shown { battle, answer, listed };

struct Option {
  std::string_view shortName;  // "-j", or empty
  std::string_view name;       // "--journal"
  // The name of its value in the usage line and in the list of options: empty for an option
  // that takes none.
  std::string_view value;
  std::string_view valueListed;
  // What it does, as --help says it: lines, each after the names' column.
  std::string_view help;
  Shown shown;
  // A hint that names a command to go on with a battle repeats it, as typed.
  bool repeated;
  // The file it names, for the options that name one: no two of them name the same.
  std::optional<std::string> session::SessionOptions::*file;
  Take take;
};

constexpr std::string_view seeHelp = "; see \"atb-tracker --help\".";

// Two names of one file: the same words, the same file already there, or the same name in the
// same folder for a file not made yet, however each is spelled. A page rewritten over a journal
// would lose the battle; events appended to a page would be lost when it is next replaced.
bool sameFile(std::string_view one, std::string_view other) {
  return console::nameOneFile(std::string(one), std::string(other));
}

bool takeFile(Parsing& parsing, const Option& option, std::string_view word, std::string_view name);
bool takeJournal(Parsing& parsing, const Option& option, std::string_view word,
                 std::string_view name);
bool takeServe(Parsing& parsing, const Option& option, std::string_view word,
               std::string_view value);

constexpr Option optionTable[] = {
    {"-j", "--journal", "FILE", "FILE",
     "journal the battle to FILE, resuming from it if it holds\n"
     "words; :undo takes back the last word",
     Shown::battle, false, &session::SessionOptions::journal, takeJournal},
    {"", "--status", "", "",
     "once the units are entered, after each readings report and\n"
     "after each change, a line on standard error: the turn, the\n"
     "actions so far, the next units to be announced (those due\n"
     "in the same pass in slot order) and those holding an action,\n"
     "with their slots; at a terminal, cut to fit its width",
     Shown::battle, true, nullptr,
     [](Parsing& parsing, const Option&, std::string_view, std::string_view) {
       parsing.options().status = true;
       return true;
     }},
    {"", "--view", "FILE", "FILE",
     "keep an HTML page in FILE for a second screen: the turn,\n"
     "the unit asked about, the next units and those holding an\n"
     "action; open it in a browser and it refreshes itself",
     Shown::battle, true, &session::SessionOptions::view, takeFile},
    {"", "--events", "FILE", "FILE",
     "append the battle's events to FILE (a file or a FIFO) as\n"
     "JSON Lines, one object a line, for other programs",
     Shown::battle, true, &session::SessionOptions::events, takeFile},
    {"", "--serve", "[ADDRESS:]PORT", "ADDR:PORT",
     "serve the page of --view over HTTP, live in every browser\n"
     "that opens it, with no reload: on this machine alone\n"
     "(127.0.0.1) when PORT is given alone, or at ADDR, such as\n"
     "0.0.0.0 for phones on the same network; PORT 0 takes any\n"
     "free port; where to open it is said on standard error",
     Shown::battle, true, nullptr, takeServe},
    {"-h", "--help", "", "", "show this help and exit", Shown::answer, false, nullptr,
     [](Parsing& parsing, const Option&, std::string_view, std::string_view) {
       parsing.answer(Request::help);
       return true;
     }},
    {"", "--version", "", "", "show the version and exit", Shown::answer, false, nullptr,
     [](Parsing& parsing, const Option&, std::string_view, std::string_view) {
       parsing.answer(Request::version);
       return true;
     }},
    {"", "--", "", "", "end of options; the tracker takes no other arguments", Shown::listed, false,
     nullptr,
     [](Parsing& parsing, const Option&, std::string_view, std::string_view) {
       parsing.optionsEnded = true;
       return true;
     }},
};

std::size_t rowOf(const Option& option) {
  return static_cast<std::size_t>(&option - std::begin(optionTable));
}

std::optional<std::string_view> Parsing::givenAs(const Option& option) const {
  return given[rowOf(option)];
}

// --journal=FILE or --journal FILE; an empty name names no file: the same mistake as no name at
// all. A second of one option, or a file another option names, is refused; the file is taken
// all the same then, for the hint.
bool takeFile(Parsing& parsing, const Option& option, std::string_view word,
              std::string_view name) {
  if (name.empty()) {
    parsing.wrong(
        word, "option " + console::quoteWord(word) + " needs a file name" + std::string(seeHelp));
    return false;
  }
  std::optional<std::string>& given = parsing.options().*(option.file);
  if (given) {
    parsing.wrong(name, console::quoteWord(option.name) + " given twice, " +
                            console::quoteWord(*given) + " and " + console::quoteWord(name) +
                            "; it takes one file" + std::string(seeHelp));
    return false;
  }
  for (const Option& other : optionTable) {
    if (other.file != nullptr) {
      const std::optional<std::string>& taken = parsing.options().*(other.file);
      if (taken && sameFile(*taken, name)) {
        parsing.wrong(name, console::quoteWord(name) + " is named by " +
                                console::quoteWord(other.name) +
                                " too; give each option a file of its own.");
      }
    }
  }
  given = std::string(name);
  return true;
}

// A battle keeps one journal: which of two was meant is not for the tracker to guess.
bool takeJournal(Parsing& parsing, const Option& option, std::string_view word,
                 std::string_view name) {
  if (!name.empty() && parsing.options().journal) {
    parsing.wrong(word, "two journals given, " + console::quoteWord(*parsing.options().journal) +
                            " and " + console::quoteWord(name) + "; a battle keeps one journal" +
                            std::string(seeHelp));
    return false;
  }
  return takeFile(parsing, option, word, name);
}

// One address, read here once; what is wrong with it is said before any battle.
bool takeServe(Parsing& parsing, const Option& option, std::string_view word,
               std::string_view value) {
  const std::string named = "option " + console::quoteWord(option.name);
  if (value.empty()) {
    parsing.wrong(
        word, named + " needs [ADDRESS:]PORT, such as 8080 or 0.0.0.0:8080" + std::string(seeHelp));
    return false;
  }
  if (const std::optional<std::string_view> first = parsing.givenAs(option)) {
    parsing.wrong(word, named + " given twice, " + console::quoteWord(*first) + " and " +
                            console::quoteWord(value) + "; a battle is served at one address" +
                            std::string(seeHelp));
    return false;
  }
  console::ListenAddress address;
  if (const std::string problem = outputs::readServeAddress(value, address); !problem.empty()) {
    parsing.wrong(word, named + ": " + problem + std::string(seeHelp));
    return false;
  }
  parsing.options().serve = std::move(address);
  return true;
}

// The row `word` names, and whether its value is joined to it ("--journal=FILE").
struct Named {
  const Option* option = nullptr;
  bool joined = false;
};
Named optionNamed(std::string_view word) {
  for (const Option& option : optionTable) {
    if (word == option.name || (!option.shortName.empty() && word == option.shortName)) {
      return {&option, false};
    }
    if (!option.value.empty() && word.starts_with(option.name) &&
        word.substr(option.name.size()).starts_with('=')) {
      return {&option, true};
    }
  }
  return {};
}

// The options given that shape a battle at the table, as they are typed at a shell, in the
// table's order.
std::vector<std::string> repeatedOptions(const Parsing& parsing) {
  std::vector<std::string> repeated;
  for (const Option& option : optionTable) {
    const std::optional<std::string_view> given = parsing.givenAs(option);
    if (!option.repeated || !given) {
      continue;
    }
    if (option.value.empty()) {
      repeated.emplace_back(option.name);
      continue;
    }
    // A value that cannot be typed at a shell is left for the person to add.
    if (const std::string quoted = console::quoteForShell(*given); !quoted.empty()) {
      repeated.push_back(std::string(option.name) + ' ' + quoted);
    }
  }
  return repeated;
}

// The usage lines: a battle's options, wrapped to fit, then the answers instead of a battle.
std::string usageLines() {
  constexpr std::string_view start = "Usage: atb-tracker ";
  constexpr std::size_t width = 80;
  std::string lines(start);
  std::size_t lineStart = 0;
  bool first = true;
  for (const Option& option : optionTable) {
    if (option.shown != Shown::battle) {
      continue;
    }
    // Appended piece by piece: GCC 12 optimising warns of an overlapping copy in "[" + string
    // where there is none (its bug 105329), and the Windows build is optimised.
    std::string piece = "[";
    piece += option.shortName.empty() ? option.name : option.shortName;
    if (!option.value.empty()) {
      piece += ' ';
      piece += option.value;
    }
    piece += ']';
    if (!first && lines.size() - lineStart + 1 + piece.size() > width) {
      lines += '\n';
      lineStart = lines.size();
      lines.append(start.size(), ' ');
    } else if (!first) {
      lines += ' ';
    }
    lines += piece;
    first = false;
  }
  lines += "\n       atb-tracker";
  first = true;
  for (const Option& option : optionTable) {
    if (option.shown == Shown::answer) {
      lines += first ? " " : " | ";
      lines += option.name;
      first = false;
    }
  }
  return lines + '\n';
}

// The list of options: their names and value padded to a column, then what each does.
std::string optionLines() {
  constexpr std::size_t indent = 2;
  constexpr std::size_t column = 20;
  std::string lines;
  for (const Option& option : optionTable) {
    std::string named;
    if (!option.shortName.empty()) {
      named = std::string(option.shortName) + ", ";
    }
    named += option.name;
    if (!option.valueListed.empty()) {
      named += ' ';
      named += option.valueListed;
    }
    named.resize(std::max(named.size() + 1, column), ' ');
    lines += std::string(indent, ' ') + named;
    for (std::string_view rest = option.help; !rest.empty();) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      lines += rest.substr(0, end);
      lines += '\n';
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (!rest.empty()) {
        lines.append(indent + column, ' ');
      }
    }
  }
  return lines;
}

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
  const std::vector<std::string>& repeated = commandLine.options.repeated;
  std::string options;
  for (const std::string& option : repeated) {
    options += ' ';
    options += option;
  }
  return " To replay a recorded battle, type: atb-tracker" + options + " < " + name +
         "; to go on with a battle journaled there: " + session::journalCommand(name, repeated);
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

CommandLine parseCommandLine(std::span<const char* const> arguments) {
  Parsing parsing;
  parsing.given.resize(std::size(optionTable));
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    const Named named = parsing.optionsEnded ? Named{} : optionNamed(word);
    if (named.option == nullptr) {
      parsing.wrong(word);
      continue;
    }
    const Option& option = *named.option;
    // A value is joined to its option, or the next argument, whatever it is; none comes last.
    std::string_view value;
    if (named.joined) {
      value = word.substr(option.name.size() + 1);
    } else if (!option.value.empty() && i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    if (option.take(parsing, option, word, value)) {
      parsing.given[rowOf(option)] = value;
    }
  }
  parsing.commandLine.options.repeated = repeatedOptions(parsing);
  if (parsing.mistake) {
    parsing.mistake->options = std::move(parsing.commandLine.options);
    return *parsing.mistake;
  }
  return parsing.commandLine;
}

int answerCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  switch (commandLine.request) {
    case Request::help:
      return answerWith(usageLines() + std::string(helpBeforeCommands) +
                            combat::commandsHelp(combat::Where::table, 4, 10) +
                            std::string(helpBetweenCommands) +
                            combat::commandsHelp(combat::Where::everyMode, 4, 23) +
                            std::string(helpAfterCommands) + optionLines(),
                        out, err);
    case Request::version:
      return answerWith(versionText, out, err);
    case Request::badArgument:
      if (!commandLine.complaint.empty()) {
        console::writeDiagnostic(err, commandLine.complaint);
      } else {
        console::writeDiagnostic(err, "unknown argument " +
                                          console::quoteWord(commandLine.badArgument) +
                                          std::string(seeHelp) + replayHint(commandLine));
      }
      return combat::badCommandLine;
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
