#include "combat/dialogue.hpp"

#include <algorithm>
#include <cerrno>
#include <istream>
#include <ostream>
#include <span>
#include <utility>

#include "combat/commands.hpp"
#include "console/block.hpp"
#include "console/diagnostic.hpp"
#include "console/escape.hpp"
#include "console/integer.hpp"
#include "console/stream_error.hpp"

namespace atb::combat {

Dialogue::Dialogue(std::istream& in, std::ostream& out, std::ostream& err, Flushing flushing)
    : output_(out, flushing), input_(in, output_), err_(err) {}

bool Dialogue::startRead() {
  output_.beforeRead();
  return !output_.failed() && !stopped_ && input_.skipWhiteSpace();
}

void Dialogue::setFilter(Filter filter, std::function<void()> refused) {
  filter_ = std::move(filter);
  refused_ = std::move(refused);
}

std::string Dialogue::takeUnread() { return input_.takeUnread(); }

void Dialogue::accept(std::string_view word) {
  if (observer_ != nullptr) {
    observer_->taken(word);
  }
}

void Dialogue::refuse(std::string_view message) {
  diagnose(message);
  if (filter_ && refused_) {
    refused_();
  }
}

std::optional<std::string> Dialogue::takeWord(std::size_t keep) {
  withdrawn_ = false;
  RestOfLine rest;
  while ((!pending_.empty() && !stopped_) || startRead()) {
    std::string word;
    if (!pending_.empty()) {
      // The rest of a line taken with its first word, which the filter has seen whole.
      word = std::move(pending_.front());
      pending_.erase(pending_.begin());
      const Verdict verdict = filter_ ? filter_(word, RestOfLine{}) : Verdict::take;
      if (verdict == Verdict::take) {
        return word;
      }
      pending_.clear();
      if (refused_) {
        refused_();
      }
      continue;
    }
    input_.takeWordInto(word, keep);
    if (word.starts_with(':')) {
      const AfterCommand after = command(word);
      if (after == AfterCommand::nextWord) {
        continue;
      }
      if (after == AfterCommand::yieldNothing) {
        return std::nullopt;
      }
      rest = RestOfLine{};
    } else if (filter_) {
      rest.words.clear();
      // Most lines are one word: that is found out without a call.
      rest.count = input_.moreOnLine() ? takeRestOfLine(rest.words, 0) : 0;
    }
    const Verdict verdict = filter_ ? filter_(word, rest) : Verdict::take;
    if (verdict == Verdict::takeWithRest) {
      pending_ = std::move(rest.words);
    }
    if (verdict == Verdict::take || verdict == Verdict::takeWithRest) {
      return word;
    }
    if (verdict == Verdict::stop) {
      stopped_ = true;
      break;
    }
    if (refused_) {
      refused_();
    }
  }
  return std::nullopt;
}

std::size_t Dialogue::takeRestOfLine(std::vector<std::string>& words, std::size_t whole) {
  // Enough of the words past those wanted to show what was typed; the rest is only counted.
  constexpr std::size_t quoted = 4;
  std::size_t count = 0;
  while (input_.moreOnLine()) {
    std::string word;
    if (count < whole) {
      input_.takeWordInto(word);
    } else {
      input_.takeWordInto(word, count < whole + quoted ? console::keptForQuoting : 0);
    }
    if (count < whole + quoted) {
      words.push_back(std::move(word));
    }
    ++count;
  }
  return count;
}

namespace {

// The complaint: the line as typed, the arguments it lacks or how many words too many, and the
// command as it is typed in full.
std::string wrongArgumentCount(const CommandInfo& info, const std::vector<std::string>& words,
                               std::size_t given) {
  std::string typed(info.name);
  for (const std::string& word : words) {
    typed += ' ' + word;
  }
  const std::span<const Argument> wanted = info.arguments();
  std::string why;
  if (given < info.argumentCount) {
    why = " wants ";
    for (std::size_t i = given; i < wanted.size(); ++i) {
      why += std::string(i > given ? " and " : "") + std::string(argumentName(wanted[i]));
    }
    why += " too";
  } else {
    const std::size_t extra = given - info.argumentCount;
    why = " has " + std::to_string(extra) + (extra == 1 ? " word" : " words") + " too many";
  }
  std::string message = console::quoteWord(typed) + why + ": type " + commandUsage(info) +
                        ", all on one line; nothing was changed.";
  // Words too many where a name is wanted were most likely one name of several words.
  const auto named = std::find(wanted.begin(), wanted.end(), Argument::name);
  if (given > info.argumentCount && named != wanted.end()) {
    const auto first = static_cast<std::size_t>(named - wanted.begin());
    const std::size_t last = std::min(first + given - info.argumentCount, words.size() - 1);
    std::string joined = words[first];
    for (std::size_t i = first + 1; i <= last; ++i) {
      joined += '-' + words[i];
    }
    message += " A name is one word, such as " + console::escapeWord(joined) + ".";
  }
  return message;
}

}  // namespace

Dialogue::AfterCommand Dialogue::commandRefused() {
  if (filter_) {
    if (refused_) {
      refused_();
    }
    return AfterCommand::nextWord;
  }
  if (stopAtRefusedCommand_) {
    stoppedAtCommand_ = true;
    stopped_ = true;
    return AfterCommand::yieldNothing;
  }
  return AfterCommand::nextWord;
}

Dialogue::AfterCommand Dialogue::command(const std::string& word) {
  const CommandInfo* const info = findCommand(word);
  std::vector<std::string> arguments;
  std::size_t given = 0;
  if (filter_) {
    // At the table a line is the unit of a slip: the command's words are its line's, all of them.
    given = takeRestOfLine(arguments, info != nullptr ? info->argumentCount : 0);
  } else if (info != nullptr) {
    // Elsewhere input is words, lines aside, as for every answer.
    while (arguments.size() < info->argumentCount && startRead()) {
      input_.takeWordInto(arguments.emplace_back());
    }
    if (arguments.size() < info->argumentCount || input_.error() != 0) {
      return AfterCommand::nextWord;  // the input ended or failed, which the end names
    }
    given = arguments.size();
  }
  if (info != nullptr && given != info->argumentCount) {
    diagnose(wrongArgumentCount(*info, arguments, given));
    return commandRefused();
  }
  CommandOutcome outcome = info != nullptr && commandHook_
                               ? commandHook_(*info, arguments)
                               : CommandOutcome{Command::unknown, std::string()};
  switch (outcome.what) {
    case Command::unknown:
      if (filter_) {
        return AfterCommand::handOn;
      }
      diagnose(console::quoteWord(word) + " is no command here; the commands that change a " +
               "battle are " + changeCommandsInProse() + ".");
      return commandRefused();
    case Command::refused:
      return commandRefused();
    case Command::changed:
      accept(outcome.taken);
      if (refused_) {
        refused_();
      }
      return AfterCommand::nextWord;
    case Command::withdrawn:
      accept(outcome.taken);
      withdrawn_ = true;
      return AfterCommand::yieldNothing;
    case Command::ended:
      accept(outcome.taken);
      ended_ = true;
      stopped_ = true;
      return AfterCommand::yieldNothing;
  }
  return AfterCommand::nextWord;
}

std::optional<std::string> Dialogue::readWord() {
  std::optional<std::string> word = takeWord(std::string::npos);
  if (word) {
    accept(*word);
  }
  return word;
}

std::optional<std::string> Dialogue::readAnswer() {
  std::optional<std::string> answer = takeWord(console::keptForQuoting);
  if (answer) {
    if (!isYes(*answer) && !isNo(*answer)) {
      diagnose(console::quoteWord(*answer) +
               " is neither Yes nor No; answers are the exact words Yes or No (case matters).");
    }
    accept(*answer);
  }
  return answer;
}

std::optional<std::int32_t> Dialogue::readInteger() {
  std::string taken;
  const std::optional<std::int32_t> value = takeInteger(taken);
  if (value) {
    accept(taken);
  }
  return value;
}

std::optional<std::int32_t> Dialogue::takeInteger(std::string& taken) {
  using console::NumberFault;
  if (filter_) {
    // The filter has the word whole and takes only a whole number.
    while (std::optional<std::string> word = takeWord(std::string::npos)) {
      // Nearly every number is a few plain digits, which always fit and are taken as typed
      // (as parseWholeNumber takes them): the word itself is taken, not a copy of it.
      constexpr std::size_t alwaysFit = 9;
      if (!word->empty() && word->size() <= alwaysFit &&
          std::all_of(word->begin(), word->end(), console::isDigit)) {
        std::int32_t value = 0;
        for (const char byte : *word) {
          value = value * 10 + (byte - '0');
        }
        taken = std::move(*word);
        return value;
      }
      console::ParsedNumber number = console::parseWholeNumber(*word);
      if (number.fault == NumberFault::none) {
        taken = std::move(number.taken);
        return number.value;
      }
      refuse(console::numberComplaint(number.fault, *word));
    }
    return std::nullopt;
  }
  withdrawn_ = false;
  while (startRead()) {
    if (input_.peek() == ':') {
      std::string word;
      input_.takeWordInto(word);
      if (command(word) == AfterCommand::yieldNothing) {
        return std::nullopt;
      }
      if (filter_) {
        // The command was a journal's last word, and the table is seated: its rules read on.
        return takeInteger(taken);
      }
      continue;
    }
    console::WholeNumber number;
    if (const int first = input_.peek(); first == '+' || first == '-') {
      number.sign(static_cast<char>(first));
      input_.advance();
    }
    if (!input_.nextIsDigit()) {
      // Not a number at all: the whole word goes, or it would be met again at the next try.
      std::string typed(number.typed());
      input_.takeWordInto(typed, console::keptForQuoting);
      diagnose(console::numberComplaint(NumberFault::notANumber, typed));
      continue;
    }
    input_.takeDigitsInto(number);
    if (const std::optional<std::int32_t> value = number.value(taken)) {
      if (const int next = input_.peek();
          next >= 0 && !console::isWhiteSpace(static_cast<unsigned char>(next))) {
        diagnose("took " + std::to_string(*value) +
                 " as the number; what follows it without a blank is read as the next answer.");
      }
      return value;
    }
    diagnose(console::numberComplaint(NumberFault::outOfRange, number.typed()));
  }
  return std::nullopt;
}

void Dialogue::diagnose(std::string_view message) {
  output_.flush();
  console::writeDiagnostic(err_, message);
}

void Dialogue::note(std::string_view message) {
  output_.follow(err_,
                 [message](std::string& lines) { console::appendDiagnostic(lines, message); });
}

void Dialogue::flush() { output_.flush(); }

int Dialogue::finish(Ending ending, std::string_view cause) {
  output_.flush();
  int status = battleConcluded;
  // After a signal, a failed write is its doing (a terminal that hung up): not named.
  const bool signalled = ending == Ending::signalled;
  if (!signalled && output_.failed() && output_.error() != ENOMEM) {
    diagnose(console::describeFailure("write", output_.error()));
    status = battleNotConcluded;
  } else if (!signalled && (ending == Ending::outOfMemory || output_.failed())) {
    // Output held back in memory fails for want of it: no write error.
    diagnose("memory exhausted");
    status = battleNotConcluded;
  } else if (ending == Ending::stopped && stoppedAtCommand_ && input_.error() == 0) {
    diagnose(
        "stopped at the refused command: without a journal, a battle stops at its first "
        "slip.");
    status = battleNotConcluded;
  } else if ((ending == Ending::stopped || signalled) && !cause.empty()) {
    diagnose(cause);
    status = battleNotConcluded;
  } else if (ending == Ending::stopped || signalled) {
    const int readError = input_.error();
    diagnose(readError != 0 ? console::describeFailure("read", readError)
                            : "input ended before the battle concluded.");
    status = battleNotConcluded;
  }
  // Standard error is part of what the user was promised: a complaint or a hint that could
  // not be written makes a concluded battle a failure too.
  return err_.fail() ? battleNotConcluded : status;
}

}  // namespace atb::combat
