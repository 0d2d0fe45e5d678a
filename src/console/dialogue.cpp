#include "console/dialogue.hpp"

#include <cerrno>
#include <istream>
#include <ostream>
#include <utility>

#include "console/diagnostic.hpp"
#include "console/exit_status.hpp"
#include "console/integer.hpp"
#include "console/quote.hpp"
#include "console/stream_error.hpp"

namespace atb::console {

namespace {

// Digits that can matter to a 32-bit value: one more is already out of range.
constexpr std::size_t significantDigits = 11;

}  // namespace

Dialogue::Dialogue(std::istream& in, std::ostream& out, std::ostream& err, Flushing flushing)
    : output_(out, flushing), input_(in, output_), err_(err) {}

void Dialogue::say(std::initializer_list<Piece> pieces, LineEnds lineEnds) {
  for (const Piece& piece : pieces) {
    output_.write(piece.text());
  }
  output_.endLines(static_cast<std::size_t>(lineEnds));
}

bool Dialogue::startRead() {
  output_.beforeRead();
  return !output_.failed() && !stoppedAtStopWord_ && input_.skipWhiteSpace();
}

void Dialogue::setStopWord(std::string word) { stopWord_ = std::move(word); }

void Dialogue::onAccepted(std::function<void(std::string_view)> accepted) {
  accepted_ = std::move(accepted);
}

std::string Dialogue::takeUnread() { return input_.takeUnread(); }

void Dialogue::accept(std::string_view word) {
  if (accepted_) {
    accepted_(word);
  }
}

bool Dialogue::isStopWord(std::string_view word) {
  stoppedAtStopWord_ = !stopWord_.empty() && word == stopWord_;
  return stoppedAtStopWord_;
}

std::optional<std::string> Dialogue::readWord() { return readWord(std::string::npos, nullptr); }

std::optional<std::string> Dialogue::readWord(std::size_t keep,
                                              std::string (*remark)(std::string_view)) {
  if (!startRead()) {
    return std::nullopt;
  }
  std::string word;
  input_.takeWordInto(word, keep);
  if (isStopWord(word)) {
    return std::nullopt;
  }
  if (remark != nullptr) {
    if (const std::string note = remark(word); !note.empty()) {
      diagnose(note);
    }
  }
  accept(word);
  return word;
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
  output_.beforeRead();
  while (!output_.failed() && !stoppedAtStopWord_ && input_.skipWhiteSpace()) {
    // `typed` is what a complaint quotes; `number` the sign and the digits that decide the
    // value, without leading zeros and never longer than it takes to be out of range.
    std::string typed;
    std::string number;
    if (const int first = input_.peek(); first == '+' || first == '-') {
      typed.push_back(static_cast<char>(first));
      number.push_back(static_cast<char>(first));
      input_.advance();
    }
    if (!input_.nextIsDigit()) {
      // Not a number at all: the whole word goes, or it would be met again at the next try.
      input_.takeWordInto(typed, keptForQuoting);
      if (isStopWord(typed)) {
        return std::nullopt;
      }
      diagnose(quoteWord(typed) + " is not a whole number; type a whole number.");
      continue;
    }
    const std::size_t signLength = number.size();
    for (; input_.nextIsDigit(); input_.advance()) {
      const char digit = static_cast<char>(input_.peek());
      if (typed.size() < keptForQuoting) {
        typed.push_back(digit);
      }
      const bool leadingZero = digit == '0' && number.size() == signLength;
      if (!leadingZero && number.size() < signLength + significantDigits) {
        number.push_back(digit);
      }
    }
    if (number.size() == signLength) {
      number.push_back('0');
    }
    if (const std::optional<std::int32_t> value = parseInteger(number)) {
      // Taken as typed, unless leading zeros made it longer than is kept.
      taken = typed.size() < keptForQuoting ? typed : number;
      return value;
    }
    diagnose(quoteWord(typed) +
             " is out of range; type a whole number from -2147483648 to 2147483647.");
  }
  return std::nullopt;
}

void Dialogue::diagnose(std::string_view message) {
  output_.flush();
  writeDiagnostic(err_, message);
}

void Dialogue::flush() { output_.flush(); }

int Dialogue::finish(Ending ending, std::string_view cause) {
  output_.flush();
  int status = battleConcluded;
  if (output_.failed() && output_.error() != ENOMEM) {
    diagnose(describeFailure("write", output_.error()));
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
    diagnose(readError != 0 ? describeFailure("read", readError)
                            : "input ended before the battle concluded.");
    status = battleNotConcluded;
  }
  // Standard error is part of what the user was promised: a complaint or a hint that could
  // not be written makes a concluded battle a failure too.
  return err_.fail() ? battleNotConcluded : status;
}

}  // namespace atb::console
