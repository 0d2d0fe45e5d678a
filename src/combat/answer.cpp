/*
 * Reads one word as a Yes-or-No answer, handing the dialogue a check that words the hint.
 */
#include "combat/answer.hpp"

#include "console/quote.hpp"

namespace atb::combat {

std::optional<std::string> readAnswer(console::Dialogue& dialogue) {
  return dialogue.readWord(
      console::Dialogue::Wanted::answer, console::keptForQuoting, [](std::string_view answer) {
        // An empty string means no hint: "Yes" gives one, "yes" gives the complaint.
        return isYes(answer) || isNo(answer)
                   ? std::string()
                   : console::quoteWord(answer) +
                         " is neither Yes nor No; answers are the exact words Yes or No (case "
                         "matters).";
      });
}

}  // namespace atb::combat
