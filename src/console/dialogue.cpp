#include "console/dialogue.hpp"

#include <algorithm>
#include <cerrno>
#include <istream>
#include <ostream>
#include <utility>

#include "console/block.hpp"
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
  // One message, one piece of room: sizes first, then the bytes.
  std::size_t size = 0;
  for (const Piece& piece : pieces) {
    size += piece.text().size();
  }
  sayFormatted(
      size,
      [pieces](char* at) {
        for (const Piece& piece : pieces) {
          at = copyText(at, piece.text());
        }
        return at;
      },
      lineEnds);
}

bool Dialogue::startRead() {
  output_.beforeRead();
  return !output_.failed() && !stopped_ && input_.skipWhiteSpace();
}

void Dialogue::setFilter(Filter filter, std::function<void()> refused) {
  filter_ = std::move(filter);
  refused_ = std::move(refused);
}

void Dialogue::onAccepted(std::function<void(std::string_view)> accepted) {
  accepted_ = std::move(accepted);
}

std::string Dialogue::takeUnread() { return input_.takeUnread(); }

void Dialogue::accept(std::string_view word) {
  if (accepted_) {
    accepted_(word);
  }
}

Dialogue::Verdict Dialogue::judge(std::string& word, Wanted wanted) {
  if (!filter_) {
    return Verdict::take;
  }
  const Verdict verdict = filter_(word, wanted);
  stopped_ = verdict == Verdict::stop;
  if (verdict == Verdict::passOver && refused_) {
    refused_();
  }
  return verdict;
}

void Dialogue::refuse(std::string_view message) {
  diagnose(message);
  if (filter_ && refused_) {
    refused_();
  }
}

std::optional<std::string> Dialogue::readWord() {
  return readWord(Wanted::word, std::string::npos, nullptr);
}

std::optional<std::string> Dialogue::readWord(Wanted wanted, std::size_t keep,
                                              std::string (*remark)(std::string_view)) {
  while (startRead()) {
    std::string word;
    input_.takeWordInto(word, keep);
    const Verdict verdict = judge(word, wanted);
    if (verdict == Verdict::passOver) {
      continue;
    }
    if (verdict == Verdict::stop) {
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
  return std::nullopt;
}

std::optional<std::int32_t> Dialogue::readInteger() {
  std::string taken;
  const std::optional<std::int32_t> value = takeInteger(taken);
  if (value) {
    accept(taken);
  }
  return value;
}

namespace {

// Collects the digits of a number, one at a time: `typed` what a complaint quotes, `number`
// the sign and the digits that decide the value, without leading zeros and never longer than
// it takes to be out of range.
class NumberText {
 public:
  void sign(char sign) {
    typed_.push_back(sign);
    number_.push_back(sign);
    signLength_ = 1;
  }
  void digit(char digit) {
    if (typed_.size() < keptForQuoting) {
      typed_.push_back(digit);
    }
    const bool leadingZero = digit == '0' && number_.size() == signLength_;
    if (!leadingZero && number_.size() < signLength_ + significantDigits) {
      number_.push_back(digit);
    }
  }
  [[nodiscard]] const std::string& typed() const { return typed_; }
  // The value, or nothing when it is out of range; `taken` gets it as typed, unless leading
  // zeros made it longer than is kept.
  [[nodiscard]] std::optional<std::int32_t> value(std::string& taken) {
    if (number_.size() == signLength_) {
      number_.push_back('0');
    }
    const std::optional<std::int32_t> value = parseInteger(number_);
    if (value) {
      taken = typed_.size() < keptForQuoting ? typed_ : number_;
    }
    return value;
  }

 private:
  std::string typed_;
  std::string number_;
  std::size_t signLength_ = 0;
};

std::string outOfRange(std::string_view typed) {
  return quoteWord(typed) + " is out of range; type a whole number from -2147483648 to 2147483647.";
}

}  // namespace

std::optional<std::int32_t> Dialogue::takeInteger(std::string& taken) {
  if (filter_) {
    return takeWholeNumber(taken);
  }
  output_.beforeRead();
  while (!output_.failed() && input_.skipWhiteSpace()) {
    NumberText number;
    if (const int first = input_.peek(); first == '+' || first == '-') {
      number.sign(static_cast<char>(first));
      input_.advance();
    }
    if (!input_.nextIsDigit()) {
      // Not a number at all: the whole word goes, or it would be met again at the next try.
      std::string typed = number.typed();
      input_.takeWordInto(typed, keptForQuoting);
      diagnose(quoteWord(typed) + " is not a whole number; type a whole number.");
      continue;
    }
    for (; input_.nextIsDigit(); input_.advance()) {
      number.digit(static_cast<char>(input_.peek()));
    }
    if (const std::optional<std::int32_t> value = number.value(taken)) {
      if (const int next = input_.peek();
          next >= 0 && !isWhiteSpace(static_cast<unsigned char>(next))) {
        diagnose("took " + std::to_string(*value) +
                 " as the number; what follows it without a blank is read as the next answer.");
      }
      return value;
    }
    diagnose(outOfRange(number.typed()));
  }
  return std::nullopt;
}

std::optional<std::int32_t> Dialogue::takeWholeNumber(std::string& taken) {
  while (startRead()) {
    // A filter may take a name where a number is wanted; no name it knows is longer than this.
    std::string word;
    input_.takeWordInto(word, blockSize);
    const Verdict verdict = judge(word, Wanted::number);
    if (verdict == Verdict::passOver) {
      continue;
    }
    if (verdict == Verdict::stop) {
      return std::nullopt;
    }
    NumberText number;
    std::string_view rest = word;
    if (rest.starts_with('+') || rest.starts_with('-')) {
      number.sign(rest.front());
      rest.remove_prefix(1);
    }
    const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits == 0 || digits < rest.size()) {
      refuse(quoteWord(word) + (digits == 0 ? " is not a whole number; type a whole number."
                                            : " is not a whole number on its own; type the "
                                              "number alone, with a blank after it."));
      continue;
    }
    for (const char digit : rest) {
      number.digit(digit);
    }
    if (const std::optional<std::int32_t> value = number.value(taken)) {
      return value;
    }
    refuse(outOfRange(number.typed()));
  }
  return std::nullopt;
}

void Dialogue::diagnose(std::string_view message) {
  output_.flush();
  writeDiagnostic(err_, message);
}

void Dialogue::note(std::string_view message) {
  output_.follow(err_, [message](std::string& lines) { appendDiagnostic(lines, message); });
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
