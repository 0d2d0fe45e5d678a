#include "console/answer.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct AnswerCase {
  std::string_view typed;
  bool yes;
  bool no;
};

TEST(AnswerTest, OnlyTheExactWordsCount) {
  const AnswerCase cases[] = {
      {"Yes", true, false},    // the one yes
      {"No", false, true},     // the one no
      {"yes", false, false},   // lower case
      {"YES", false, false},   // upper case
      {"no", false, false},    // lower case
      {"NO", false, false},    // upper case
      {"Y", false, false},     // abbreviation
      {"N", false, false},     // abbreviation
      {"Yes.", false, false},  // trailing punctuation
      {"Yess", false, false},  // longer word with the answer as prefix
      {"Ye", false, false},    // prefix of the answer
      {"", false, false},      // nothing typed yet
  };
  for (const AnswerCase& c : cases) {
    EXPECT_EQ(atb::console::isYes(c.typed), c.yes) << '"' << c.typed << '"';
    EXPECT_EQ(atb::console::isNo(c.typed), c.no) << '"' << c.typed << '"';
  }
}

}  // namespace
