#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "combat/dialogue.hpp"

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
    EXPECT_EQ(atb::combat::isYes(c.typed), c.yes) << '"' << c.typed << '"';
    EXPECT_EQ(atb::combat::isNo(c.typed), c.no) << '"' << c.typed << '"';
  }
}

TEST(ReadAnswerTest, ReturnsEveryWordAndHintsAtThoseThatAreNeither) {
  const std::string_view hint =
      " is neither Yes nor No; answers are the exact words Yes or No (case matters).\n";
  const std::string longWord(100, 'Y');
  const struct {
    std::string typed;
    std::string kept;   // what the question gets
    std::string named;  // how the hint names it; empty: no hint
  } cases[] = {
      {"Yes", "Yes", ""},
      {"No", "No", ""},
      {"yes", "yes", "\"yes\""},                                      // case matters
      {"NO", "NO", "\"NO\""},                                         // case matters
      {"Y", "Y", "\"Y\""},                                            // no abbreviations
      {"Yes.", "Yes.", "\"Yes.\""},                                   // nothing added
      {std::string("N\0o", 3), std::string("N\0o", 3), "\"N\\0o\""},  // a NUL, escaped
      {"\xFF\xFEYes", "\xFF\xFEYes", "\"\xFF\xFEYes\""},              // invalid UTF-8, as typed
      // only the first bytes of a long word are kept: still neither, and named cut short
      {longWord, longWord.substr(0, 61), "\"" + longWord.substr(0, 60) + "…\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed: \"" + c.typed + "\"");
    std::istringstream in(c.typed + "\n");
    std::ostringstream out;
    std::ostringstream err;
    atb::combat::Dialogue dialogue(in, out, err);
    EXPECT_EQ(dialogue.readAnswer(), c.kept);
    EXPECT_EQ(err.str(), c.named.empty() ? "" : "atb-tracker: " + c.named + std::string(hint));
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
