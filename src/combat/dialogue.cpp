#include "combat/dialogue.hpp"

#include <algorithm>
#include <cerrno>
#include <istream>
#include <ostream>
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
  while (startRead()) {
    std::string word;
    input_.takeWordInto(word, keep);
    if (word.starts_with(':')) {
      const AfterCommand after = command(word);
      if (after == AfterCommand::nextWord) {
        continue;
      }
      if (after == AfterCommand::yieldNothing) {
        return std::nullopt;
      }
    }
    const Verdict verdict = filter_ ? filter_(word) : Verdict::take;
    if (verdict == Verdict::take) {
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

Dialogue::AfterCommand Dialogue::command(const std::string& word) {
  CommandOutcome outcome =
      commandHook_ ? commandHook_(word) : CommandOutcome{Command::unknown, std::string()};
  switch (outcome.what) {
    case Command::unknown:
      if (filter_) {
        return AfterCommand::handOn;
      }
      refuse(console::quoteWord(word) + " is no command here; the commands that change a battle " +
             "are " + changeCommandsInProse() + ".");
      return AfterCommand::nextWord;
    case Command::refused:
      if (refused_) {
        refused_();
      }
      return AfterCommand::nextWord;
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

std::optional<std::string> Dialogue::readArgument() {
  if (!startRead()) {
    return std::nullopt;
  }
  std::string word;
  input_.takeWordInto(word);
  return word;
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
    while (const std::optional<std::string> word = takeWord(std::string::npos)) {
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
  if (output_.failed() && output_.error() != ENOMEM) {
    diagnose(console::describeFailure("write", output_.error()));
    status = battleNotConcluded;
  } else if (ending == Ending::outOfMemory || output_.failed()) {
    // Output held back in memory fails for want of it: no write error.
    diagnose("memory exhausted");
    status = battleNotConcluded;
  } else if (ending == Ending::stopped && !cause.empty()) {
    diagnose(cause);
    status = battleNotConcluded;
  } else if (ending == Ending::stopped) {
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
