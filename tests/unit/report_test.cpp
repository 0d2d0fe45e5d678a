#include "console/report.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using atb::battle::Roster;
using atb::console::Dialogue;

constexpr const char* banner =
    " ********************   --------------   ********************  \n\n";

std::string reportOf(const Roster& roster) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Dialogue dialogue(in, out, err);
  atb::console::printReadings(dialogue, roster);
  dialogue.flush();
  return out.str();
}

TEST(ReportTest, BannerIsThreePiecesAndTwoLineEnds) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Dialogue dialogue(in, out, err);
  atb::console::printBanner(dialogue);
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

}  // namespace
