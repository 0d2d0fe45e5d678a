// What the flow tells of an answer (answered, acted, saved, usedNow, actionKept, holderNamed):
// told right after the word, about the unit it concerns, on a battle played in memory; and
// handed on by the followers through a journal's replay and :undo as the session plays them,
// to a follower that hears the replay and to one that does not.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/flow.hpp"
#include "combat/observer.hpp"
#include "in_memory.hpp"
#include "journal/replay_input.hpp"
#include "outputs/followers.hpp"

namespace atb {
namespace {

using battle::BattleState;
using combat::Question;
using Log = std::vector<std::string>;

std::string wire(Question question) { return std::string(battle::traitsOf(question).wire); }

// A follower that writes down what it is told: the words taken, what the flow says each answer
// did (with the unit's name), where a replay left the battle, :undo and the battle's end.
class Recording : public outputs::Follower {
 public:
  Recording(Log& log, bool hearsReplay) : log_(log), hearsReplay_(hearsReplay) {}
  [[nodiscard]] bool hearsReplay() const override { return hearsReplay_; }

  void taken(std::string_view word) override { log_.push_back("taken " + std::string(word)); }
  void answered(const BattleState& /*state*/, Question question, std::optional<bool> yes) override {
    log_.push_back("answered " + wire(question) + (!yes ? "" : *yes ? " yes" : " no"));
  }
  void acted(const BattleState& state, std::size_t x) override { unit("acted", state, x); }
  void saved(const BattleState& state, std::size_t x) override { unit("saved", state, x); }
  void usedNow(const BattleState& state, std::size_t x) override { unit("usedNow", state, x); }
  void actionKept(const BattleState& state, std::size_t x) override { unit("kept", state, x); }
  void holderNamed(const BattleState& state, std::size_t x) override { unit("settled", state, x); }
  void restored(const BattleState& /*state*/, std::size_t /*x*/, bool resumed,
                std::size_t words) override {
    log_.push_back((resumed ? "resumed " : "restored ") + std::to_string(words));
  }
  void undone(std::string_view word) override { log_.push_back("undone " + std::string(word)); }
  void ended(const BattleState& /*state*/) override { log_.emplace_back("ended"); }

 private:
  void unit(std::string_view what, const BattleState& state, std::size_t x) {
    ASSERT_LT(x, state.roster.size());
    log_.push_back(std::string(what) + " " + std::string(state.roster[x].nameOfUnit()));
  }

  Log& log_;
  bool hearsReplay_;
};

// The words, one a line.
std::string lines(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    text += word + '\n';
  }
  return text;
}

std::vector<std::string> wordsOf(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// A battle played on `words` with nothing else around it: what one observer is told.
Log toldInPlainBattle(const std::vector<std::string>& words) {
  Log log;
  Recording recording(log, false);
  std::istringstream in(lines(words));
  std::ostringstream out;
  std::ostringstream err;
  combat::Dialogue dialogue(in, out, err);
  dialogue.observe(recording);
  BattleState state;
  static_cast<void>(combat::playBattle(dialogue, recording, state));
  return log;
}

// The log without the words taken: what the flow told of them.
Log withoutWords(const Log& log) {
  Log events;
  for (const std::string& line : log) {
    if (!line.starts_with("taken ")) {
      events.push_back(line);
    }
  }
  return events;
}

// Kol (99) is due first and Vex (98) next; Kol saves and uses it at once, Vex acts, Kol answers
// neither word, Vex saves and keeps it, and is named at the turn end.
const std::string kolAndVex = "2 Vex 98 Kol 99 No Yes 3 Yes maybe No No";

TEST(FlowEventsTest, WhatAnAnswerDidIsToldRightAfterItAboutItsUnit) {
  struct Case {
    std::string typed;
    Log told;  // the flow's events, words left out; the battle ends (or stops) with the input
  };
  const Log turnOne = {"answered takingAction no",
                       "saved Kol",
                       "answered savedActionUsed yes",
                       "usedNow Kol",
                       "answered takingAction yes",
                       "acted Vex",
                       "answered takingAction",
                       "answered takingAction no",
                       "saved Vex",
                       "answered savedActionUsed no",
                       "kept Vex"};
  const auto then = [&turnOne](const Log& more) {
    Log all = turnOne;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const Case cases[] = {
      // The battle is over once the pass completes; only Yes says so.
      {kolAndVex + " Yes 0 5 No Yes",
       then({"answered battleOver yes", "settled Vex", "answered anotherHeld no",
             "answered takingAction yes", "acted Kol", "ended"})},
      {kolAndVex + " maybe 0 5 No",
       then({"answered battleOver no", "settled Vex", "answered anotherHeld no", "ended"})},
      // Anything but No asks for another holder.
      {kolAndVex + " No 0 5 maybe 0 6 Yes 0 7 No",
       then({"answered battleOver no", "settled Vex", "answered anotherHeld yes", "settled Vex",
             "answered anotherHeld yes", "settled Vex", "answered anotherHeld no", "ended"})},
      // A saved action neither used nor kept: the unit stays at its base, nothing is kept.
      {"2 Vex 98 Kol 99 No maybe",
       {"answered takingAction no", "saved Kol", "answered savedActionUsed", "ended"}},
      // A change while the question waits moves the unit: the event names it where it stands.
      {"2 Vex 98 Kol 99 :add Ash 50 Yes", {"answered takingAction yes", "acted Kol", "ended"}},
      {"2 Vex 98 Kol 99 :rename 1 Zed No No",
       {"answered takingAction no", "saved Zed", "answered savedActionUsed no", "kept Zed",
        "ended"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Log log = toldInPlainBattle(wordsOf(c.typed));
    EXPECT_EQ(withoutWords(log), c.told);
    // Each Yes-or-No answer is told right after its word, before anything else the flow says.
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].starts_with("answered ")) {
        ASSERT_GT(i, 0U);
        EXPECT_TRUE(log[i - 1].starts_with("taken ")) << log[i - 1] << " then " << log[i];
      }
    }
  }
}

// The journal's recorder as the session has it: told each word before the followers, it tells
// them when the replay's last word is taken, and hushes them when the battle stops for :undo.
class Recorder : public combat::Observer {
 public:
  Recorder(outputs::Followers& followers, std::size_t replayed, Log& journal)
      : followers_(followers), replayed_(replayed), journal_(journal) {}
  void taken(std::string_view word) override {
    if (++taken_ > replayed_) {
      journal_.emplace_back(word);
    } else if (taken_ == replayed_) {
      followers_.caughtUp();
    }
  }
  void ended(const BattleState& /*state*/) override {
    if (undoing) {
      followers_.hush();
    } else if (taken_ == replayed_) {
      followers_.readingOn();
    }
  }
  bool undoing = false;

 private:
  outputs::Followers& followers_;
  std::size_t replayed_;
  std::size_t taken_ = 0;
  Log& journal_;
};

// One session at the table as the journaled session plays it: the journal's words replayed
// first (`resumed` when it is an earlier session's), then `typed`; :undo stops the battle and
// plays it again without the last word. The journal is left as the battle left it.
void playSession(Log& journal, const std::string& typed, outputs::Followers& followers) {
  std::istringstream live(typed);
  std::string carried;
  bool replaying = !journal.empty();
  bool resumed = replaying;
  while (true) {
    const std::size_t replayed = journal.size();
    if (replaying) {
      followers.replaying(resumed, replayed);
    }
    resumed = false;
    Recorder recorder(followers, replayed, journal);
    combat::Observers all;
    all.add(recorder);
    all.add(followers);
    const std::string words = lines(journal);
    journal::ReplayInput input(words, std::move(carried), *live.rdbuf(),
                               [&followers, &all](bool mayWait) {
                                 followers.readingOn();
                                 if (mayWait) {
                                   all.waiting();
                                 }
                                 return true;
                               });
    std::istream in(&input);
    std::ostringstream out;
    std::ostringstream err;
    combat::Dialogue dialogue(in, out, err);
    dialogue.setStopAtRefusedCommand(false);
    dialogue.setFilter(
        [&recorder](std::string& word, const combat::Dialogue::RestOfLine& /*rest*/) {
          if (word == ":undo") {
            recorder.undoing = true;
            return combat::Dialogue::Verdict::stop;
          }
          return combat::Dialogue::Verdict::take;
        },
        {});
    dialogue.observe(all);
    BattleState state;
    const combat::Ending ending = combat::playBattle(dialogue, all, state);
    if (recorder.undoing && !journal.empty()) {
      carried = dialogue.takeUnread() + input.takeUnread();
      const std::string dropped = journal.back();
      journal.pop_back();
      all.undone(dropped);
      replaying = true;
      continue;
    }
    all.stopped(ending, "input ended");
    return;
  }
}

// The log of a plain battle cut where its first `words` words and what they did end: what was
// told of them, and what was told after.
std::pair<Log, Log> splitAfterWords(const Log& log, std::size_t words) {
  std::size_t at = 0;
  std::size_t seen = 0;
  for (; at < log.size(); ++at) {
    if (log[at].starts_with("taken ") && seen++ == words) {
      break;
    }
  }
  return {Log(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(at)),
          Log(log.begin() + static_cast<std::ptrdiff_t>(at), log.end())};
}

Log joined(Log first, const Log& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A follower that hears the replay hears what each replayed answer did again, as the battle
// is played; one that does not hears nothing of it but where it left the battle, then what the
// words after it do. Through a resume and through :undo, each is told what a plain battle on
// the words that stand tells, at the same words.
TEST(FlowEventsTest, FollowersHearWhatAnswersDidThroughReplayAndUndo) {
  const std::string setUp = "2\nVex\n98\nKol\n99\n";
  struct Case {
    std::string name;
    std::string earlier;  // an earlier session's journal, resumed
    std::string typed;
    std::string standing;  // the words that stand at the end, as a plain battle takes them
    std::size_t replayed;  // the words the last replay brought back
  };
  const std::string rest = "Yes\n3\nYes\nNo\nNo\nYes\n0\n5\nNo\nYes\n";
  const Case cases[] = {
      {"resumed after a saved action", setUp + "No\n", rest, setUp + "No\n" + rest, 6},
      {"resumed at the held slot", setUp + "No\nYes\n3\nYes\nNo\nNo\nYes\n", "0\n5\nNo\nYes\n",
       setUp + "No\n" + rest, 12},
      {"an answer taken back", "", setUp + "Yes\n:undo\nNo\n" + rest, setUp + "No\n" + rest, 5},
      {"an answer and what it kept taken back", "",
       setUp + "No\nYes\n3\nYes\nNo\nNo\n:undo\n:undo\nNo\nNo\nYes\n0\n5\nNo\nYes\n",
       setUp + "No\n" + rest, 9},
      {"resumed, then the journal's answer taken back", setUp + "Yes\n", ":undo\nNo\n" + rest,
       setUp + "No\n" + rest, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Log plain = toldInPlainBattle(wordsOf(c.standing));
    ASSERT_EQ(plain.back(), "ended");
    // Hearing the replay, or not; each alone, and both together.
    for (const std::vector<bool>& hearing :
         std::vector<std::vector<bool>>{{true}, {false}, {true, false}}) {
      Log journal;
      if (!c.earlier.empty()) {
        outputs::Followers quiet;
        playSession(journal, c.earlier, quiet);
      }
      ASSERT_EQ(journal, wordsOf(c.earlier));
      std::vector<Log> logs(hearing.size());
      outputs::Followers followers;
      for (std::size_t i = 0; i < hearing.size(); ++i) {
        followers.add(std::make_unique<Recording>(logs[i], hearing[i]));
      }
      playSession(journal, c.typed, followers);
      ASSERT_EQ(journal, wordsOf(c.standing));
      for (std::size_t i = 0; i < hearing.size(); ++i) {
        SCOPED_TRACE(hearing[i] ? "hears the replay" : "hears no replay");
        // From the last replay on: what the battle did before it, undone or not, is checked by
        // the words it leaves standing. A battle stopped for :undo has no end to hear.
        const Log& log = logs[i];
        std::size_t last = 0;
        for (std::size_t j = 0; j < log.size(); ++j) {
          if (log[j].starts_with("undone ")) {
            last = j;
            EXPECT_TRUE(j == 0 || log[j - 1] != "ended");
          }
        }
        const bool undone = log.at(last).starts_with("undone ");
        const Log since(log.begin() + static_cast<std::ptrdiff_t>(last + (undone ? 1 : 0)),
                        log.end());
        const auto [before, after] = splitAfterWords(plain, c.replayed);
        const std::string restored =
            (undone ? "restored " : "resumed ") + std::to_string(c.replayed);
        EXPECT_EQ(since, hearing[i] ? joined(joined(before, {restored}), after)
                                    : joined({restored}, after));
      }
    }
  }
}

// The plain session tells the status line alone, or the followers alone, directly, and both
// through one list: whichever it is, each hears the same. The same battles, with the events
// alone and with the status line too; with the status line alone and with the events too.
TEST(FlowEventsTest, ObserversAloneHearWhatTheyHearTogether) {
  const std::filesystem::path events =
      std::filesystem::path(::testing::TempDir()) /
      ("atb-flow-events-" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  const auto slurp = [&events] {
    std::ifstream file(events, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  const std::string battles[] = {
      kolAndVex + " Yes 0 5 No Yes",
      kolAndVex + " No 0 5 maybe 0 6 No :rename 1 Zed :set 0 3 Yes No No",
      "2 Vex 98 Kol 99 :add Ash 50 Yes No :remove 0 :end",
  };
  for (const std::string& battle : battles) {
    SCOPED_TRACE(battle);
    const std::string typed = testing::typedAtTheTable(battle);
    std::string told[2];
    std::string status[2];
    for (const bool withStatus : {false, true}) {
      std::filesystem::remove(events);
      session::SessionOptions options;
      options.events = events.string();
      options.status = withStatus;
      const testing::Transcript run = testing::runSessionInMemory(options, typed);
      told[withStatus ? 1 : 0] = slurp();
      if (withStatus) {
        session::SessionOptions alone;
        alone.status = true;
        const testing::Transcript statusAlone = testing::runSessionInMemory(alone, typed);
        EXPECT_EQ(statusAlone.out, run.out);
        status[0] = statusAlone.err;
        status[1] = run.err;
      }
    }
    std::filesystem::remove(events);
    EXPECT_NE(told[0].find("\"type\":\"action\""), std::string::npos) << told[0];
    EXPECT_EQ(told[0], told[1]);
    EXPECT_NE(status[0].find("turn 1"), std::string::npos) << status[0];
    EXPECT_EQ(status[0], status[1]);
  }
}

}  // namespace
}  // namespace atb
