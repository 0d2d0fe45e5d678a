/*
 * Compares what the battle report prints, byte for byte, with text built by hand or by the
 * standard library. Most tests fill a Roster and pass it to reportOf, which prints it through a
 * Dialogue on in-memory streams and returns the output. A report is the banner, a heading, one row
 * for each unit in roster order, and the banner again. The last two tests leave the report aside
 * and drive the digit writers, SlotText and putNumber, directly, where a mistake in a carry would
 * be hard to spot in a whole report.
 */
#include "combat/report.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

#include "combat/slot_text.hpp"
#include "in_memory.hpp"

namespace {

using atb::battle::Roster;
using atb::combat::Dialogue;

// Opens and closes a report, so the expected strings below use it at both ends. The spaces at its
// edges and both line ends count in the comparison.
constexpr const char* banner =
    " ********************   --------------   ********************  \n\n";

std::string reportOf(const Roster& roster) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Dialogue dialogue(in, out, err);
  atb::combat::printReadings(dialogue, roster);
  // A dialogue may hold text back until it is flushed or has to wait for input. Nothing is read
  // here, so without this call the string could miss some or all of the report.
  dialogue.flush();
  return out.str();
}

TEST(ReportTest, BannerIsThreePiecesAndTwoLineEnds) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Dialogue dialogue(in, out, err);
  atb::combat::printBanner(dialogue);
  dialogue.flush();
  EXPECT_EQ(out.str(), banner);
}

TEST(ReportTest, OneSlotReportShowsSlotZero) {
  Roster roster;
  roster.emplace_back("Archer", 17);
  EXPECT_EQ(reportOf(roster),
            std::string(banner) +
                "Current Unit ATB Readings: \n\n\n"
                "Unit Name: Archer.  Current ATB Value: 17.  Unit Number: 0. \n\n" +
                banner);
}

TEST(ReportTest, RowsFollowThePresentOrderWithSignedValues) {
  Roster roster;
  roster.emplace_back("Bo", 3);
  roster.emplace_back("Al", -1);
  roster.emplace_back("Cy", 777);  // deliberately unordered: the report does not sort
  // Replaces 777 through the setter. The magnitude of INT32_MIN, 2147483648, does not fit in 32
  // signed bits, so code that negated the value in its own type before writing digits would
  // overflow.
  roster[2].setUnitATBVal(INT32_MIN);
  EXPECT_EQ(reportOf(roster),
            std::string(banner) +
                "Current Unit ATB Readings: \n\n\n"
                "Unit Name: Bo.  Current ATB Value: 3.  Unit Number: 0. \n\n"
                "Unit Name: Al.  Current ATB Value: -1.  Unit Number: 1. \n\n"
                "Unit Name: Cy.  Current ATB Value: -2147483648.  Unit Number: 2. \n\n" +
                banner);
}

TEST(ReportTest, OnATerminalEveryLineGoesOutAsItEnds) {
  Roster roster;
  roster.emplace_back("Bo", 3);
  roster.emplace_back("Al", 1);
  atb::testing::FlushCounter counter;
  std::ostream out(&counter);
  std::istringstream in;
  std::ostringstream err;
  Dialogue dialogue(in, out, err, atb::console::Flushing::everyLine);
  atb::combat::printReadings(dialogue, roster);
  EXPECT_EQ(counter.flushes, 5);  // banner, heading, two rows, banner
  // The same roster printed through the other helper must give the same bytes: when text is
  // flushed may differ, what is written may not.
  EXPECT_EQ(counter.str(), reportOf(roster));
}

TEST(ReportTest, NameLongerThanAnOutputBlockIsPrintedWhole) {
  Roster roster;
  roster.emplace_back("Al", 1);
  roster.emplace_back(std::string(3'000'000, 'n'), -7);
  roster.emplace_back("Cy", 2);
  const std::string report = reportOf(roster);
  // The three rows are searched for as one run, so a piece lost, repeated or moved around the long
  // name fails the test. Comparing positions also keeps megabytes of text out of a failure
  // message.
  EXPECT_NE(report.find("Unit Name: Al.  Current ATB Value: 1.  Unit Number: 0. \n\n"
                        "Unit Name: " +
                        std::string(3'000'000, 'n') +
                        ".  Current ATB Value: -7.  Unit Number: 1. \n\n"
                        "Unit Name: Cy.  Current ATB Value: 2.  Unit Number: 2. \n\n"),
            std::string::npos);
}

// Slot numbers are counted in text and values come from a digit table: whole reports checked
// against the standard library's decimal, with every value in each slot where the digits carry
// (0, 9, 10, 99, 100, 999, 1000) and at the table's edges and the 32-bit limits.
TEST(ReportTest, RowsAgreeWithPlainDecimalAcrossCarriesAndTableEdges) {
  const std::int32_t values[] = {0, 9, 10, 999, 1000, -1, 777, INT32_MIN, INT32_MAX};
  const std::size_t count = std::size(values);
  for (std::size_t shift = 0; shift < count; ++shift) {
    Roster roster;
    std::string expected = std::string(banner) + "Current Unit ATB Readings: \n\n\n";
    for (std::size_t slot = 0; slot <= 1000; ++slot) {
      // Over the nine shifts each slot meets each value once: slot 10 gets values[1], 9, at shift
      // 0 and values[2], 10, at shift 1.
      const std::int32_t value = values[(slot + shift) % count];
      // Names repeat after seven slots, so rows with the same name are told apart by their slot
      // number and value.
      roster.emplace_back("U" + std::to_string(slot % 7), value);
      expected += "Unit Name: U" + std::to_string(slot % 7) +
                  ".  Current ATB Value: " + std::to_string(value) +
                  ".  Unit Number: " + std::to_string(slot) + ". \n\n";
    }
    expected += banner;
    EXPECT_EQ(reportOf(roster), expected) << "shift " << shift;
  }
}

// Slot numbers are counted up digit by digit: checked against the standard library's decimal
// over every carry up to a million, and across nine digits, where counting moves elsewhere.
TEST(ReportTest, SlotNumbersAgreeWithPlainDecimal) {
  const auto checkFrom = [](std::size_t first, std::size_t count) {
    atb::combat::SlotText slot(first);
    std::array<char, atb::combat::SlotText::room> text{};
    for (std::size_t n = first; n < first + count; ++n) {
      // put writes the number with ". " after it and returns the end of what it wrote. The buffer
      // is reused, so bytes past that end may be left from an earlier number and must not be read.
      char* const end = slot.put(text.data());
      ASSERT_EQ(std::string(text.data(), static_cast<std::size_t>(end - text.data())),
                std::to_string(n) + ". ")
          << "slot " << n;
      // Keeps the counter in step with n; put is called once for each number and next moves on to
      // the following one.
      slot.next();
    }
  };
  checkFrom(0, 1'000'001);
  // Runs from 99,999,990 to 100,000,009, from eight digits into nine; the next call runs from
  // 999,999,990 to 1,000,000,009, from nine into ten.
  checkFrom(99'999'990, 20);
  checkFrom(999'999'990, 20);
}

// Every number the program writes goes through putNumber: the digit table below 1000, groups of
// three digits up to 32 bits, the standard library beyond. Checked against std::to_string at
// each group's edges, in each integer type it is given, and across the 32-bit range.
TEST(ReportTest, NumbersAgreeWithPlainDecimal) {
  // A generic lambda, so putNumber receives the value in the type the caller passes, and the casts
  // below really choose which integer type is tested.
  const auto written = [](auto value) {
    std::array<char, atb::console::numberRoom> text{};
    const char* const end = atb::console::putNumber(text.data(), value);
    return std::string(text.data(), static_cast<std::size_t>(end - text.data()));
  };
  const std::int64_t edges[] = {0,
                                9,
                                10,
                                99,
                                100,
                                999,
                                1000,
                                1001,
                                9999,
                                99'999,
                                100'000,
                                999'999,
                                1'000'000,
                                1'000'999,
                                9'999'999,
                                99'999'999,
                                999'999'999,
                                1'000'000'000,
                                1'000'000'999,
                                2'147'483'647,
                                4'294'967'295,
                                4'294'967'296,
                                INT64_MAX};
  for (const std::int64_t edge : edges) {
    // Negating is defined for each edge, INT64_MAX included; INT64_MIN has no positive counterpart
    // and is not reached.
    for (const std::int64_t value : {edge, -edge}) {
      EXPECT_EQ(written(value), std::to_string(value));
      if (value >= INT32_MIN && value <= INT32_MAX) {
        EXPECT_EQ(written(static_cast<std::int32_t>(value)), std::to_string(value));
      }
      // A negative value cast to std::size_t would wrap to a huge positive one and could not match
      // its signed decimal.
      if (value >= 0) {
        EXPECT_EQ(written(static_cast<std::size_t>(value)), std::to_string(value));
      }
    }
  }
  for (std::int64_t value = 0; value <= 2'000'000; ++value) {
    ASSERT_EQ(written(value), std::to_string(value));
  }
  // The step is not a multiple of 1000: the last three digits shift by 991 each time, so the
  // roughly 64,000 samples vary in each group of digits, not just the upper ones.
  for (std::int64_t value = INT32_MIN; value <= UINT32_MAX; value += 99'991) {
    ASSERT_EQ(written(value), std::to_string(value));
  }
}

}  // namespace
