#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "combat/ending.hpp"
#include "console/escape.hpp"
#include "outputs/served_view.hpp"

namespace {

using atb::cli::answerCommandLine;
using atb::cli::Request;

TEST(CommandLineTest, OnlyTheKnownOptionsAreAccepted) {
  const struct {
    std::vector<const char*> arguments;
    Request request;
    std::string_view badArgument;
    // What the complaint says of a second journal.
    std::string_view complaint{};
  } cases[] = {
      {{}, Request::battle, ""},
      {{"--help"}, Request::help, ""},
      {{"-h"}, Request::help, ""},
      {{"--version"}, Request::version, ""},
      {{"--version", "--help"}, Request::version, ""},  // the first option wins
      {{"-h", "--version"}, Request::help, ""},
      {{"--Help"}, Request::badArgument, "--Help"},              // case matters
      {{"-help"}, Request::badArgument, "-help"},                // one dash is for -h only
      {{"-"}, Request::badArgument, "-"},                        // not "standard input"
      {{""}, Request::badArgument, ""},                          // an empty argument is still one
      {{"--help", "4"}, Request::badArgument, "4"},              // a bad argument beats help
      {{"battle.in"}, Request::badArgument, "battle.in"},        // input comes on standard input
      {{"--"}, Request::battle, ""},                             // the end of no options
      {{"--help", "--"}, Request::help, ""},                     // options, then their end
      {{"--", "--help"}, Request::badArgument, "--help"},        // after "--", an operand
      {{"--", "--"}, Request::badArgument, "--"},                // only the first "--" ends options
      {{"--", "battle.in"}, Request::badArgument, "battle.in"},  // no operands are taken
      {{"-j"}, Request::badArgument, "-j"},                      // a journal needs a name
      {{"-j", ""}, Request::badArgument, "-j"},                  // and an empty one is none
      {{"--journal", ""}, Request::badArgument, "--journal"},
      {{"--journal="}, Request::badArgument, "--journal="},
      {{"-j", "b.atb", "--status"}, Request::battle, ""},
      // one journal only, whatever the spellings, the same name twice included, and before help
      {{"-j", "a", "-j", "b"}, Request::badArgument, "-j", "\"a\" and \"b\"; a battle keeps one"},
      {{"--journal", "a", "--status", "--journal", "b"},
       Request::badArgument,
       "--journal",
       "\"a\" and \"b\""},
      {{"--journal=a", "-j", "a"}, Request::badArgument, "-j", "\"a\" and \"a\""},
      {{"-j", "a", "--journal=b"}, Request::badArgument, "--journal=b", "\"a\" and \"b\""},
      {{"--help", "--journal=a", "--journal=b"},
       Request::badArgument,
       "--journal=b",
       "two journals given"},
      {{"-j", "a", "-j"}, Request::badArgument, "-j"},  // a missing name is that mistake
  };
  for (const auto& c : cases) {
    const atb::cli::CommandLine commandLine = atb::cli::parseCommandLine(c.arguments);
    EXPECT_EQ(commandLine.request, c.request) << c.arguments.size();
    EXPECT_EQ(commandLine.badArgument, c.badArgument);
    EXPECT_NE(commandLine.complaint.find(c.complaint), std::string::npos) << commandLine.complaint;
    EXPECT_EQ(c.complaint.empty(), !commandLine.complaint.starts_with("two journals"))
        << commandLine.complaint;
  }
}

// --status is kept wherever it is given, a mistake before or after it included: a bad
// argument's hint repeats it. Each row: the arguments, the mistake reported, and --status.
TEST(CommandLineTest, StatusIsKeptForTheHintWhateverTheMistake) {
  const struct {
    std::vector<const char*> arguments;
    std::string_view badArgument;
    bool status;
  } cases[] = {
      {{"-j", "b.atb", "--status"}, "", true},
      {{"--status", "battle.atb"}, "battle.atb", true},
      {{"battle.atb", "--status"}, "battle.atb", true},
      {{"x", "-j", "--status"}, "x", false},  // a journal named --status
      {{"x", "--", "--status"}, "x", false},  // not an option after "--"
      {{"-j", "a", "-j", "b", "--status", "-z"}, "-j", true},
      {{"-j", "", "--status"}, "-j", true},  // the empty name is passed over
  };
  for (const auto& c : cases) {
    const atb::cli::CommandLine commandLine = atb::cli::parseCommandLine(c.arguments);
    EXPECT_EQ(commandLine.badArgument, c.badArgument);
    EXPECT_EQ(commandLine.options.status, c.status) << c.badArgument;
    EXPECT_EQ(commandLine.options.repeated,
              c.status ? std::vector<std::string>{"--status"} : std::vector<std::string>{});
  }
}

// The page and the event stream each take one file of their own: a page rewritten over a
// journal, or events appended to a page, would ruin both. Each row: the arguments, then the
// complaint, or nothing when they make a battle; a battle's hint repeats both options.
TEST(CommandLineTest, ViewAndEventsTakeOneFileEachAndNoneAnotherOptionNames) {
  const struct {
    std::vector<const char*> arguments;
    std::string_view complaint;
    std::vector<std::string> repeated{};
  } cases[] = {
      {{"--view", "v.html", "--events=e.jsonl", "-j", "b.atb"},
       "",
       {"--view v.html", "--events e.jsonl"}},
      // quoted as the system's shell takes it
      {{"--events", "my events", "--status"},
       "",
       {"--status", "--events " + atb::console::quoteForShell("my events")}},
      {{"--view"}, "option \"--view\" needs a file name"},
      {{"--events="}, "option \"--events=\" needs a file name"},
      {{"--view", "a", "--view=b"}, "\"--view\" given twice, \"a\" and \"b\"; it takes one file"},
      {{"--events", "a", "--events", "a"}, "\"--events\" given twice, \"a\" and \"a\""},
      {{"-j", "x", "--view", "x"}, "\"x\" is named by \"--journal\" too"},
      {{"--view", "x", "--journal=x"}, "\"x\" is named by \"--view\" too"},
      {{"--events", "x", "--view", "x"}, "\"x\" is named by \"--events\" too"},
      // no file yet: two spellings of one name in one folder
      {{"--view", "./x", "--events", "x"}, "\"x\" is named by \"--view\" too"},
      {{"--view", "x", "--events", ".//./x"}, "\".//./x\" is named by \"--view\" too"},
  };
  for (const auto& c : cases) {
    const atb::cli::CommandLine commandLine = atb::cli::parseCommandLine(c.arguments);
    std::ostringstream out;
    std::ostringstream err;
    if (c.complaint.empty()) {
      EXPECT_EQ(commandLine.request, Request::battle) << c.arguments[1];
      if (!c.repeated.empty()) {
        EXPECT_EQ(commandLine.options.repeated, c.repeated);
      }
      continue;
    }
    EXPECT_EQ(answerCommandLine(commandLine, out, err), atb::combat::badCommandLine);
    EXPECT_NE(err.str().find(c.complaint), std::string::npos) << err.str();
  }
}

TEST(CommandLineTest, TwoNamesOfAFileThatIsThereAreOneFile) {
  const std::string name = "command_line_test_same_file.atb";
  std::ofstream(name, std::ios::binary) << "2\n";
  const std::string other = "./" + name;
  const char* const arguments[] = {"-j", name.c_str(), "--view", other.c_str()};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(answerCommandLine(atb::cli::parseCommandLine(arguments), out, err),
            atb::combat::badCommandLine);
  EXPECT_NE(err.str().find("is named by \"--journal\" too"), std::string::npos) << err.str();
  std::remove(name.c_str());
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutputAndBadArgumentsToStandardError) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(answerCommandLine({Request::version, ""}, out, err), atb::combat::optionAnswered);
  EXPECT_TRUE(std::string_view(out.str()).starts_with("atb-tracker " ATB_VERSION "\n"));

  out.str("");
  EXPECT_EQ(answerCommandLine({Request::help, ""}, out, err), 0);
  EXPECT_TRUE(std::string_view(out.str()).starts_with(
      "Usage: atb-tracker [-j FILE] [--status] [--view FILE] [--events FILE]\n"));
  EXPECT_EQ(err.str(), "");

  out.str("");
  EXPECT_EQ(answerCommandLine({Request::badArgument, "-x"}, out, err), atb::combat::badCommandLine);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "atb-tracker: unknown argument \"-x\"; see \"atb-tracker --help\".\n");

  err.str("");
  const char* const twoJournals[] = {"-j", "a b", "--journal=c\033"};
  EXPECT_EQ(answerCommandLine(atb::cli::parseCommandLine(twoJournals), out, err),
            atb::combat::badCommandLine);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "atb-tracker: two journals given, \"a b\" and \"c\\033\"; a battle keeps one journal; "
            "see \"atb-tracker --help\".\n");
}

// --serve takes one address, in either spelling; what is wrong with it is said before any battle.
TEST(CommandLineTest, ServeTakesOneAddress) {
  const struct {
    std::vector<const char*> arguments;
    std::string_view complaint;
  } cases[] = {
      {{"--serve"}, "option \"--serve\" needs [ADDRESS:]PORT"},
      {{"--serve="}, "option \"--serve\" needs [ADDRESS:]PORT"},
      {{"--serve", "99999"}, "option \"--serve\": \"99999\" is no [ADDRESS:]PORT"},
      // A build that cannot serve refuses the first address, before it sees a second.
      {{"--serve", "0", "--serve=8080"},
       atb::outputs::canServe() ? "option \"--serve\" given twice, \"0\" and \"8080\"; a battle "
                                  "is served at one address"
                                : "option \"--serve\": this build of atb-tracker cannot serve"},
  };
  for (const auto& c : cases) {
    const atb::cli::CommandLine commandLine = atb::cli::parseCommandLine(c.arguments);
    EXPECT_EQ(commandLine.request, Request::badArgument);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(answerCommandLine(commandLine, out, err), atb::combat::badCommandLine);
    EXPECT_TRUE(err.str().starts_with("atb-tracker: " + std::string(c.complaint))) << err.str();
  }
  const char* const good[] = {"--serve=0.0.0.0:8080", "-j", "b.atb"};
  const atb::cli::CommandLine commandLine = atb::cli::parseCommandLine(good);
  if (atb::outputs::canServe()) {
    EXPECT_EQ(commandLine.request, Request::battle);
    // Read once, into what the session uses.
    ASSERT_TRUE(commandLine.options.serve);
    EXPECT_EQ(commandLine.options.serve->host, "0.0.0.0");
    EXPECT_EQ(commandLine.options.serve->port, 8080);
    // A hint that names the command to go on repeats where the battle is served.
    EXPECT_EQ(commandLine.options.repeated, std::vector<std::string>{"--serve 0.0.0.0:8080"});
  } else {
    EXPECT_NE(commandLine.complaint.find("cannot serve"), std::string::npos);
  }
}

// Naming a record as an argument is a newcomer's first guess at replaying it: the complaint then
// shows the command that works, quoted for the shell where the name needs it, with the other
// options given.
TEST(CommandLineTest, AnArgumentNamingAFileGetsTheReplayCommand) {
  const std::string folder = ::testing::TempDir();
  const struct {
    std::string name;  // created in the test's scratch folder when `exists`
    bool exists;
    bool hinted;
    std::vector<const char*> others{};  // given after the name
    std::string repeated{};             // what the commands repeat
  } cases[] = {
      {"battle.in", true, true},
      {"my battle's.in", true, true},
      {"battle.atb", true, true, {"--status"}, " --status"},
      {"missing.in", false, false, {"--status"}},  // no such file: the plain complaint
      {"", false, false},                          // the folder itself is no record
  };
  for (const auto& c : cases) {
    const std::string path = folder + c.name;
    if (c.exists) {
      std::ofstream(path, std::ios::binary) << "1 A 100 Yes Yes\n";
    }
    std::ostringstream out;
    std::ostringstream err;
    const std::string argument = c.name.empty() ? folder : path;
    std::vector<const char*> arguments = {argument.c_str()};
    arguments.insert(arguments.end(), c.others.begin(), c.others.end());
    EXPECT_EQ(answerCommandLine(atb::cli::parseCommandLine(arguments), out, err),
              atb::combat::badCommandLine);
    std::string expected = "atb-tracker: unknown argument " + atb::console::quoteWord(argument) +
                           "; see \"atb-tracker --help\".";
    if (c.hinted) {
      const std::string quoted = atb::console::quoteForShell(path);
      expected.append(" To replay a recorded battle, type: atb-tracker")
          .append(c.repeated)
          .append(" < ")
          .append(quoted)
          .append("; to go on with a battle journaled there: atb-tracker -j ")
          .append(quoted)
          .append(c.repeated);
    }
    EXPECT_EQ(err.str(), expected + "\n");
    // Only what the test made: with no name, the path is the scratch folder itself, which an
    // unconditional remove would take away when it happens to be empty (as /tmp on a new machine).
    if (c.exists) {
      std::remove(path.c_str());
    }
  }
}

}  // namespace
