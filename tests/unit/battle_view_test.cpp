// The page for a second screen, read as a file: what it shows, that names stay text, when it is
// written, and which files it may replace.
#include "outputs/battle_view.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/state.hpp"
#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "console/utf8.hpp"
#include "in_memory.hpp"
#include "outputs/battle_page.hpp"
#include "session/session.hpp"

namespace {

namespace fs = std::filesystem;
using atb::battle::BattleState;
using atb::battle::Question;
using atb::outputs::Follower;
using atb::outputs::openBattleView;

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// How many times `part` is in `text`.
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The page without the time it was written, which is all that differs between two writes of
// the same battle.
std::string withoutTime(const std::string& text) {
  static const std::regex time(R"(<time datetime="[0-9T:Z-]*">[0-9:]* UTC</time>)");
  return std::regex_replace(text, time, "<time>");
}

// A folder of its own for each test, removed afterwards.
class BattleViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("atb-view-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    page = folder / "page.html";
  }
  void TearDown() override { fs::remove_all(folder); }

  // The page as a whole session on `input` left it, and as it stood when the program waited
  // for more input than there was.
  struct Pages {
    std::string waited;
    std::string last;
    int status = -1;
  };
  Pages pagesAfter(const std::string& input, const std::optional<fs::path>& journal = {}) const {
    atb::session::SessionOptions options;
    options.view = page.string();
    if (journal) {
      options.journal = journal->string();
    }
    Typed typed(input, page);
    std::istream in(&typed);
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting);
    EXPECT_EQ(err.str().find("view \""), std::string::npos) << err.str();
    return {withoutTime(typed.looked), withoutTime(slurp(page)), status};
  }
  std::string pageAfter(const std::string& input,
                        const std::optional<fs::path>& journal = {}) const {
    return pagesAfter(input, journal).last;
  }

  // Standard input that looks at the page once all of it was read: the program wrote the page
  // just before it asked for more.
  class Typed : public std::stringbuf {
   public:
    Typed(const std::string& input, fs::path page)
        : std::stringbuf(input, std::ios::in), page_(std::move(page)) {}
    std::string looked;

   protected:
    int_type underflow() override {
      const int_type next = std::stringbuf::underflow();
      if (traits_type::eq_int_type(next, traits_type::eof()) && looked.empty()) {
        looked = slurp(page_);
      }
      return next;
    }

   private:
    fs::path page_;
  };

  fs::path folder;
  fs::path page;
};

// Every element the page is made of: a name that adds one shows here.
const std::set<std::string, std::less<>> pageElements = {
    "!DOCTYPE", "!--", "html", "head", "meta", "title", "style", "script", "body",    "header", "p",
    "h1",       "h2",  "main", "ol",   "ul",   "li",    "span",  "time",   "section", "footer"};

// The page's style sheets and scripts are files built in at build time: each goes into the page
// whole, byte for byte, between its tags, the file's first and then, for a served page, its own.
TEST(BattlePageFilesTest, ThePageHoldsItsFilesByteForByte) {
  const auto element = [](const std::string& tag, const std::string& file) {
    const std::string text = slurp(fs::path(ATB_PAGE_FILES) / file);
    EXPECT_FALSE(text.empty()) << file;
    return "<" + tag + ">\n" + text + "</" + tag + ">\n";
  };
  const std::string own = element("style", "battle_page.css") + element("script", "battle_page.js");
  const std::string served =
      element("style", "served_page.css") + element("script", "served_page.js");
  class Page final : public atb::outputs::BattlePage {
    void show() override {}
  } page;
  for (const auto refresh : {atb::outputs::Refresh::reload, atb::outputs::Refresh::stream}) {
    const std::string text = page.page(refresh);
    const std::string_view titleEnd = "</title>\n";
    const std::size_t title = text.find(titleEnd);
    const std::size_t to = text.find("</head>");
    ASSERT_TRUE(title != std::string::npos && to != std::string::npos && title < to);
    const std::size_t from = title + titleEnd.size();
    EXPECT_EQ(text.substr(from, to - from),
              refresh == atb::outputs::Refresh::reload ? own : own + served);
  }
}

void expectOnlyOwnMarkup(const std::string& text) {
  static const std::regex tag("</?([!A-Za-z][-A-Za-z0-9]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator();
       ++it) {
    EXPECT_TRUE(pageElements.contains((*it)[1].str())) << "element " << (*it)[1];
  }
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    EXPECT_TRUE(code >= 0x20 || byte == '\n') << "control byte " << int{code};
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = atb::console::characterLength(std::string_view(text).substr(at));
    ASSERT_NE(length, 0U) << "invalid UTF-8 at byte " << at;
    at += length;
  }
}

TEST_F(BattleViewTest, HostileNamesShowAsText) {
  // One word each: a name is read as a word.
  struct Case {
    std::string name;
    // What the page holds in its place.
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<img/src=x/onerror=alert(1)>", "&lt;img/src=x/onerror=alert(1)&gt;"},
      {"Tom&amp;Jerry", "Tom&amp;amp;Jerry"},
      // Escaped for HTML from the name itself, not from a terminal's escapes of it.
      {"\"Quoted\"'Bo'", "&quot;Quoted&quot;&#39;Bo&#39;"},
      {"Back\\slash", "Back\\slash"},
      {"Red\x1b[31m\x07", "Red\\033[31m\\007"},
      {"C1\xc2\x9b", "C1\\302\\233"},
      {"Bad\xff", "Bad\\377"},
      {std::string(std::size_t{60} * 1024, 'W'), std::string(60, 'W') + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(atb::console::quoteWord(c.name));
    fs::remove(page);
    const std::string text = pageAfter("2\n" + c.name + "\n99\nPlain\n98\n");
    expectOnlyOwnMarkup(text);
    EXPECT_EQ(countOf(text, "<span class=\"name\">" + c.shown + "</span>"), 1U);
    EXPECT_LT(text.size(), 16U * 1024);
  }
}

// The board at points of a battle that the dialogue makes plain: as the program waits for the
// next word, and as it stops.
TEST_F(BattleViewTest, ShowsTheBattleAsItStands) {
  struct Case {
    std::string what;
    std::string input;
    bool waiting;
    std::vector<std::string> shown;
  };
  const std::string setUp = "3\nAna\n99\nBo\n98\nCy\n95\n";
  const std::vector<Case> cases = {
      {"counting", "", true, {"class=\"setup\"", "Counting the units"}},
      {"entering", "3\nAna\n99\n", true, {"1 of 3 units entered"}},
      // Stopped, it keeps the setup's layout.
      {"stopped in setup",
       "3\nAna\n99\n",
       false,
       {"Stopped: input ended", "1 of 3", "<body class=\"stopped setup\">"}},
      // A countdown of 0 still takes the tick that makes the unit due.
      {"a countdown set to 0",
       setUp + ":set Cy 0\n",
       true,
       {">Cy</span><span class=\"atb\">in 1<"}},
      {"every unit holding an action",
       "1\nAna\n99\nNo\nNo\n",
       true,
       {"Next up, ticks until each acts</h2><p class=\"none\">Nobody</p>"}},
      {"asked",
       setUp,
       true,
       {"class=\"running\"", "id=\"turn\">Turn 1<", "Actions 0 of 3",
        "<h2 id=\"now-name\" class=\"name\">Ana<", "Taking an action?",
        "<li class=\"waiting\"><span class=\"name\">Ana</span>", "Nobody", "Nothing yet",
        "<title>Turn 1 · Ana — atb-tracker</title>", "<main>"}},
      {"order after an action",
       setUp + "Yes\n",
       true,
       {"Actions 1 of 3",
        // Ana acted and is due again at once, sorted after Bo, who ticked before her this pass.
        "<ol id=\"next\" data-fit><li class=\"waiting\"><span class=\"name\">Ana</span><span "
        "class=\"atb\">now</span></li><li><span class=\"name\">Bo</span><span "
        "class=\"atb\">in 1</span></li><li><span class=\"name\">Cy<",
        "Just now: <span class=\"turn\">Turn 1:</span> <span class=\"name\">Ana</span> acted<"}},
      {"a holder",
       setUp + "No\nNo\n",
       true,
       {"<ul id=\"holders\" data-fit><li><span class=\"name\">Ana</span></li></ul>",
        // Not among the next up: a holder acts when a turn end names it.
        "<ol id=\"next\" data-fit><li class=\"waiting\"><span "
        "class=\"name\">Bo</span><span class=\"atb\">now</span></li><li><span "
        "class=\"name\">Cy</span><span class=\"atb\">in 3</span></li></ol>"}},
      {"the game master asked",
       "1\nAna\n99\nYes\n",
       true,
       {"id=\"now-name\" class=\"name\">Turn end: game master<", "Is the battle over?",
        // The turn end's questions are not an action.
        "id=\"actions\">End of the turn<", "<title>Turn 1 · turn end — atb-tracker</title>"}},
      {"changes, newest first",
       setUp + ":remove Bo\n:add Dee 99\n:rename Cy Cyrus\n:set Ana 7\n",
       true,
       {"<span class=\"name\">Ana</span>'s countdown was set, next in 7</li><li><span "
        "class=\"turn\">Turn 1:</span> <span class=\"name\">Cy</span> is now <span "
        "class=\"name\">Cyrus</span></li><li><span class=\"turn\">Turn 1:</span> <span "
        "class=\"name\">Dee</span> joined, next in 1</li><li><span class=\"turn\">Turn "
        "1:</span> <span class=\"name\">Bo</span> left</li></ol>",
        "Actions 0 of 3"}},
      {"the unit asked, after one before it left",
       setUp + "Yes\n:remove Bo\n",
       true,
       {"id=\"now-name\" class=\"name\">Ana<",
        "<li class=\"waiting\"><span class=\"name\">Ana</span>"}},
      {"concluded",
       "1\nAna\n99\nYes\nYes\n",
       false,
       {"class=\"concluded\"", "Battle concluded", "Turn 2<", "id=\"now-asked\"></p>",
        "<p id=\"now-label\">When it ended</p><h2 id=\"now-name\" class=\"name\">Nobody<",
        "<title>Battle concluded · Turn 2 — atb-tracker</title>",
        "The tracker stopped: this page stays as the battle stood."}},
      {"stopped",
       setUp,
       false,
       {"class=\"stopped\"", "id=\"state\">Stopped: input ended<", "Turn 1<",
        // Where it stopped: the question that waited.
        "<title>Stopped: input ended · Turn 1 · Ana — atb-tracker</title>",
        "<p id=\"now-label\">Asked when it stopped</p><h2 id=\"now-name\" class=\"name\">Ana<"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pages pages = pagesAfter(c.input);
    const std::string& text = c.waiting ? pages.waited : pages.last;
    for (const std::string& part : c.shown) {
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    // The page says the battle concluded when the program does.
    EXPECT_EQ(pages.last.find("Battle concluded") != std::string::npos, pages.status == 0);
  }
}

// The text of the first match of `pattern`'s group in `text`, its markup taken away; every
// match's when `all`.
std::vector<std::string> textsOf(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
       it != std::sregex_iterator(); ++it) {
    found.push_back(std::regex_replace((*it)[1].str(), std::regex("<[^>]*>"), ""));
  }
  return found;
}

// Each happening, as the story's newest line and the line of what just happened.
TEST_F(BattleViewTest, TellsWhatJustHappened) {
  struct Case {
    std::string what;
    std::string input;
    std::string line;
  };
  const std::string setUp = "3\nAna\n99\nBo\n98\nCy\n95\n";
  const std::string oneHolder = "1\nAna\n99\nNo\nNo\nNo\n0\n95\n";
  const std::vector<Case> cases = {
      {"acted", setUp + "Yes\n", "Turn 1: Ana acted"},
      {"saved", setUp + "No\n", "Turn 1: Ana saved its action"},
      {"used at once", setUp + "No\nYes\n", "Turn 1: Ana used its saved action at once"},
      {"kept", setUp + "No\nNo\n", "Turn 1: Ana kept its action for the next turn"},
      {"settled", oneHolder, "Turn 2: Ana settled its held action, next in 95"},
      // As the turn changes, before the held action is settled.
      {"a new turn", "1\nAna\n99\nNo\nNo\nNo\n", "Turn 2: a new turn began"},
      {"left", setUp + ":remove Bo\n", "Turn 1: Bo left"},
      {"joined", setUp + ":add Dee 97\n", "Turn 1: Dee joined, next in 3"},
      {"set", setUp + ":set Cy 2\n", "Turn 1: Cy's countdown was set, next in 2"},
      {"renamed", setUp + ":rename Cy Cyrus\n", "Turn 1: Cy is now Cyrus"},
      {"ended", setUp + "Yes\n:end\n", "Turn 1: The battle was ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pages pages = pagesAfter(c.input);
    const std::string& text = c.line.ends_with("ended") ? pages.last : pages.waited;
    const std::vector<std::string> story = textsOf(text, R"(<ol id="story"[^>]*><li>(.*?)</li>)");
    ASSERT_EQ(story.size(), 1U) << text;
    EXPECT_EQ(story[0], c.line);
    if (!c.line.ends_with("ended")) {
      EXPECT_EQ(textsOf(text, R"(<p id="last">(.*?)</p>)"),
                std::vector<std::string>{"Just now: " + c.line});
    }
  }
}

// The story keeps the last eight happenings, newest first, each unit's name as it was then:
// names of every length (past the bytes a unit keeps inline, and exactly as many), renamed both
// ways, told more times than the story holds so that each place in it is used again.
TEST_F(BattleViewTest, TheStoryKeepsEachNameAsItWas) {
  const std::string input =
      "3\nAna\n99\nBartholomew-the-Bold\n98\nCyrenaica-Herald\n97\n"
      "Yes\nYes\nYes\nNo\nYes\n:rename Bartholomew-the-Bold Bo\nYes\nYes\nNo\n"
      ":rename Ana Anastasia-the-Younger\nYes\nYes\nYes\nNo\nYes\nYes\nYes\n";
  const std::string text = pagesAfter(input).waited;
  const std::regex item(R"(<li>(.*?)</li>)");
  const std::size_t start = text.find("<ol id=\"story\"");
  ASSERT_NE(start, std::string::npos) << text;
  const std::string list = text.substr(start, text.find("</ol>", start) - start);
  std::vector<std::string> story;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), item); it != std::sregex_iterator();
       ++it) {
    story.push_back(std::regex_replace((*it)[1].str(), std::regex("<[^>]*>"), ""));
  }
  const std::vector<std::string> expected = {
      "Turn 4: Cyrenaica-Herald acted",
      "Turn 4: Anastasia-the-Younger acted",
      "Turn 4: Bo acted",
      "Turn 4: a new turn began",
      "Turn 3: Anastasia-the-Younger acted",
      "Turn 3: Anastasia-the-Younger acted",
      "Turn 3: Bo acted",
      "Turn 3: Ana is now Anastasia-the-Younger",
  };
  EXPECT_EQ(story, expected);
}
// While the units are entered, the page lists them, newest first, and what it leaves out.
TEST_F(BattleViewTest, ListsTheUnitsEnteredDuringSetup) {
  std::string input = "30\n";
  for (int unit = 0; unit < 25; ++unit) {
    input += "U" + std::to_string(unit) + "\n" + std::to_string(70 + unit) + "\n";
  }
  const std::string text = pagesAfter(input).waited;
  EXPECT_NE(text.find("<title>Setting up — atb-tracker</title>"), std::string::npos);
  EXPECT_EQ(countOf(text, "Setting up"), 2U) << "once in the title, once on the page";
  EXPECT_NE(text.find("25 of 30 units entered"), std::string::npos);
  EXPECT_NE(text.find("<main>"), std::string::npos);
  const std::vector<std::string> entered = textsOf(text, R"(<li>(.*?)</li>)");
  ASSERT_EQ(entered.size(), 20U);
  EXPECT_EQ(entered.front(), "U24in 6");
  EXPECT_EQ(entered.back(), "U5in 25");
  EXPECT_NE(text.find("<ol id=\"entered\" data-fit data-more=\"5\">"), std::string::npos);
  EXPECT_NE(text.find(">+5 more<"), std::string::npos);
  EXPECT_NE(pagesAfter("").waited.find("None yet"), std::string::npos);
}

// Whatever stops the tracker, the last page says that it stopped and why, with its time.
TEST_F(BattleViewTest, SaysWhyTheTrackerStopped) {
  struct Case {
    atb::combat::Ending ending;
    std::string why;
    std::string state;
    std::string title;
  };
  const std::vector<Case> cases = {
      {atb::combat::Ending::concluded, "", "Battle concluded", "Battle concluded · Turn 3"},
      {atb::combat::Ending::stopped, "input ended", "Stopped: input ended",
       "Stopped: input ended · Turn 3 · Ana"},
      {atb::combat::Ending::stopped, "quit", "Stopped: quit", "Stopped: quit · Turn 3 · Ana"},
      {atb::combat::Ending::stopped, "interrupted", "Stopped: interrupted",
       "Stopped: interrupted · Turn 3 · Ana"},
      {atb::combat::Ending::stopped, "write error: No space left on device",
       "Stopped: write error: No space left on device",
       "Stopped: write error: No space left on device · Turn 3 · Ana"},
      {atb::combat::Ending::stopped, "memory exhausted", "Stopped: memory exhausted",
       "Stopped: memory exhausted · Turn 3 · Ana"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    fs::remove(page);
    std::string problem;
    const std::unique_ptr<Follower> view = openBattleView(page.string(), problem);
    ASSERT_TRUE(view) << problem;
    BattleState state;
    state.slotNumber = 1;
    state.turnNumber = 3;
    state.roster.emplace_back("Ana", 1, 0);
    state.questionAbout = 0;
    view->setUp(state);
    view->asking(state, Question::takingAction, 0);
    view->waiting();
    const std::string running = slurp(page);
    EXPECT_NE(running.find("<title>Turn 3 · Ana — atb-tracker</title>"), std::string::npos);
    EXPECT_NE(running.find("Updated as the battle goes."), std::string::npos);
    view->ended(state);
    view->stopped(c.ending, c.why);
    const std::string text = slurp(page);
    EXPECT_NE(text.find("<p id=\"state\">" + c.state + "</p>"), std::string::npos) << text;
    EXPECT_NE(text.find("<title>" + c.title + " — atb-tracker</title>"), std::string::npos);
    EXPECT_NE(text.find("The tracker stopped: this page stays as the battle stood."),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(Written at <time datetime="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ">)"
                         R"(\d\d:\d\d:\d\d UTC</time>)")));
  }
}

// A battle of 200,000 units, 50 of them holding an action: the page lists ten next units and
// twenty holders, and its size does not grow with the roster.
TEST_F(BattleViewTest, ListsABoundedNumberOfUnits) {
  std::string problem;
  const std::unique_ptr<Follower> view = openBattleView(page.string(), problem);
  ASSERT_TRUE(view) << problem;
  BattleState state;
  constexpr std::int32_t units = 200'000;
  state.slotNumber = units;
  state.roster.reserve(units);
  for (std::int32_t slot = 0; slot < units; ++slot) {
    state.roster.emplace_back("Unit " + std::to_string(slot), 5 + slot % 90, slot);
  }
  for (std::size_t slot = 1000; slot < 1050; ++slot) {
    state.holders.kept(state.roster[slot]);
  }
  view->setUp(state);
  view->asking(state, Question::takingAction, 0);
  view->waiting();
  const std::string text = slurp(page);
  const std::size_t next = text.find("<ol id=\"next\"");
  const std::size_t holders = text.find("<ul id=\"holders\"");
  ASSERT_NE(next, std::string::npos);
  ASSERT_NE(holders, std::string::npos);
  EXPECT_EQ(countOf(text.substr(next, text.find("</ol>", next) - next), "<li"), 10U);
  EXPECT_EQ(countOf(text.substr(holders, text.find("</ul>", holders) - holders), "<li"), 20U);
  EXPECT_NE(text.find(">Unit 1000<"), std::string::npos);
  // What the page leaves out is counted; its script adds what the screen has no room for.
  EXPECT_NE(text.find("<ol id=\"next\" data-fit data-more=\"199940\">"), std::string::npos);
  EXPECT_NE(text.find("<ul id=\"holders\" data-fit data-more=\"30\">"), std::string::npos);
  EXPECT_NE(text.find(">+30 more<"), std::string::npos);
  EXPECT_NE(text.find(">+199940 more<"), std::string::npos);
  EXPECT_NE(text.find("Actions 0 of 200000"), std::string::npos);
  EXPECT_LT(text.size(), 16U * 1024);
}

// The page is written when the program is about to wait and when it stops, never as the battle
// goes, and not again when nothing changed. Each write puts a new file in the page's place, so
// the file's identity shows whether it was written.
TEST_F(BattleViewTest, WrittenOnlyWhenWaitingOrStopping) {
  std::string problem;
  const std::unique_ptr<Follower> view = openBattleView(page.string(), problem);
  ASSERT_TRUE(view) << problem;
  EXPECT_NE(slurp(page).find("Setting up"), std::string::npos);
  std::optional<atb::console::FileIdentity> before = atb::console::identityAt(page.string());
  ASSERT_TRUE(before);
  const auto written = [&] {
    const std::optional<atb::console::FileIdentity> now = atb::console::identityAt(page.string());
    return std::exchange(before, now) != now;
  };

  BattleState state;
  state.slotNumber = 2;
  state.roster.emplace_back("Ana", 1, 0);
  state.roster.emplace_back("Bo", 2, 1);
  view->setUp(state);
  view->asking(state, Question::takingAction, 0);
  view->taken("Yes");
  view->reported(state, 0, false);
  EXPECT_FALSE(written()) << "written before the program waits";
  view->waiting();
  EXPECT_TRUE(written());
  EXPECT_NE(slurp(page).find("Turn 1"), std::string::npos);

  view->waiting();
  EXPECT_FALSE(written()) << "written again with nothing changed";

  // A page removed is written anew with the next change.
  fs::remove(page);
  state.opportunityCount = 1;
  view->reported(state, 0, false);
  view->waiting();
  EXPECT_TRUE(written());
  EXPECT_NE(slurp(page).find("Turn 1"), std::string::npos);

  state.turnNumber = 2;
  view->asking(state, Question::battleOver, std::nullopt);
  view->ended(state);
  EXPECT_FALSE(written()) << "written at the battle's end, before the program stops";
  view->stopped(atb::combat::Ending::concluded, "");
  EXPECT_TRUE(written());
  const std::string last = slurp(page);
  EXPECT_NE(last.find("Battle concluded"), std::string::npos);
  EXPECT_NE(last.find("Turn 2<"), std::string::npos);
  // The question is no longer waiting.
  EXPECT_EQ(last.find("Is the battle over?"), std::string::npos);
}

// A page that cannot be written says so once, keeps the battle going, and is written again as
// soon as it can be.
TEST_F(BattleViewTest, SaysOnceItCannotWriteAndTriesAgain) {
#ifdef _WIN32
  GTEST_SKIP() << "the folder of a file that is open cannot be removed on Windows";
#endif
  std::string problem;
  const std::unique_ptr<Follower> view = openBattleView(page.string(), problem);
  ASSERT_TRUE(view) << problem;
  std::vector<std::string> said;
  view->setDiagnose([&said](std::string_view message) { said.emplace_back(message); });
  BattleState state;
  state.slotNumber = 1;
  state.roster.emplace_back("Ana", 1, 0);

  fs::remove_all(folder);
  view->setUp(state);
  view->asking(state, Question::takingAction, 0);
  view->waiting();
  view->reported(state, 0, false);
  view->waiting();
  ASSERT_EQ(said.size(), 1U);
  EXPECT_EQ(said[0], "view " + atb::console::quoteWord(page.string()) +
                         ": cannot write: No such file or directory");

  // Nothing new happened, but what was not written still is.
  fs::create_directories(folder);
  view->waiting();
  EXPECT_NE(slurp(page).find("Turn 1"), std::string::npos);
  EXPECT_EQ(said.size(), 1U);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "a temporary file is left beside the page";
}

// Only a page this program wrote, or nothing, is ever replaced.
TEST_F(BattleViewTest, ReplacesOnlyItsOwnPage) {
  const std::string quoted = atb::console::quoteWord(page.string());
  const std::string foreign = "view " + quoted +
                              ": holds something else; name a new file, or "
                              "remove it first";
  const std::string linked = "view " + quoted + ": is a symbolic link; name the page itself";
  struct Case {
    std::string what;
    std::function<void()> make;
    // Empty when the page is opened.
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"nothing there", [] {}, ""},
      {"an empty file", [this] { spit(page, ""); }, ""},
      {"its own page",
       [this] {
         std::string problem;
         EXPECT_TRUE(openBattleView(page.string(), problem)) << problem;
       },
       ""},
      {"another page", [this] { spit(page, "<!DOCTYPE html>\n<p>mine</p>\n"); }, foreign},
      {"notes", [this] { spit(page, "notes for tonight\n"); }, foreign},
      {"a folder", [this] { fs::create_directory(page); }, foreign},
      {"no folder for it", [this] { page = folder / "missing" / "page.html"; },
       "view " + atb::console::quoteWord((folder / "missing" / "page.html").string()) +
           ": cannot write: No such file or directory"},
#ifndef _WIN32
      // A link would be replaced by the page, leaving what it points to as it was.
      {"a link to a page",
       [this] {
         std::string problem;
         EXPECT_TRUE(openBattleView((folder / "real.html").string(), problem)) << problem;
         fs::create_symlink("real.html", page);
       },
       linked},
      {"a link to nowhere", [this] { fs::create_symlink("nowhere.html", page); }, linked},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    page = folder / "page.html";
    c.make();
    const bool folderThere = fs::is_directory(page);
    const std::string before = folderThere ? "" : slurp(page);
    std::string problem;
    const std::unique_ptr<Follower> view = openBattleView(page.string(), problem);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(view != nullptr, c.problem.empty());
    if (c.problem.empty()) {
      EXPECT_NE(slurp(page).find("Setting up"), std::string::npos);
    } else if (!folderThere) {
      EXPECT_EQ(slurp(page), before) << "a file it refused was changed";
    }
    EXPECT_TRUE(fs::is_directory(folder / "page.html") == folderThere);
  }
  // A file put in the page's place while the battle runs is not the page's to replace.
  fs::remove_all(folder);
  fs::create_directories(folder);
  page = folder / "page.html";
  std::string problem;
  const std::unique_ptr<Follower> view = openBattleView(page.string(), problem);
  ASSERT_TRUE(view) << problem;
  spit(page, "notes for tonight\n");
  view->stopped(atb::combat::Ending::concluded, "");
  EXPECT_EQ(slurp(page), "notes for tonight\n");
}

// After :undo, and when a journal's battle is resumed, the page shows the battle as it stands
// then, as if it had been played so, its story too.
TEST_F(BattleViewTest, ShowsTheBattleAsItStandsAfterUndoAndResume) {
  const fs::path journal = folder / "battle.atb";
  const std::string setUp = "3\nAna\n99\nBo\n98\nCy\n95\nYes\n";
  const std::string plain = pageAfter(setUp + "No\n");
  fs::remove(journal);
  const std::string undone = pageAfter(setUp + ":remove Bo\n:undo\nNo\n", journal);
  EXPECT_EQ(undone, plain);
  EXPECT_EQ(undone.find(" left<"), std::string::npos);
  // An answer taken back leaves the story with all it told; what came before stays.
  fs::remove(journal);
  EXPECT_EQ(pageAfter(setUp + "No\nNo\n:undo\n:undo\nNo\n", journal), plain);

  fs::remove(journal);
  EXPECT_NE(pageAfter(setUp, journal), plain);
  EXPECT_EQ(pageAfter("No\n", journal), plain);
  // A change that still stands stays listed through :undo of a later word, and a resume.
  const std::string changed = pageAfter(setUp + ":set Cy 7\nNo\n");
  EXPECT_NE(changed.find("Cy"), std::string::npos);
  fs::remove(journal);
  EXPECT_EQ(pageAfter(setUp + ":set Cy 7\nYes\n:undo\nNo\n", journal), changed);
  fs::remove(journal);
  static_cast<void>(pageAfter(setUp + ":set Cy 7\n", journal));
  const std::string resumed = pageAfter("No\n", journal);
  EXPECT_EQ(resumed, changed);
  // What happened before the resume is told still.
  EXPECT_NE(resumed.find("<span class=\"name\">Ana</span> acted</li></ol>"), std::string::npos);
}

// Run again on a journal whose battle concluded, the page is the one the battle left: concluded
// by its answers or by :end, with a change listed.
TEST_F(BattleViewTest, AConcludedJournalRunAgainShowsTheBattleAsItEnded) {
  const fs::path journal = folder / "battle.atb";
  for (const std::string typed :
       {"2\nVex\n98\nKol\n99\nYes\nYes\nYes\nYes\n", "2\nVex\n98\nKol\n99\n:set Vex 4\n:end\n"}) {
    SCOPED_TRACE(typed);
    fs::remove(journal);
    const Pages ended = pagesAfter(typed, journal);
    ASSERT_EQ(ended.status, 0);
    ASSERT_NE(ended.last.find("Vex"), std::string::npos);
    const Pages again = pagesAfter("", journal);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.last, ended.last);
    // Its story, told again by the replay.
    EXPECT_NE(again.last.find("<ol id=\"story\" data-fit><li>"), std::string::npos);
  }
}

}  // namespace
