// The page for a second screen as a browser shows it: the real program keeps it while a battle
// waits for input, and headless Chromium loads it from the file and gives back its DOM and a
// screenshot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/escape.hpp"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string shellWord(const fs::path& path) {
  return atb::console::quoteForPosixShell(path.string());
}

// Every match of the first group of `pattern` in `text`, in order.
std::vector<std::string> allOf(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

std::string firstOf(const std::string& text, const std::string& pattern) {
  const std::vector<std::string> found = allOf(text, pattern);
  return found.empty() ? "(none)" : found.front();
}

// The names in the list of next units, in order.
std::vector<std::string> nextNames(const std::string& dom) {
  return allOf(firstOf(dom, R"(<ol id="next"[^>]*>(.*?)</ol>)"),
               R"(<span class="name">([^<]*)</span>)");
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(ATB_CHROMIUM).empty()) {
      GTEST_SKIP() << "Chromium was not found when the build was configured (Debian: apt-get "
                      "install chromium); the page is not checked in a browser";
    }
    work = fs::path(ATB_BROWSER_WORK) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(work);
    fs::create_directories(work);
    page = work / "page.html";
  }

  // What `timeout` exits with when it stopped the command.
  static constexpr int timedOut = 124;

  // What the browser makes of the page: its DOM, and a screenshot of that size when named.
  std::string browse(const std::string& screenshot = "", const std::string& size = "") const {
    const fs::path profile = work / "profile";
    fs::remove_all(profile);
    // A page that reloads itself every second can keep a headless browser on a busy machine
    // loading it again and again: it is stopped after two minutes and asked once more, so a
    // stuck browser fails the test rather than hangs it.
    std::string command = "timeout 120 " + std::string(ATB_CHROMIUM) +
                          " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --hide-scrollbars --user-data-dir=" +
                          shellWord(profile);
    const fs::path dom = work / "dom.html";
    if (screenshot.empty()) {
      command += " --dump-dom " + shellWord("file://" + page.string()) + " >" + shellWord(dom);
    } else {
      command += " --window-size=" + size + " --screenshot=" + shellWord(work / screenshot) + " " +
                 shellWord("file://" + page.string()) + " >/dev/null";
    }
    command += " 2>" + shellWord(work / "browser.err");
    int status = std::system(command.c_str());
    for (int tries = 1; tries < 3 && WIFEXITED(status) && WEXITSTATUS(status) == timedOut;
         ++tries) {
      fs::remove_all(profile);
      status = std::system(command.c_str());
    }
    EXPECT_EQ(status, 0) << command << "\n" << slurp(work / "browser.err");
    return screenshot.empty() ? slurp(dom) : "";
  }

  // Runs the program with the page on `input`, which it reads at once, and leaves it waiting
  // for more: the page it writes then, the first since the one it made at the start, shows
  // the battle after the last word. `look` is called then; then the input ends.
  template <typename Look>
  void whileWaiting(const std::string& input, Look look) {
    ASSERT_LT(input.size(), 4096U) << "more than one pipe write could take";
    fs::remove(page);
    const std::string command = "exec " + std::string(ATB_TRACKER) + " --status --view " +
                                shellWord(page) + " >" + shellWord(work / "out") + " 2>" +
                                shellWord(work / "err");
    FILE* const tracker = popen(command.c_str(), "w");
    ASSERT_NE(tracker, nullptr);
    // Progress is waited for; a program that stopped instead fails the test after two minutes,
    // with what it said, rather than hanging it.
    const auto waitFor = [](const auto& shown) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!shown()) {
        if (std::chrono::steady_clock::now() > deadline) {
          return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return true;
    };
    // The page at the start, before any word is read.
    const bool started =
        waitFor([this] { return slurp(page).find("Counting the units") != std::string::npos; });
    const std::string first = slurp(page);
    bool read = false;
    if (started) {
      EXPECT_EQ(std::fwrite(input.data(), 1, input.size(), tracker), input.size());
      EXPECT_EQ(std::fflush(tracker), 0);
      read = waitFor([this, &first] { return slurp(page) != first; });
    }
    EXPECT_TRUE(started && read) << "no page after " << (started ? "the input" : "starting") << ": "
                                 << slurp(work / "err");
    if (started && read) {
      look();
    }
    const int status = pclose(tracker);
    EXPECT_TRUE(WIFEXITED(status)) << status;
  }

  // Runs the program with the page on `input`, to its end.
  void toTheEnd(const std::string& input) const {
    const fs::path typed = work / "in";
    std::ofstream(typed, std::ios::binary) << input;
    const std::string command = std::string(ATB_TRACKER) + " --view " + shellWord(page) + " <" +
                                shellWord(typed) + " >" + shellWord(work / "out") + " 2>" +
                                shellWord(work / "err");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
  }

  fs::path work;
  fs::path page;
};

// Points of one battle: what the browser shows agrees with the dialogue and the status line
// printed beside it.
TEST_F(BrowserTest, ShowsTheTurnTheUnitAskedAndTheOrder) {
  const std::string setUp = "4\nAldric\n97\nMirelle\n95\nGrub\n96\nOgre\n90\n";
  struct Case {
    std::string what;
    std::string input;
    std::string turn;
    std::string actions;
    // The first names the list of next units shows.
    std::vector<std::string> next;
    std::vector<std::string> holders;
    // What happened, newest first.
    std::vector<std::string> story;
  };
  const std::vector<Case> cases = {
      {"after setup",
       setUp,
       "Turn 1",
       "Actions 0 of 4",
       {"Aldric", "Grub", "Mirelle", "Ogre"},
       {},
       {}},
      {"a unit waiting",
       setUp + "Yes\n",
       "Turn 1",
       "Actions 1 of 4",
       {"Grub", "Aldric"},
       {},
       {"Turn 1: Aldric acted"}},
      {"a holder",
       setUp + "Yes\nNo\nNo\n",
       "Turn 1",
       "Actions 2 of 4",
       {"Aldric", "Mirelle", "Ogre"},
       {"Grub"},
       {"Turn 1: Grub kept its action for the next turn", "Turn 1: Grub saved its action",
        "Turn 1: Aldric acted"}},
      {"after changes",
       setUp + "Yes\nNo\nNo\n:remove Ogre\n:add Sable 99\n",
       "Turn 1",
       "Actions 2 of 4",
       {"Aldric", "Mirelle", "Sable"},
       {"Grub"},
       {"Turn 1: Sable joined, next in 1", "Turn 1: Ogre left",
        "Turn 1: Grub kept its action for the next turn", "Turn 1: Grub saved its action",
        "Turn 1: Aldric acted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    whileWaiting(c.input, [&] {
      const std::string dom = browse();
      EXPECT_EQ(firstOf(dom, R"(id="turn">([^<]*)<)"), c.turn);
      EXPECT_EQ(firstOf(dom, R"(id="actions">([^<]*)<)"), c.actions);
      // The unit the dialogue asks about, marked, first in the order.
      const std::string out = slurp(work / "out");
      const std::vector<std::string> asked = allOf(out, R"(Is (\S+) taking action\? Yes or No\?)");
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(firstOf(dom, R"(<h2 id="now-name" class="name">([^<]*)<)"), asked.back());
      EXPECT_EQ(firstOf(dom, R"(<li class="waiting"><span class="name">([^<]*)<)"), asked.back());
      const std::vector<std::string> next = nextNames(dom);
      ASSERT_GE(next.size(), c.next.size());
      EXPECT_EQ(std::vector<std::string>(next.begin(),
                                         next.begin() + static_cast<std::ptrdiff_t>(c.next.size())),
                c.next);
      // After the unit acting now, the order is the one the status line gives, but for the
      // holders, which the page lists apart.
      const std::vector<std::string> status = allOf(slurp(work / "err"), R"(soonest: ([^·\n]*))");
      ASSERT_FALSE(status.empty());
      const std::vector<std::string> soonest = allOf(status.back(), R"((\S+) -?\d+)");
      const auto others = [&](const std::vector<std::string>& names) {
        std::vector<std::string> kept;
        std::copy_if(
            names.begin(), names.end(), std::back_inserter(kept), [&](const std::string& name) {
              return name != asked.back() &&
                     std::find(c.holders.begin(), c.holders.end(), name) == c.holders.end();
            });
        return kept;
      };
      const std::vector<std::string> fromStatus = others(soonest);
      const std::vector<std::string> fromPage = others(next);
      ASSERT_GE(fromPage.size(), fromStatus.size());
      EXPECT_EQ(
          std::vector<std::string>(
              fromPage.begin(), fromPage.begin() + static_cast<std::ptrdiff_t>(fromStatus.size())),
          fromStatus);
      EXPECT_EQ(allOf(firstOf(dom, R"(<ul id="holders"[^>]*>(.*?)</ul>)"),
                      R"(<span class="name">([^<]*)</span>)"),
                c.holders);
      std::vector<std::string> story;
      for (const std::string& line :
           allOf(firstOf(dom, R"(<ol id="story"[^>]*>(.*?)</ol>)"), R"(<li[^>]*>(.*?)</li>)")) {
        story.push_back(std::regex_replace(line, std::regex("<[^>]*>"), ""));
      }
      EXPECT_EQ(story, c.story);
    });
  }
}

// Names made to add markup, and names no terminal or page should take as they are, show as
// the text the dialogue's complaints would show, and add no element.
TEST_F(BrowserTest, HostileNamesShowAsText) {
  struct Case {
    std::string name;
    // The name's text as the DOM holds it, serialised: & < > as entities, the rest as text.
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<img/src=x/onerror=alert(1)>", "&lt;img/src=x/onerror=alert(1)&gt;"},
      {"Tom&amp;Jerry", "Tom&amp;amp;Jerry"},
      {"\"Quoted\"'Bo'", "\"Quoted\"'Bo'"},
      {"Back\\slash", "Back\\slash"},
      {"Red\x1b[31m\x07", "Red\\033[31m\\007"},
      {"C1\xc2\x9b", "C1\\302\\233"},
      {"Bad\xff", "Bad\\377"},
      {std::string(std::size_t{60} * 1024, 'W'), std::string(60, 'W') + "…"},
  };
  std::string input = std::to_string(cases.size()) + "\n";
  for (const Case& c : cases) {
    input += c.name + "\n50\n";
  }
  toTheEnd(input);
  const std::string dom = browse();
  // The page's own script is the only one.
  const std::vector<std::string> elements = allOf(dom, R"(<([A-Za-z][-A-Za-z0-9]*))");
  EXPECT_EQ(std::count(elements.begin(), elements.end(), "script"), 1);
  EXPECT_EQ(std::count(elements.begin(), elements.end(), "img"), 0);
  const std::vector<std::string> next = nextNames(dom);
  for (const Case& c : cases) {
    SCOPED_TRACE(atb::console::quoteWord(c.name));
    EXPECT_EQ(std::count(next.begin(), next.end(), c.shown), 1);
  }
}

}  // namespace
