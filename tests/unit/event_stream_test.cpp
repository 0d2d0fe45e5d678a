// The event stream read back with a real JSON parser, checked against its schema and held
// against the dialogue it follows: random battles with changes, :undo and a resume, and names
// made to break a line of JSON.
#include "outputs/event_stream.hpp"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "combat/commands.hpp"
#include "console/escape.hpp"
#include "events_check.hpp"
#include "in_memory.hpp"
#include "scripted_battle.hpp"
#include "session/session.hpp"

namespace {

using json = nlohmann::json;
using atb::testing::linesOf;

std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every line of the file parsed, split into the runs of the tracker that wrote them: each run
// begins with the format line and numbers its events from 1 with no gap. Each line is one the
// schema takes.
std::vector<std::vector<json>> runsIn(const std::filesystem::path& path) {
  EXPECT_EQ(atb::testing::eventsSchemaFaults(path.string()), "");
  const std::string text = slurp(path);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "a line was left unfinished";
  std::vector<std::vector<json>> runs;
  for (const std::string& line : linesOf(text)) {
    json event;
    try {
      event = json::parse(line);
    } catch (const json::parse_error& error) {
      ADD_FAILURE() << error.what() << " in line: " << line.substr(0, 200);
      continue;
    }
    if (event.value("type", "") == "format") {
      EXPECT_EQ(event, json::parse(R"({"seq":1,"type":"format","version":2})"));
      runs.emplace_back();
    } else {
      EXPECT_FALSE(runs.empty()) << "no format line before " << line;
      if (runs.empty()) {
        continue;
      }
      EXPECT_EQ(event.at("seq"), runs.back().size() + 1) << line;
    }
    runs.back().push_back(event);
  }
  return runs;
}

// What standard output showed, in order: each question asked, each readings report with its
// rows (name, value) by slot, and what moves the turn on: a turn's header, and the battle going
// on at a turn end (the turn is counted on there; its header comes once held actions are
// settled).
struct Shown {
  enum class Kind { question, report, header, continuing };
  Kind kind = Kind::question;
  std::string question;
  std::string name;       // for the questions that name their unit
  std::int64_t turn = 0;  // a header's
  std::vector<std::pair<std::string, std::int64_t>> rows;
};

std::vector<Shown> dialogueOf(const std::string& out) {
  static const std::regex shown(
      R"(How many units on field\? |Slot: (\d+) -------  Unit Name: |ATB Value: \n)"
      R"(|Is (\S+) taking action\? Yes or No\? |Will Saved Action be used this turn\?)"
      R"(|What is their newest ATB Value\?|Is battle over\?|Which unit was holding action\?)"
      R"(|\n(\S+) was holding their action\.|Is there another unit with a Saved Action reserved\?)"
      R"(|Turn Number: (\d+) |Battle Continuing|Current Unit ATB Readings: )"
      R"(|Unit Name: (\S+)\.  Current ATB Value: (-?\d+)\.  Unit Number: (\d+)\. )");
  std::vector<Shown> items;
  for (auto match = std::sregex_iterator(out.begin(), out.end(), shown);
       match != std::sregex_iterator(); ++match) {
    const std::string text = match->str();
    Shown item;
    if (text.starts_with("How many")) {
      item.question = "unitCount";
    } else if (match->length(1) > 0 || text.starts_with("ATB Value")) {
      continue;  // each unit entered: the events tell them all at once, as the battle begins
    } else if (match->length(2) > 0) {
      item.question = "takingAction";
      item.name = match->str(2);
    } else if (text.starts_with("Will Saved")) {
      item.question = "savedActionUsed";
    } else if (text.starts_with("What is their")) {
      item.question = "newestValue";
    } else if (text.starts_with("Is battle")) {
      item.question = "battleOver";
    } else if (text.starts_with("Which unit")) {
      item.question = "heldSlot";
    } else if (match->length(3) > 0) {
      item.question = "heldValue";
      item.name = match->str(3);
    } else if (text.starts_with("Is there another")) {
      item.question = "anotherHeld";
    } else if (match->length(4) > 0) {
      item.kind = Shown::Kind::header;
      item.turn = std::stoll(match->str(4));
    } else if (text.starts_with("Battle Continuing")) {
      item.kind = Shown::Kind::continuing;
    } else if (text.starts_with("Current Unit")) {
      item.kind = Shown::Kind::report;
    } else {
      const bool inReport = !items.empty() && items.back().kind == Shown::Kind::report;
      EXPECT_TRUE(inReport) << "a row outside a report";
      if (inReport) {
        EXPECT_EQ(std::stoull(match->str(7)), items.back().rows.size()) << "rows out of order";
        items.back().rows.emplace_back(match->str(5), std::stoll(match->str(6)));
      }
      continue;
    }
    items.push_back(item);
  }
  return items;
}

// The report or restored event `event` against the report `shown`: the same turn and size, and
// its soonest units and holders are those rows; with their values, unless the pass has gone on
// since the report (as it has when a replay brought the battle back to a question). No holder
// is among the soonest: it is not due.
void expectSameReport(const json& event, const Shown& shown, std::int64_t turn,
                      bool values = true) {
  SCOPED_TRACE(event.dump());
  EXPECT_EQ(event.at("turn"), turn);
  ASSERT_EQ(event.at("units"), shown.rows.size());
  const std::size_t holders = event.at("holderCount");
  ASSERT_LE(holders, shown.rows.size());
  EXPECT_EQ(event.at("soonest").size(), std::min<std::size_t>(5, shown.rows.size() - holders));
  std::set<std::int64_t> holding;
  for (const json& unit : event.at("holders")) {
    holding.insert(unit.at("id").get<std::int64_t>());
  }
  for (const json& unit : event.at("soonest")) {
    EXPECT_FALSE(holding.contains(unit.at("id").get<std::int64_t>())) << "a holder is soonest";
    const auto& row = shown.rows.at(unit.at("slot").get<std::size_t>());
    EXPECT_EQ(unit.at("name"), row.first);
    if (values) {
      EXPECT_EQ(unit.at("countdown"), row.second);
    }
  }
  EXPECT_GE(event.at("holderCount"), event.at("holders").size());
  for (const json& unit : event.at("holders")) {
    EXPECT_EQ(unit.at("name"), shown.rows.at(unit.at("slot").get<std::size_t>()).first);
  }
}

// Reads the dialogue as the events go: the turn it shows, and its next question or report.
class DialogueCursor {
 public:
  explicit DialogueCursor(const std::string& out) : shown_(dialogueOf(out)) {}

  // The next question or report, nothing past the end; the turn moves on over what comes
  // before it.
  const Shown* peek() {
    while (next_ < shown_.size() && (shown_[next_].kind == Shown::Kind::header ||
                                     shown_[next_].kind == Shown::Kind::continuing)) {
      if (shown_[next_].kind == Shown::Kind::header) {
        turn_ = shown_[next_].turn;
      } else if (!replayed_) {
        ++turn_;
      }
      ++next_;
    }
    return next_ < shown_.size() ? &shown_[next_] : nullptr;
  }
  void take() {
    // Once a question is shown, the output is live again.
    replayed_ = replayed_ && shown_[next_].kind != Shown::Kind::question;
    ++next_;
  }
  // A replay brought the battle to turn `turn`: what the output shows again up to its question
  // is counted in that turn already.
  void restored(std::int64_t turn) {
    turn_ = turn;
    replayed_ = true;
  }
  [[nodiscard]] std::int64_t turn() const { return turn_; }
  [[nodiscard]] bool done() { return peek() == nullptr; }

 private:
  std::vector<Shown> shown_;
  std::size_t next_ = 0;
  std::int64_t turn_ = 1;
  bool replayed_ = false;
};

// One run's events against its standard output: each question asked and each report in the
// same order as shown, in the turn shown, and nothing shown that no event tells. After a
// replay, the output shows again the report the battle stood at, which `restored` tells.
void expectEventsFollow(const std::vector<json>& events, const std::string& out) {
  DialogueCursor dialogue(out);
  std::string asked;
  for (std::size_t e = 0; e < events.size(); ++e) {
    const json& event = events[e];
    SCOPED_TRACE(event.dump().substr(0, 300));
    const std::string type = event.at("type");
    const Shown* shown = dialogue.peek();
    if (type == "change") {
      // Where the battle stands after the change is told, not shown.
      if (event.at("kind") != "ended") {
        ASSERT_LT(e + 1, events.size());
        ASSERT_EQ(events[e + 1].at("type"), "report");
        ++e;
      }
      // At the table, a question that a change leaves standing is shown again.
      const bool stands = e + 1 < events.size() && events[e + 1].at("type") != "asked";
      if (stands && shown != nullptr && shown->kind == Shown::Kind::question &&
          shown->question == asked) {
        dialogue.take();
      }
    } else if (type == "restored") {
      dialogue.restored(event.at("turn"));
      shown = dialogue.peek();
      if (shown != nullptr && shown->kind == Shown::Kind::report) {
        expectSameReport(event, *shown, dialogue.turn(), false);
        dialogue.take();
        shown = dialogue.peek();
      }
      // A question that still waits from before the replay is shown again, and asked of nobody.
      asked = event.at("question");
      const bool waits = e + 1 < events.size() && events[e + 1].at("type") != "asked";
      if (waits && shown != nullptr && shown->kind == Shown::Kind::question) {
        EXPECT_EQ(shown->question, asked);
        if (!shown->name.empty()) {
          EXPECT_EQ(event.at("name"), shown->name);
        }
        dialogue.take();
      }
    } else if (type == "asked") {
      ASSERT_NE(shown, nullptr) << "asked, and nothing shown";
      ASSERT_EQ(shown->kind, Shown::Kind::question);
      EXPECT_EQ(event.at("question"), shown->question);
      asked = shown->question;
      EXPECT_EQ(event.at("turn"), dialogue.turn());
      if (!shown->name.empty()) {
        EXPECT_EQ(event.at("name"), shown->name);
      }
      dialogue.take();
    } else if (type == "report") {
      ASSERT_NE(shown, nullptr) << "a report, and none shown";
      ASSERT_EQ(shown->kind, Shown::Kind::report);
      expectSameReport(event, *shown, dialogue.turn());
      dialogue.take();
    } else if (type == "turnEnd") {
      EXPECT_EQ(event.at("turn"), dialogue.turn());
    }
  }
  EXPECT_TRUE(dialogue.done()) << "shown, and no event tells it";
}

// The events a consumer keeps by the rule the manual gives: `undone` drops every event kept
// from the first whose input is at least its own up to it; within its run, `cancels` names the
// same first event by its seq. The undone lines themselves are not kept.
std::vector<json> keptEvents(const std::vector<std::vector<json>>& runs) {
  struct Kept {
    json event;
    std::size_t run = 0;
  };
  std::vector<Kept> kept;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (const json& event : runs[r]) {
      if (event.at("type") != "undone") {
        kept.push_back({event, r});
        continue;
      }
      const std::size_t input = event.at("input");
      const auto byInput = std::find_if(kept.begin(), kept.end(), [input](const Kept& k) {
        return k.event.value("input", std::size_t{0}) >= input;
      });
      if (event.contains("cancels")) {
        const std::uint64_t cancels = event.at("cancels");
        const auto bySeq = std::find_if(kept.begin(), kept.end(), [r, cancels](const Kept& k) {
          return k.run == r && k.event.at("seq").get<std::uint64_t>() >= cancels;
        });
        EXPECT_EQ(bySeq - kept.begin(), byInput - kept.begin())
            << "cancels and input name different events: " << event.dump();
      }
      kept.erase(byInput, kept.end());
    }
  }
  std::vector<json> events;
  events.reserve(kept.size());
  for (Kept& k : kept) {
    events.push_back(std::move(k.event));
  }
  return events;
}

// The kind of change a command line makes, as the events name it.
std::string changeKindOf(const std::string& line) {
  using atb::combat::CommandId;
  const atb::combat::CommandInfo* const command =
      atb::combat::findCommand(line.substr(0, line.find(' ')));
  if (command == nullptr) {
    return "no command";
  }
  switch (command->id) {
    case CommandId::add:
      return "added";
    case CommandId::remove:
      return "removed";
    case CommandId::set:
      return "set";
    case CommandId::rename:
      return "renamed";
    case CommandId::end:
      return "ended";
    default:
      return "no change";
  }
}

// The kept events' inputs number the battle's words as `words` (the journal's lines, or the
// words typed without one) hold them: each answer means its word, each change is its command,
// `began` is the last word of setup, and the other words of setup are told by nothing.
void expectInputsNumberTheWords(const std::vector<json>& kept,
                                const std::vector<std::string>& words, std::size_t setupWords) {
  std::map<std::size_t, json> told;
  for (const json& event : kept) {
    if (event.contains("input")) {
      const std::size_t input = event.at("input");
      EXPECT_LE(input, words.size()) << event.dump();
      EXPECT_TRUE(told.emplace(input, event).second) << "told twice: " << event.dump();
    }
  }
  for (std::size_t n = 1; n <= words.size(); ++n) {
    const std::string& word = words[n - 1];
    SCOPED_TRACE("word " + std::to_string(n) + ": " + word);
    if (n > 1 && n < setupWords) {
      EXPECT_FALSE(told.contains(n));
      continue;
    }
    ASSERT_TRUE(told.contains(n));
    const json& event = told.at(n);
    if (n == setupWords) {
      EXPECT_EQ(event.at("type"), "began");
    } else if (word.starts_with(':')) {
      EXPECT_EQ(event.at("type"), "change");
      EXPECT_EQ(event.at("kind"), changeKindOf(word));
    } else if (event.contains("value")) {
      EXPECT_EQ(event.at("value"), std::stoi(word));
    } else {
      EXPECT_EQ(event.at("type"), "answer");
      EXPECT_EQ(event.at("yes"), word == "Yes");
    }
  }
}

std::size_t countType(const std::vector<json>& events, const std::string& type) {
  return static_cast<std::size_t>(std::count_if(
      events.begin(), events.end(), [&](const json& event) { return event.at("type") == type; }));
}

class EventStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  void clear() const {
    std::filesystem::remove(events);
    std::filesystem::remove(journal);
  }

  atb::testing::Transcript run(const std::string& input, bool journaled) const {
    atb::session::SessionOptions options;
    options.events = events.string();
    if (journaled) {
      options.journal = journal.string();
    }
    return atb::testing::runSessionInMemory(options, input);
  }

  static std::filesystem::path path(const std::string& kind) {
    return std::filesystem::path(::testing::TempDir()) /
           ("atb-" + kind + "-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::filesystem::path events = path("events");
  std::filesystem::path journal = path("journal");
};

// Plain battles, and journaled ones where words are taken back and typed again and the input
// ends halfway, to be resumed by a second run: each run's events follow its dialogue, and the
// answers left once the undone ones are taken out are what the journal kept.
TEST_F(EventStreamTest, EventsFollowTheDialogue) {
  struct Case {
    std::uint64_t seed;
    bool journaled;
    std::size_t undos;  // words typed, taken back and typed again
    bool resumed;       // the input stops halfway and a second run goes on with it
  };
  for (const Case& c : {Case{1, false, 0, false}, Case{2, false, 0, false}, Case{3, true, 0, false},
                        Case{4, true, 3, false}, Case{5, true, 0, true}, Case{6, true, 4, true},
                        Case{7, true, 2, true}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    clear();
    atb::bench::BattlePlan plan;
    plan.units = 4 + static_cast<std::int32_t>(c.seed % 3);
    plan.turnEnds = 4;
    plan.seed = c.seed;
    plan.declineOneIn = 3;
    plan.changeOneIn = 3;
    std::vector<std::string> lines = linesOf(atb::bench::scriptBattle(plan));
    ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with(':');
    })) << "no change made";
    std::mt19937 random(static_cast<std::uint32_t>(c.seed));
    // Words of setup are told by `began` alone, not as answers: the words taken back come after.
    const std::size_t setupWords = 1 + 2 * static_cast<std::size_t>(plan.units);
    for (std::size_t u = 0; u < c.undos; ++u) {
      std::size_t at = 0;
      do {
        at = setupWords + random() % (lines.size() - setupWords);
      } while (lines[at] == ":undo");
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, {":undo", lines[at]});
    }
    const std::size_t split = c.resumed ? lines.size() / 2 + random() % (lines.size() / 3) : 0;
    std::vector<std::string> inputs(1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == split && i > 0) {
        inputs.emplace_back();
      }
      inputs.back() += lines[i] + "\n";
    }

    std::vector<atb::testing::Transcript> transcripts;
    std::vector<std::size_t> journaledAfter;
    for (const std::string& input : inputs) {
      transcripts.push_back(run(input, c.journaled));
      journaledAfter.push_back(c.journaled ? linesOf(slurp(journal)).size() : 0);
    }
    const std::vector<std::vector<json>> runs = runsIn(events);
    ASSERT_EQ(runs.size(), inputs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
      SCOPED_TRACE("run " + std::to_string(r + 1));
      expectEventsFollow(runs[r], transcripts[r].out);
      const bool last = r + 1 == runs.size();
      EXPECT_EQ(runs[r].back().at("type"), last ? "concluded" : "stopped");
      if (!last) {
        EXPECT_EQ(runs[r].back().at("reason"), "input ended");
      }
      if (r == 0) {
        EXPECT_EQ(runs[r].at(1).at("type"), "asked");
      } else {
        // A resume tells where the battle stands before anything else.
        EXPECT_EQ(runs[r].at(1).at("type"), "restored");
        EXPECT_EQ(runs[r].at(1).at("cause"), "resume");
        EXPECT_EQ(runs[r].at(1).at("words"), journaledAfter[r - 1]);
      }
      // Each word taken back is told, then where the battle stands again.
      for (std::size_t i = 0; i < runs[r].size(); ++i) {
        if (runs[r][i].at("type") == "undone") {
          ASSERT_LT(i + 1, runs[r].size());
          EXPECT_EQ(runs[r][i + 1].at("type"), "restored");
          EXPECT_EQ(runs[r][i + 1].at("cause"), "undo");
        }
      }
    }
    EXPECT_EQ(transcripts.back().status, 0);
    std::size_t undone = 0;
    for (const auto& told : runs) {
      undone += countType(told, "undone");
    }
    EXPECT_EQ(undone, c.undos);
    expectInputsNumberTheWords(keptEvents(runs), c.journaled ? linesOf(slurp(journal)) : lines,
                               setupWords);
  }
}

// The actions and changes a short battle tells, whole: what each answer did to which unit, in
// which turn, by the number of the word that did it. The turn's end is told as the battle-over
// answer is taken, before the held action is settled in the new turn.
TEST_F(EventStreamTest, ActionsAndChangesSayWhatHappenedToWhom) {
  // C joins, is renamed, set and leaves; A keeps its action for the next turn and is named at
  // the turn end; B uses a saved action at once, then takes its action twice; the battle is
  // ended by a command.
  const std::string input =
      "2\nA\n99\nB\n99\n:add C 50\n:rename C D\n:set D 40\n:remove D\n"
      "No\nNo\nNo\nYes\n1\nYes\nNo\n0\n70\nNo\nYes\n:end\n";
  const atb::testing::Transcript shown = run(input, false);
  EXPECT_EQ(shown.status, 0);
  const std::vector<std::vector<json>> runs = runsIn(events);
  ASSERT_EQ(runs.size(), 1U);
  std::vector<json> told;
  for (const json& event : runs[0]) {
    const std::string type = event.at("type");
    if (type == "action" || type == "change" || type == "began" || type == "turnEnd" ||
        type == "concluded") {
      json kept = event;
      kept.erase("seq");
      told.push_back(kept);
    }
  }
  const json expected = json::parse(R"([
    {"type":"began","input":5,"units":2,"roster":[{"id":0,"slot":0,"name":"A","countdown":1},{"id":1,"slot":1,"name":"B","countdown":1}]},
    {"type":"change","kind":"added","input":6,"id":2,"slot":0,"name":"C","countdown":50},
    {"type":"change","kind":"renamed","input":7,"id":2,"slot":0,"name":"D","formerName":"C","countdown":50},
    {"type":"change","kind":"set","input":8,"id":2,"slot":0,"name":"D","countdown":40},
    {"type":"change","kind":"removed","input":9,"id":2,"slot":0,"name":"D"},
    {"type":"action","what":"saved","turn":1,"id":0,"slot":0,"name":"A"},
    {"type":"action","what":"kept","turn":1,"id":0,"slot":0,"name":"A"},
    {"type":"action","what":"saved","turn":1,"id":1,"slot":1,"name":"B"},
    {"type":"action","what":"usedNow","turn":1,"id":1,"slot":1,"name":"B"},
    {"type":"action","what":"taken","turn":1,"id":1,"slot":1,"name":"B"},
    {"type":"turnEnd","turn":2,"battleOver":false},
    {"type":"action","what":"settled","turn":2,"id":0,"slot":0,"name":"A","countdown":70},
    {"type":"action","what":"taken","turn":2,"id":1,"slot":1,"name":"B"},
    {"type":"change","kind":"ended","input":21},
    {"type":"concluded","turn":2,"roster":[{"id":0,"slot":0,"name":"A","countdown":69},{"id":1,"slot":1,"name":"B","countdown":0}]}
  ])");
  EXPECT_EQ(json(told), expected) << shown.out;
}

// Names made to break a line: each line still parses, and each name reads back as typed, with
// bytes that are not UTF-8 replaced by U+FFFD.
TEST_F(EventStreamTest, EveryNameReadsBackFromValidJson) {
  struct Case {
    std::string name;
    std::string reads;
  };
  const std::string huge(std::size_t{60} * 1024, 'x');
  const std::vector<Case> cases = {
      {"<script>alert(1)</script>", "<script>alert(1)</script>"},
      {R"("quoted"\back\slash)", R"("quoted"\back\slash)"},
      {"&amp;'single'", "&amp;'single'"},
      {"bell\x07nul\x01"
       "esc\x1b"
       "del\x7f",
       "bell\x07nul\x01"
       "esc\x1b"
       "del\x7f"},
      {"bad\xff\xfe", "bad\xef\xbf\xbd\xef\xbf\xbd"},
      {"cut\xe2\x82", "cut\xef\xbf\xbd"},
      {"next\xc2\x85line\xc2\x9f", "next\xc2\x85line\xc2\x9f"},  // C1 controls, as UTF-8
      {"\xe2\x80\xae"
       "reversed",
       "\xe2\x80\xae"
       "reversed"},
      {huge + "\xff", huge + "\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    clear();
    // One unit, due at once: it takes its action, and the battle ends at the turn end.
    const atb::testing::Transcript shown = run("1\n" + c.name + "\n99\nYes\nYes\n", false);
    EXPECT_EQ(shown.status, 0);
    const std::vector<std::vector<json>> runs = runsIn(events);
    ASSERT_EQ(runs.size(), 1U);
    std::vector<json> named;
    for (const json& event : runs[0]) {
      if (event.contains("name")) {
        named.push_back(event.at("name"));
      }
      for (const char* list : {"roster", "soonest"}) {
        for (const json& unit : event.value(list, json::array())) {
          named.push_back(unit.at("name"));
        }
      }
    }
    // Began, asked, the action taken, its report, the turn end's and the field as it concluded.
    ASSERT_EQ(named.size(), 6U);
    for (const json& name : named) {
      EXPECT_EQ(name, c.reads);
    }
  }
}

// A roster whose began line is far longer than what is held back before it is written: the
// line goes out in pieces and still reads back whole, every unit in its slot.
TEST_F(EventStreamTest, ALargeRosterBeginsInOneLine) {
  constexpr int units = 4000;
  std::string input = std::to_string(units) + "\n";
  for (int i = 0; i < units; ++i) {
    input += "Unit" + std::to_string(i) + std::string(20, i % 2 == 0 ? 'x' : '\xff') + " " +
             std::to_string(i % 90) + "\n";
  }
  EXPECT_EQ(run(input, false).status, 1);
  const std::vector<std::vector<json>> runs = runsIn(events);
  ASSERT_EQ(runs.size(), 1U);
  ASSERT_EQ(runs[0].size(),
            6U);  // format, the unit count asked and answered, began, asked, stopped
  const json& began = runs[0][3];
  ASSERT_EQ(began.at("type"), "began");
  EXPECT_EQ(began.at("units"), units);
  ASSERT_EQ(began.at("roster").size(), static_cast<std::size_t>(units));
  std::string replaced;
  for (int i = 0; i < 20; ++i) {
    replaced += "\xef\xbf\xbd";
  }
  for (std::size_t slot = 0; slot < began.at("roster").size(); ++slot) {
    const json& unit = began.at("roster")[slot];
    // The roster is not ordered until the first report: slots are as typed, and so are ids.
    EXPECT_EQ(unit.at("slot"), slot);
    EXPECT_EQ(unit.at("id"), slot);
    EXPECT_EQ(unit.at("name"),
              "Unit" + std::to_string(slot) + (slot % 2 == 0 ? std::string(20, 'x') : replaced));
    EXPECT_EQ(unit.at("countdown"), 100 - static_cast<int>(slot % 90));
  }
  // The field where it stopped, whole too, as long as the line, in pieces of its own.
  const json& stopped = runs[0].back();
  ASSERT_EQ(stopped.at("type"), "stopped");
  ASSERT_EQ(stopped.at("roster").size(), static_cast<std::size_t>(units));
  std::set<std::int64_t> ids;
  for (std::size_t slot = 0; slot < stopped.at("roster").size(); ++slot) {
    const json& unit = stopped.at("roster")[slot];
    EXPECT_EQ(unit.at("slot"), slot);
    ids.insert(unit.at("id").get<std::int64_t>());
    EXPECT_EQ(unit.at("name"), began.at("roster")[unit.at("id").get<std::size_t>()].at("name"));
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(units));
}

// The events follow the battle without changing it: the dialogue is the same byte for byte.
TEST_F(EventStreamTest, TheDialogueIsTheSameWithEvents) {
  atb::bench::BattlePlan plan;
  plan.seed = 9;
  plan.changeOneIn = 5;
  const std::string input = atb::bench::scriptBattle(plan);
  const atb::testing::Transcript plain = atb::testing::runInMemory(input);
  const atb::testing::Transcript followed = run(input, false);
  EXPECT_EQ(followed.out, plain.out);
  EXPECT_EQ(followed.err, plain.err);
  EXPECT_EQ(followed.status, plain.status);
}

// Where a replay leaves the battle is told once, as it stands once the battle reads on past the
// replay's last word, and nothing of the replay is told again. Each row: the words of each run
// of a journaled battle, and the types of the last run's events after its last undone (or
// after its format line when nothing was undone).
TEST_F(EventStreamTest, AReplayIsToldOnlyWhereItLeavesTheBattle) {
  const std::string setUp = "3\nX\n98\nY\n99\nZ\n90\n";
  const struct {
    std::vector<std::string> runs;
    std::vector<std::string> types;
    std::string question = "takingAction";
  } cases[] = {
      // undone back to the first question of combat: setup is not begun again
      {{setUp + "Yes\n:undo\n"}, {"restored", "asked", "stopped"}},
      {{setUp + ":set Z 7\n:undo\n"}, {"restored", "asked", "stopped"}},
      // resumed where a change left the question waiting: restored before the answer
      {{setUp + ":set Z 7\n", "Yes\n"},
       {"restored", "answer", "action", "report", "asked", "stopped"}},
      // resumed at a question asked afresh
      {{setUp + "Yes\n", "No\n"},
       {"restored", "asked", "answer", "action", "asked", "stopped"},
       "takingAction"},
      // a battle that concluded tells only where it ended, and its end, again
      {{setUp + ":end\n", ""}, {"restored", "concluded"}, ""},
  };
  for (const auto& c : cases) {
    clear();
    for (const std::string& words : c.runs) {
      static_cast<void>(run(words, true));
    }
    const std::vector<std::vector<json>> runs = runsIn(events);
    ASSERT_EQ(runs.size(), c.runs.size());
    const std::vector<json>& last = runs.back();
    std::size_t from = 1;
    for (std::size_t i = 0; i < last.size(); ++i) {
      if (last[i].at("type") == "undone") {
        from = i + 1;
      }
    }
    std::vector<std::string> types;
    for (std::size_t i = from; i < last.size(); ++i) {
      types.push_back(last[i].at("type"));
    }
    EXPECT_EQ(types, c.types) << c.runs.front();
    if (!c.question.empty() && from < last.size()) {
      EXPECT_EQ(last[from].at("question"), c.question) << c.runs.front();
      EXPECT_EQ(last[from].at("name"), "Y") << c.runs.front();
    }
  }
}

// What an undone cancels: `input` is the number of the word taken back; `cancels`, the seq of
// the first event this run made for it, is there only when this run made one. Either way the
// consumer's rule leaves the events of the words the journal still holds. Each row: the words
// of each run of a journaled battle, and the type of the event `cancels` names in the last
// undone, or nothing when it must be absent.
TEST_F(EventStreamTest, AnUndoneSaysWhatItCancels) {
  const std::string setUp = "3\nX\n98\nY\n99\nZ\n90\n";
  const struct {
    std::vector<std::string> runs;
    std::size_t input;
    std::string cancels;
  } cases[] = {
      {{setUp + "Yes\n:undo\n"}, 8, "answer"},
      {{setUp + ":set Z 7\n:undo\n"}, 8, "change"},
      // the last value of setup began the battle: its beginning is cancelled with it
      {{setUp + ":undo\n"}, 7, "began"},
      // a name made no event
      {{"3\nX\n:undo\n"}, 2, ""},
      // taken back, typed again and taken back again: the second time's
      {{setUp + "Yes\n:undo\nYes\n:undo\n"}, 8, "answer"},
      {{setUp + "Yes\nNo\n:undo\n:undo\n"}, 8, "answer"},
      // taken before this run: the rule by input finds it in the runs before
      {{setUp + "Yes\n", ":undo\n"}, 8, ""},
      {{setUp, ":undo\n"}, 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runs.back());
    clear();
    for (const std::string& words : c.runs) {
      static_cast<void>(run(words, true));
    }
    const std::vector<std::vector<json>> runs = runsIn(events);
    ASSERT_EQ(runs.size(), c.runs.size());
    const std::vector<json>& last = runs.back();
    const auto undone = std::find_if(
        last.rbegin(), last.rend(), [](const json& event) { return event.at("type") == "undone"; });
    ASSERT_NE(undone, last.rend());
    EXPECT_EQ(undone->at("input"), c.input);
    if (c.cancels.empty()) {
      EXPECT_FALSE(undone->contains("cancels")) << undone->dump();
    } else {
      ASSERT_TRUE(undone->contains("cancels")) << undone->dump();
      const std::size_t seq = undone->at("cancels");
      ASSERT_LT(seq, undone->at("seq").get<std::size_t>());
      const json& cancelled = last.at(seq - 1);
      EXPECT_EQ(cancelled.at("type"), c.cancels);
      EXPECT_EQ(cancelled.at("input"), c.input);
    }
    expectInputsNumberTheWords(keptEvents(runs), linesOf(slurp(journal)), 7);
  }
}

// The turn's end is told as the battle-over answer is taken, with what that answer means, even
// when the battle stops at the held action's question that follows.
TEST_F(EventStreamTest, TheTurnEndIsToldAsTheTurnChanges) {
  const struct {
    std::string words;
    std::vector<std::string> types;
    bool over;
  } cases[] = {
      // A keeps its action, the turn ends, and the input ends at the held slot's question
      {"1\nA\n99\nNo\nNo\nNo\n", {"answer", "turnEnd", "asked", "stopped"}, false},
      {"1\nA\n99\nNo\nNo\nYes\n", {"answer", "turnEnd", "asked", "stopped"}, true},
      // the battle is over once the pass completes: no held action, its new turn's report
      {"1\nA\n99\nYes\nYes\n", {"answer", "turnEnd", "report", "concluded"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    clear();
    static_cast<void>(run(c.words, false));
    const std::vector<std::vector<json>> runs = runsIn(events);
    ASSERT_EQ(runs.size(), 1U);
    const std::vector<json>& told = runs[0];
    const auto over = std::find_if(told.begin(), told.end(), [](const json& event) {
      return event.at("type") == "answer" && event.at("question") == "battleOver";
    });
    ASSERT_NE(over, told.end());
    std::vector<std::string> types;
    for (auto event = over; event != told.end(); ++event) {
      types.push_back(event->at("type"));
      if (event->contains("turn")) {
        EXPECT_EQ(event->at("turn"), 2) << event->dump();
      }
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(over->at("yes"), c.over);
    EXPECT_EQ((over + 1)->at("battleOver"), c.over);
  }
}

// The schema is strict: a line of the first format, or with a field too many, too few or of
// the wrong kind, is refused, named by its line. Each row is one line of one file.
TEST_F(EventStreamTest, TheSchemaRefusesWhatTheFormatDoesNotSay) {
  if (!atb::testing::eventsCheckable) {
    GTEST_SKIP() << "the validator runs in the Linux build";
  }
  const char* const lines[] = {
      R"({"seq":1,"type":"format","version":1})",
      R"({"seq":2,"type":"format","version":2})",
      R"({"seq":2,"type":"answer","question":"takingAction","word":"Yes"})",
      R"({"seq":2,"type":"answer","question":"heldSlot","input":9,"yes":true})",
      R"({"seq":2,"type":"answer","question":"battleOver","input":9})",
      R"({"seq":2,"type":"began","input":5,"units":[{"slot":0,"name":"A","countdown":1}]})",
      R"({"seq":2,"type":"began","input":5,"units":1,"roster":[{"slot":0,"name":"A","countdown":1}]})",
      R"({"seq":2,"type":"asked","question":"takingAction","turn":1,"slot":0,"name":"A"})",
      R"({"seq":2,"type":"action","what":"taken","id":0,"slot":0,"name":"A"})",
      R"({"seq":2,"type":"action","what":"kept","turn":1,"id":0,"slot":0,"name":"A","countdown":777})",
      R"({"seq":2,"type":"turnEnd","turn":2,"battleOver":"No"})",
      R"({"seq":2,"type":"change","kind":"removed","input":9,"id":0,"slot":0,"name":"A","countdown":1})",
      R"({"seq":2,"type":"change","kind":"fled","input":9,"id":0,"slot":0,"name":"A"})",
      R"({"seq":2,"type":"undone","word":"Yes"})",
      R"({"seq":2,"type":"report","turn":1,"actions":0,"units":6,"soonest":[],"holders":[]})",
      R"({"seq":2,"type":"restored","cause":"redo","words":3,"question":"heldSlot","turn":1,"actions":0,"units":0,"soonest":[],"holders":[],"holderCount":0,"roster":[]})",
      R"({"seq":2,"type":"stopped","reason":"bored","turn":1})",
      R"({"seq":2,"type":"concluded","turn":1,"units":2})",
      R"({"seq":2,"type":"battle","turn":1})",
  };
  {
    std::ofstream file(events, std::ios::binary | std::ios::trunc);
    for (const char* line : lines) {
      file << line << "\n";
    }
  }
  // One run of the validator for them all, which names each line it refuses.
  const std::string faults = atb::testing::eventsSchemaFaults(events.string());
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_NE(faults.find(events.string() + ":" + std::to_string(i + 1) + ": "), std::string::npos)
        << lines[i] << "\n"
        << faults;
  }
}

// The file cannot be opened: refused before the battle, naming it, nothing read or written.
TEST_F(EventStreamTest, AFileThatCannotBeOpenedIsRefused) {
  atb::session::SessionOptions options;
  options.events = (events / "missing" / "events").string();
  const atb::testing::Transcript shown = atb::testing::runSessionInMemory(options, "1\nA\n99\n");
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(shown.err, "atb-tracker: events " + atb::console::quoteWord(*options.events) +
                           ": cannot open: " + std::strerror(ENOENT) + "\n");
}

}  // namespace
