#include "console/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>
#include <vector>

#include "console/exit_status.hpp"

namespace {

using atb::console::answerCommandLine;
using atb::console::Request;

TEST(CommandLineTest, OnlyTheKnownOptionsAreAccepted) {
  const struct {
    std::vector<const char*> arguments;
    Request request;
    std::string_view badArgument;
  } cases[] = {
      {{}, Request::battle, ""},
      {{"--help"}, Request::help, ""},
      {{"-h"}, Request::help, ""},
      {{"--version"}, Request::version, ""},
      {{"--version", "--help"}, Request::version, ""},  // the first option wins
      {{"-h", "--version"}, Request::help, ""},
      {{"--Help"}, Request::badArgument, "--Help"},        // case matters
      {{"-help"}, Request::badArgument, "-help"},          // one dash is for -h only
      {{"-"}, Request::badArgument, "-"},                  // not "standard input"
      {{""}, Request::badArgument, ""},                    // an empty argument is still one
      {{"--help", "4"}, Request::badArgument, "4"},        // a bad argument beats help
      {{"battle.in"}, Request::badArgument, "battle.in"},  // input comes on standard input
  };
  for (const auto& c : cases) {
    const atb::console::CommandLine commandLine = atb::console::parseCommandLine(c.arguments);
    EXPECT_EQ(commandLine.request, c.request) << c.arguments.size();
    EXPECT_EQ(commandLine.badArgument, c.badArgument);
  }
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutputAndBadArgumentsToStandardError) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(answerCommandLine({Request::version, ""}, out, err), atb::console::optionAnswered);
  EXPECT_EQ(out.str(), "atb-tracker " ATB_VERSION "\n");

  out.str("");
  EXPECT_EQ(answerCommandLine({Request::help, ""}, out, err), 0);
  EXPECT_TRUE(std::string_view(out.str()).starts_with("Usage: atb-tracker [--help | --version]\n"));
  EXPECT_EQ(err.str(), "");

  out.str("");
  EXPECT_EQ(answerCommandLine({Request::badArgument, "-x"}, out, err),
            atb::console::badCommandLine);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "atb-tracker: unknown argument \"-x\"; see \"atb-tracker --help\".\n");
}

}  // namespace
