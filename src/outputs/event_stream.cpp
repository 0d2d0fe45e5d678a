#include "outputs/event_stream.hpp"

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/due_order.hpp"
#include "combat/dialogue.hpp"
#include "console/held_file.hpp"
#include "console/integer.hpp"
#include "outputs/event_file.hpp"
#include "outputs/json_lines.hpp"

namespace atb::outputs {

namespace {

using battle::BattleState;
using battle::Question;

// How many of the next units a report lists, and how many holders at most: a report of a large
// roster stays a short line.
constexpr std::size_t soonestListed = 5;
constexpr std::size_t holdersListed = 10;
// The format of the lines, said first in every run.
constexpr int formatVersion = 2;
// How many of the last words taken keep the seq of the first event made for them, for undone to
// say what it cancels: a piped battle of millions of words keeps no more.
constexpr std::size_t wordsRemembered = 4096;

std::string_view changeWord(combat::Change::Kind kind) {
  switch (kind) {
    case combat::Change::Kind::removed:
      return "removed";
    case combat::Change::Kind::added:
      return "added";
    case combat::Change::Kind::set:
      return "set";
    case combat::Change::Kind::renamed:
      return "renamed";
    case combat::Change::Kind::ended:
      return "ended";
  }
  return "unknown";
}

class EventStream final : public Follower {
 public:
  EventStream(console::HeldFile file, bool nonBlocking)
      : file_(std::move(file), nonBlocking,
              [this](std::string_view message) { diagnose(message); }) {}
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;
  ~EventStream() override = default;

  // Takes the file and writes the format line at once, so that a file that takes nothing is
  // refused before the battle. Empty, or the diagnostic.
  [[nodiscard]] std::string start() {
    if (std::string problem = file_.take(); !problem.empty()) {
      return problem;
    }
    begin("format");
    lines_.field("version", formatVersion);
    lines_.end();
    return file_.sendFirst();
  }

  void setUp(const BattleState& state) override {
    guarded([&] {
      state_ = &state;
      begin("began");
      // The last setup value, whose taking back takes the battle's beginning back too.
      lines_.field("input", input_);
      lines_.field("units", state.roster.size());
      if (rosterList(state)) {
        end();
      }
    });
  }

  void asking(const BattleState& state, Question question,
              std::optional<std::size_t> slot) override {
    guarded([&] {
      state_ = &state;
      question_ = question;
      turn_ = state.turnNumber;
      // The units entered at setup are told all at once when the battle begins: a roster of
      // thousands would otherwise be four lines a unit.
      if (battle::traitsOf(question).entersUnit) {
        return;
      }
      begin("asked", ",\"question\":\"", battle::traitsOf(question).wire,
            "\",\"turn\":", state.turnNumber);
      aboutUnit(state, question, slot);
      end();
    });
  }

  void taken(std::string_view word) override {
    // Every word the battle takes is counted, told or not; a change counted it already.
    if (changeCounted_) {
      changeCounted_ = false;
    } else {
      counted();
    }
    // A command that changed the battle is told by the change itself.
    if (word.starts_with(':') || state_ == nullptr) {
      return;
    }
    // A Yes-or-No answer is told when the flow says what it meant (answered), right after this.
    const battle::QuestionTraits traits = battle::traitsOf(question_);
    if (traits.entersUnit || traits.answer == battle::Answer::yesOrNo) {
      return;
    }
    guarded([&] {
      begin("answer", ",\"question\":\"", traits.wire, "\",\"input\":", input_);
      if (traits.answer == battle::Answer::number) {
        if (const console::ParsedNumber number = console::parseWholeNumber(word);
            number.fault == console::NumberFault::none) {
          lines_.field("value", number.value);
        }
      }
      end();
    });
  }

  void answered(const BattleState& /*state*/, Question question, std::optional<bool> yes) override {
    guarded([&] {
      begin("answer", ",\"question\":\"", battle::traitsOf(question).wire, "\",\"input\":", input_);
      if (yes) {
        lines_.boolField("yes", *yes);
      }
      end();
    });
  }

  // What the answer did to the unit asked about, before the battle goes on with it.
  void acted(const BattleState& state, std::size_t x) override {
    guarded([&] { action("taken", state, x); });
  }
  void saved(const BattleState& state, std::size_t x) override {
    guarded([&] { action("saved", state, x); });
  }
  void usedNow(const BattleState& state, std::size_t x) override {
    guarded([&] { action("usedNow", state, x); });
  }

  void turnEnded(const BattleState& state) override {
    guarded([&] {
      turn_ = state.turnNumber;
      begin("turnEnd");
      lines_.field("turn", state.turnNumber);
      lines_.boolField("battleOver", combat::isYes(state.battleOver));
      end();
    });
  }

  void reported(const BattleState& state, std::size_t x, bool /*turnEnded*/) override {
    guarded([&] {
      turn_ = state.turnNumber;
      begin("report");
      standing(state, x);
      end();
    });
  }

  void actionKept(const BattleState& state, std::size_t x) override {
    guarded([&] { action("kept", state, x); });
  }

  void holderNamed(const BattleState& state, std::size_t x) override {
    // With the newest value it was given.
    guarded([&] { action("settled", state, x, state.roster[x].unitATBVal()); });
  }

  void changed(const BattleState& state, std::size_t x, const combat::Change& change) override {
    // The command is told before it is taken: it is counted here.
    counted();
    changeCounted_ = true;
    guarded([&] {
      using Kind = combat::Change::Kind;
      begin("change");
      lines_.wordField("kind", changeWord(change.kind));
      lines_.field("input", input_);
      if (change.kind != Kind::ended) {
        lines_.field("id", change.id);
        lines_.field("slot", change.slot);
        lines_.key("name");
        lines_.string(change.name);
      }
      if (change.kind == Kind::renamed) {
        lines_.key("formerName");
        lines_.string(change.formerName);
      }
      if (change.kind == Kind::added || change.kind == Kind::set || change.kind == Kind::renamed) {
        lines_.field("countdown", change.countdown);
      }
      end();
      // Where the battle stands after it; an ended battle says so in its last line instead.
      if (change.kind != Kind::ended) {
        begin("report");
        standing(state, x);
        end();
      }
    });
  }

  void ended(const BattleState& state) override {
    turn_ = state.turnNumber;
    state_ = nullptr;
    // The field it ended with, for the last line: the state stays as it ended until the stop.
    final_ = &state;
  }

  void undone(std::string_view word) override {
    const std::size_t input = input_;
    const std::optional<std::uint64_t> cancels = firstEventFor(input);
    input_ = input > 0 ? input - 1 : 0;
    final_ = nullptr;
    guarded([&] {
      state_ = nullptr;
      begin("undone");
      lines_.key("word");
      lines_.string(word);
      lines_.field("input", input);
      if (cancels) {
        lines_.field("cancels", *cancels);
      }
      end();
    });
  }

  void restored(const BattleState& state, std::size_t x, bool resumed, std::size_t words) override {
    guarded([&] {
      state_ = &state;
      turn_ = state.turnNumber;
      input_ = words;
      changeCounted_ = false;
      final_ = nullptr;
      // The question it stands at; when it still waits from before the replay, no asked comes.
      question_ = state.question;
      begin("restored");
      lines_.wordField("cause", resumed ? "resume" : "undo");
      lines_.field("words", words);
      lines_.wordField("question", battle::traitsOf(state.question).wire);
      aboutUnit(state, state.question, state.questionAbout);
      standing(state, x);
      if (rosterList(state)) {
        end();
      }
    });
  }

  void waiting() override { file_.deliver(); }

  void stopped(combat::Ending ending, std::string_view why) override {
    file_.lastLineComes();
    guarded([&] { lastLine(ending, why, final_ != nullptr); });
    // The battle is over: a reader that still takes what is pending is given a moment. One
    // that does not take it all then is given the rest of a line it has begun and the battle's
    // end, without the field unless it has begun that line, as the field would keep it longer;
    // what lay between is dropped.
    if (!file_.deliverLast()) {
      if (final_ != nullptr && !file_.lineBegunByReader()) {
        file_.dropLine();
        lines_.unbegin();
        guarded([&] { lastLine(ending, why, false); });
      }
      file_.deliverRest();
    }
    final_ = nullptr;
  }

 private:
  // The battle's last line: how it ended, and the field it ended with when asked.
  void lastLine(combat::Ending ending, std::string_view why, bool withRoster) {
    if (ending == combat::Ending::concluded) {
      begin("concluded");
    } else {
      begin("stopped");
      lines_.key("reason");
      lines_.string(why);
    }
    lines_.field("turn", turn_);
    // A large field goes out in pieces, as the battle's beginning.
    if (withRoster && !rosterList(*final_)) {
      return;
    }
    end();
  }

  // Runs one event's making. Memory that runs out here ends the stream, not the battle.
  template <typename Make>
  void guarded(Make make) {
    if (file_.failed()) {
      return;
    }
    try {
      make();
    } catch (const std::bad_alloc&) {
      file_.giveUp("memory exhausted");
    }
  }

  // A new line of this type, with `fields` (pieces) after its type.
  template <typename... Fields>
  void begin(std::string_view type, const Fields&... fields) {
    file_.lineBegins();
    lines_.begin(type, fields...);
  }
  void end() {
    lines_.end();
    file_.lineEnded();
  }

  // The whole field as `roster`: O(n), so only where the whole field is told. A large roster's
  // line goes out in pieces, so that memory stays bounded; a reader that does not keep up loses
  // it whole. False when it was lost.
  bool rosterList(const BattleState& state) {
    lines_.raw(",\"roster\":[");
    for (std::size_t j = 0; j < state.roster.size(); ++j) {
      lines_.unitEntry(state.roster[j], j, j == 0);
      if (file_.lineGrew()) {
        return false;
      }
    }
    lines_.raw(']');
    return true;
  }

  // One more word taken: the next event made is the first of those it brings.
  void counted() {
    ++input_;
    remembered_[input_ % wordsRemembered] = {input_, lines_.seq() + 1};
  }
  // The seq of the first event made for word `input`, when this run made one.
  [[nodiscard]] std::optional<std::uint64_t> firstEventFor(std::size_t input) const {
    const Remembered& word = remembered_[input % wordsRemembered];
    if (word.input != input || input == 0 || word.firstSeq > lines_.seq()) {
      return std::nullopt;
    }
    return word.firstSeq;
  }

  // The slot a question is about, and the unit's name once it is on the field.
  void aboutUnit(const BattleState& state, Question question, std::optional<std::size_t> slot) {
    if (!slot) {
      return;
    }
    if (battle::inSetup(question) || *slot >= state.roster.size()) {
      lines_.field("slot", *slot);
      return;
    }
    lines_.unitFields(",", state.roster[*slot], *slot);
  }

  // A unit in a list, after a comma unless it is the first.
  void unitAt(const BattleState& state, std::size_t slot, bool countdown, bool first) {
    const battle::Unit& unit = state.roster[slot];
    if (countdown) {
      lines_.unitFields(first ? "{" : ",{", unit, slot, ",\"countdown\":", unit.unitATBVal(), '}');
    } else {
      lines_.unitFields(first ? "{" : ",{", unit, slot, '}');
    }
  }

  // What the unit at `slot` did with its action.
  void action(std::string_view what, const BattleState& state, std::size_t slot,
              std::optional<std::int32_t> countdown = std::nullopt) {
    begin("action", ",\"what\":\"", what, "\",\"turn\":", state.turnNumber);
    lines_.unitFields(",", state.roster[slot], slot);
    if (countdown) {
      lines_.field("countdown", *countdown);
    }
    end();
  }

  // Where the battle stands, the pass going on after position x: what a report tells.
  void standing(const BattleState& state, std::size_t x) {
    lines_.raw(",\"turn\":", state.turnNumber, ",\"actions\":", state.opportunityCount,
               ",\"units\":", state.roster.size(), ",\"soonest\":[");
    std::array<std::size_t, soonestListed> soonest{};
    // A holder is not due: it acts when a turn end names it.
    const std::size_t found =
        battle::soonestSlots(state, x, soonest, battle::HolderListing::passedOver);
    for (std::size_t i = 0; i < found; ++i) {
      unitAt(state, soonest[i], true, i == 0);
    }
    lines_.raw("],\"holders\":[");
    std::size_t holders = 0;
    if (!state.holders.empty()) {
      state.holders.slotsIn(state.roster, heldSlots_);
      holders = heldSlots_.size();
      for (std::size_t i = 0; i < holders && i < holdersListed; ++i) {
        unitAt(state, heldSlots_[i], false, i == 0);
      }
    }
    lines_.raw("],\"holderCount\":", holders);
  }

  EventFile file_;
  // The lines, made at the end of what the file has pending.
  JsonLines lines_{file_.pending()};
  // Where the holders stand, found for a report.
  std::vector<std::size_t> heldSlots_;
  // The battle as last heard, until it ends; the question last asked, which a word taken
  // answers (its answer line is told then, but a Yes or No's, told when the flow says what it
  // meant).
  const BattleState* state_ = nullptr;
  Question question_ = Question::unitCount;
  std::int64_t turn_ = 1;
  // Words the battle took, as the journal numbers them; the first event made for each of the
  // last of them.
  std::size_t input_ = 0;
  bool changeCounted_ = false;
  struct Remembered {
    std::size_t input = 0;
    std::uint64_t firstSeq = 0;
  };
  std::array<Remembered, wordsRemembered> remembered_{};
  // The battle as it ended, until the program stops.
  const BattleState* final_ = nullptr;
};

}  // namespace

std::unique_ptr<Follower> openEventStream(const std::string& path, std::string& problem) {
  console::HeldFile file(path);
  bool nonBlocking = false;
  problem = openEventFile(file, nonBlocking);
  if (!problem.empty()) {
    return nullptr;
  }
  auto events = std::make_unique<EventStream>(std::move(file), nonBlocking);
  problem = events->start();
  if (!problem.empty()) {
    return nullptr;
  }
  return events;
}

}  // namespace atb::outputs
