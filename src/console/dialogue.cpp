#include "console/dialogue.hpp"

#include <unistd.h>

#include <iostream>

#include "console/answer.hpp"
#include "console/diagnostic.hpp"
#include "console/integer.hpp"

namespace atb::console {

Dialogue::Dialogue(std::istream& in, std::ostream& out, std::ostream& err, Flushing flushing)
    : output_(out, flushing), input_(in, output_), err_(err) {}

void Dialogue::say(std::initializer_list<Piece> pieces, int lineEnds) {
  for (const Piece& piece : pieces) {
    output_.write(piece.text());
  }
  output_.endLines(lineEnds);
}

std::optional<std::string> Dialogue::readWord() {
  output_.beforeRead();
  if (!input_.skipWhiteSpace()) {
    return std::nullopt;
  }
  std::string word;
  input_.takeWordInto(word);
  return word;
}

std::optional<std::string> Dialogue::readAnswer() {
  std::optional<std::string> answer = readWord();
  if (answer && !isYes(*answer) && !isNo(*answer)) {
    diagnose("\"" + *answer +
             "\" is neither Yes nor No; answers are the exact words Yes or No (case matters).");
  }
  return answer;
}

std::optional<std::int32_t> Dialogue::readInteger() {
  output_.beforeRead();
  while (input_.skipWhiteSpace()) {
    std::string text;
    if (const int first = input_.peek(); first == '+' || first == '-') {
      text.push_back(static_cast<char>(first));
      input_.advance();
    }
    if (!input_.nextIsDigit()) {
      // Not a number at all: the whole word goes, or it would be met again at the next try.
      input_.takeWordInto(text);
      diagnose("\"" + text + "\" is not a whole number; type a whole number.");
      continue;
    }
    input_.takeDigitsInto(text);
    if (const std::optional<std::int32_t> value = parseInteger(text)) {
      return value;
    }
    diagnose("\"" + text +
             "\" is out of range; type a whole number from -2147483648 to 2147483647.");
  }
  return std::nullopt;
}

void Dialogue::diagnose(std::string_view message) {
  output_.flush();
  writeDiagnostic(err_, message);
}

void Dialogue::flush() { output_.flush(); }

Dialogue standardDialogue() {
  // The dialogue flushes by itself; C stdio is never used beside it.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  const Flushing flushing =
      isatty(STDOUT_FILENO) != 0 ? Flushing::everyLine : Flushing::beforeWaiting;
  return Dialogue(std::cin, std::cout, std::cerr, flushing);
}

}  // namespace atb::console
