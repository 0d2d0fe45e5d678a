#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "combat/dialogue.hpp"
#include "console/integer.hpp"
#include "in_memory.hpp"

namespace {

using atb::console::LineEnds;

using atb::combat::Dialogue;
using atb::console::Flushing;

struct IntegerCase {
  const char* typed;
  std::optional<std::int32_t> value;  // empty: the input ends first
  const char* nextWord;               // what a readWord after it gets; nullptr: nothing left
  int complaints;                     // diagnostics written on the way
};

TEST(ReadIntegerTest, ReadsWhatTheRulesSay) {
  const IntegerCase cases[] = {
      {"98.5", 98, ".5", 1},              // stops at the first byte that cannot go on, and says so
      {"+7", 7, nullptr, 0},              // plus sign
      {"-0", 0, nullptr, 0},              // negative zero
      {"-12 x", -12, "x", 0},             // minus sign
      {"12abc", 12, "abc", 1},            // letters right after digits stay unread
      {" \t\r\n\v\f42", 42, nullptr, 0},  // every kind of white space is skipped
      {"0000000000000000000000017", 17, nullptr, 0},  // leading zeros, longer than any int
      {"2147483647", 2147483647, nullptr, 0},         // largest
      // leading zeros far past what a complaint keeps still read as the value after them
      {"000000000000000000000000000000000000000000000000000000000000000000000042", 42, nullptr, 0},
      {"-00000000000000000000000000000000000000000000000000000000000000000000002147483648",
       INT32_MIN, nullptr, 0},
      {"00000000000000000000000000000000000000000000000000000000000000000000002147483648 1", 1,
       nullptr, 1},
      {"-2147483648", INT32_MIN, nullptr, 0},         // smallest
      {"2147483648 5", 5, nullptr, 1},                // one past the largest, then a good one
      {"-2147483649 5", 5, nullptr, 1},               // one past the smallest
      {"99999999999999999999999x 3", 3, nullptr, 2},  // too big, then "x" is no number
      {"abc 3", 3, nullptr, 1},                       // a word is discarded whole
      {"- 4", 4, nullptr, 1},                         // a sign alone
      {"+-3 1", 1, nullptr, 1},                       // two signs
      {".5 2", 2, nullptr, 1},                        // no digit before the point
      {"", std::nullopt, nullptr, 0},                 // empty input
      {" \n\t ", std::nullopt, nullptr, 0},           // only white space
      {"-", std::nullopt, nullptr, 1},                // a sign and then the end
      {"abc", std::nullopt, nullptr, 1},              // a word and then the end
      {"2147483648", std::nullopt, nullptr, 1},       // out of range and then the end
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(std::string("typed: \"") + c.typed + "\"");
    std::istringstream in{std::string(c.typed)};
    std::ostringstream out;
    std::ostringstream err;
    Dialogue dialogue(in, out, err);

    EXPECT_EQ(dialogue.readInteger(), c.value);
    const std::optional<std::string> next = dialogue.readWord();
    EXPECT_EQ(next.has_value(), c.nextWord != nullptr);
    if (next && c.nextWord != nullptr) {
      EXPECT_EQ(*next, c.nextWord);
    }
    const std::string complaints = err.str();
    int lines = 0;
    for (std::size_t at = complaints.find("atb-tracker: "); at != std::string::npos;
         at = complaints.find("atb-tracker: ", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, c.complaints) << complaints;
    EXPECT_EQ(out.str(), "");  // reading never writes to the dialogue
  }
}

TEST(ReadIntegerTest, ComplaintsNameWhatWasTypedAndWhatIsWanted) {
  std::istringstream in("abc +x 2147483648 -2147483649 7");
  std::ostringstream out;
  std::ostringstream err;
  Dialogue dialogue(in, out, err);
  EXPECT_EQ(dialogue.readInteger(), 7);
  EXPECT_EQ(err.str(),
            "atb-tracker: \"abc\" is not a whole number; type a whole number.\n"
            "atb-tracker: \"+x\" is not a whole number; type a whole number.\n"
            "atb-tracker: \"2147483648\" is out of range; type a whole number from -2147483648 "
            "to 2147483647.\n"
            "atb-tracker: \"-2147483649\" is out of range; type a whole number from "
            "-2147483648 to 2147483647.\n");
}

TEST(ReadIntegerWithinTest, RereadsUntilTheValueFits) {
  std::istringstream in("-1 3 9 2");
  std::ostringstream out;
  std::ostringstream err;
  Dialogue dialogue(in, out, err);
  EXPECT_EQ(dialogue.readIntegerWithin(
                0, [] { return 2; }, [](std::int32_t v) { return std::to_string(v); }),
            2);
  EXPECT_EQ(err.str(), "atb-tracker: -1\natb-tracker: 3\natb-tracker: 9\n");
}

struct WordCase {
  std::string typed;
  std::optional<std::string> word;
  std::optional<std::string> nextWord;
};

TEST(ReadWordTest, ReadsOneRunOfNonWhiteSpaceAsTyped) {
  const WordCase cases[] = {
      {"Vex", "Vex", std::nullopt},
      {"   Iron Golem", "Iron", "Golem"},                       // a name is one word
      {"\r\nVex\r\nKol\r\n", "Vex", "Kol"},                     // CRLF line ends
      {"\tVex\t\vKol", "Vex", "Kol"},                           // tabs and vertical tabs
      {"\xC3\x89lo\xC3\xAFse x", "\xC3\x89lo\xC3\xAFse", "x"},  // UTF-8 kept byte for byte
      {"\xA0\x85 x", "\xA0\x85", "x"},                          // high bytes are not white space
      {std::string("a\0b c", 5), std::string("a\0b", 3), "c"},  // NUL belongs to the word
      {"", std::nullopt, std::nullopt},                         // empty input
      {"\n\n  \f", std::nullopt, std::nullopt},                 // only white space
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE("typed: \"" + c.typed + "\"");
    std::istringstream in(c.typed);
    std::ostringstream out;
    std::ostringstream err;
    Dialogue dialogue(in, out, err);
    EXPECT_EQ(dialogue.readWord(), c.word);
    EXPECT_EQ(dialogue.readWord(), c.nextWord);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(ParseWholeNumberTest, TakesASignAndDigitsThatFitAndNothingElse) {
  using atb::console::NumberFault;
  const std::string zeros(70, '0');
  const struct {
    std::string text;
    NumberFault fault;
    std::int32_t value;  // when there is no fault
    std::string taken;   // what a record keeps, when there is no fault
  } cases[] = {
      {"0", NumberFault::none, 0, "0"},
      {"+7", NumberFault::none, 7, "+7"},
      {"-0", NumberFault::none, 0, "-0"},  // a number means its value
      {"+0", NumberFault::none, 0, "+0"},
      {"007", NumberFault::none, 7, "007"},
      {"123456789", NumberFault::none, 123456789, "123456789"},     // nine digits always fit
      {"1000000000", NumberFault::none, 1000000000, "1000000000"},  // ten may not
      {"2147483647", NumberFault::none, 2147483647, "2147483647"},
      {"-2147483648", NumberFault::none, INT32_MIN, "-2147483648"},
      // leading zeros past what a complaint keeps: the record keeps the digits that matter
      {zeros + "95", NumberFault::none, 95, "95"},
      {"-" + zeros + "2147483648", NumberFault::none, INT32_MIN, "-2147483648"},
      {"+" + zeros, NumberFault::none, 0, "0"},
      {"2147483648", NumberFault::outOfRange, 0, ""},   // one too many
      {"-2147483649", NumberFault::outOfRange, 0, ""},  // one too few
      {zeros + "99999999999", NumberFault::outOfRange, 0, ""},
      {"", NumberFault::notANumber, 0, ""},     // nothing
      {"-", NumberFault::notANumber, 0, ""},    // a sign alone
      {"+-1", NumberFault::notANumber, 0, ""},  // two signs
      {" 1", NumberFault::notANumber, 0, ""},   // leading blank
      {"x1", NumberFault::notANumber, 0, ""},
      {"1a", NumberFault::notAlone, 0, ""},  // trailing text
      {"7abc", NumberFault::notAlone, 0, ""},
      {zeros + "7abc", NumberFault::notAlone, 0, ""},
      {"98.5", NumberFault::notAlone, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    const atb::console::ParsedNumber parsed = atb::console::parseWholeNumber(c.text);
    EXPECT_EQ(parsed.fault, c.fault);
    if (c.fault == NumberFault::none) {
      EXPECT_EQ(parsed.value, c.value);
      EXPECT_EQ(parsed.taken, c.taken);
    }
  }
}

TEST(DialogueFlushTest, OnATerminalFlushesAtLineEndsAndBeforeEveryRead) {
  atb::testing::FlushCounter counter;
  std::ostream out(&counter);
  std::istringstream in("Vex 5");
  std::ostringstream err;
  Dialogue dialogue(in, out, err, Flushing::everyLine);

  dialogue.say(LineEnds::none, "Unit Name: ");
  EXPECT_EQ(counter.flushes, 0);  // no line end yet
  ASSERT_TRUE(dialogue.readWord());
  EXPECT_EQ(counter.flushes, 1);  // the prompt is out before the read
  dialogue.say(LineEnds::two, "ATB Value: ");
  EXPECT_EQ(counter.flushes, 2);
  ASSERT_TRUE(dialogue.readInteger());
  EXPECT_EQ(counter.flushes, 2);  // the line end already pushed everything out
  EXPECT_EQ(counter.str(), "Unit Name: ATB Value: \n\n");
}

// Hands out one chunk of input each time it is asked, and records what had been printed by
// then: the prompts a user would see while the program waits.
class WatchingInput : public std::streambuf {
 public:
  WatchingInput(std::vector<std::string> chunks, const std::ostringstream& printed)
      : chunks_(std::move(chunks)), printed_(printed) {}

  std::vector<std::string> shownWhenAsked;
  int asked = 0;

 protected:
  int_type underflow() override {
    if (gptr() == egptr()) {
      ++asked;
      if (next_ == chunks_.size()) {
        return traits_type::eof();
      }
      shownWhenAsked.push_back(printed_.str());
      std::string& chunk = chunks_[next_++];
      setg(chunk.data(), chunk.data(), chunk.data() + chunk.size());
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
  const std::ostringstream& printed_;
};

TEST(DialogueFlushTest, ElsewhereHoldsLinesUntilTheProgramWaits) {
  std::ostringstream out;
  WatchingInput source({"Vex 5\n", "Kol\n"}, out);
  std::istream in(&source);
  std::ostringstream err;
  Dialogue dialogue(in, out, err, Flushing::beforeWaiting);

  dialogue.say(LineEnds::one, "How many units on field? ");
  dialogue.say(LineEnds::none, "Unit Name: ");
  EXPECT_EQ(out.str(), "");  // held: nobody waits yet
  ASSERT_EQ(dialogue.readWord(), "Vex");
  dialogue.say(LineEnds::two, "ATB Value: ");
  ASSERT_EQ(dialogue.readInteger(), 5);  // typed ahead: no wait, so no flush
  EXPECT_EQ(out.str(), "How many units on field? \nUnit Name: ");
  dialogue.say(LineEnds::none, "Unit Name: ");
  ASSERT_EQ(dialogue.readWord(), "Kol");
  EXPECT_EQ(dialogue.readWord(), std::nullopt);
  EXPECT_EQ(dialogue.readInteger(), std::nullopt);

  // Each wait came after everything printed before it.
  EXPECT_EQ(source.shownWhenAsked,
            (std::vector<std::string>{"How many units on field? \nUnit Name: ",
                                      "How many units on field? \nUnit Name: ATB Value: \n\n"
                                      "Unit Name: "}));
  // An ended input is not asked again: one end of input at a terminal is enough.
  EXPECT_EQ(source.asked, 3);
}

}  // namespace
