#include "combat/report.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "in_memory.hpp"

namespace {

using atb::battle::Roster;
using atb::combat::Dialogue;

constexpr const char* banner =
    " ********************   --------------   ********************  \n\n";

std::string reportOf(const Roster& roster) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Dialogue dialogue(in, out, err);
  atb::combat::printReadings(dialogue, roster);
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
  EXPECT_EQ(counter.str(), reportOf(roster));
}

TEST(ReportTest, NameLongerThanAnOutputBlockIsPrintedWhole) {
  Roster roster;
  roster.emplace_back("Al", 1);
  roster.emplace_back(std::string(3'000'000, 'n'), -7);
  roster.emplace_back("Cy", 2);
  const std::string report = reportOf(roster);
  EXPECT_NE(report.find("Unit Name: Al.  Current ATB Value: 1.  Unit Number: 0. \n\n"
                        "Unit Name: " +
                        std::string(3'000'000, 'n') +
                        ".  Current ATB Value: -7.  Unit Number: 1. \n\n"
                        "Unit Name: Cy.  Current ATB Value: 2.  Unit Number: 2. \n\n"),
            std::string::npos);
}

}  // namespace
