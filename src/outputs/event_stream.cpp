#include "outputs/event_stream.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/due_order.hpp"
#include "combat/dialogue.hpp"
#include "combat/message.hpp"
#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "console/output.hpp"

namespace atb::outputs {

namespace {

using battle::BattleState;
using battle::Question;

// How many of the next units a report lists, and how many holders at most: a report of a large
// roster stays a short line.
constexpr std::size_t soonestListed = 5;
constexpr std::size_t holdersListed = 10;
// Pending lines are written once they pass this, whether or not the program waits yet.
constexpr std::size_t deliverAt = std::size_t{64} << 10;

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

// Lines waiting to be written, made piece by piece. Every write is checked against the room
// left, which grows to take it: one check for the pieces of one call.
class Pending {
 public:
  // Grown by at least this much, so that a line's pieces seldom grow it twice.
  static constexpr std::size_t lineRoom = 1024;

  // Room for `most` bytes more, made ahead.
  void reserve(std::size_t most) {
    if (capacity_ - size_ < most) {
      grow(most);
    }
  }
  Pending& operator+=(char c) {
    add(c);
    return *this;
  }
  Pending& operator+=(std::string_view text) {
    add(text);
    return *this;
  }
  // The pieces back to back (as a message takes them: literals, text, bytes, integers), after
  // one check that they fit.
  template <typename... Pieces>
  void add(const Pieces&... pieces) {
    const std::size_t most = (combat::message::roomFor(pieces) + ...);
    if (capacity_ - size_ < most) [[unlikely]] {
      grow(most + lineRoom);
    }
    char* at = data_.get() + size_;
    ((at = combat::message::put(at, pieces)), ...);
    size_ = static_cast<std::size_t>(at - data_.get());
  }

  [[nodiscard]] const char* data() const { return data_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void release() {
    data_.reset();
    size_ = 0;
    capacity_ = 0;
  }

 private:
  // Out of line: the pieces' checks stay a compare each.
  [[gnu::noinline]] void grow(std::size_t most) {
    const std::size_t capacity = std::max(capacity_ * 2, size_ + most);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) {
      std::memcpy(data.get(), data_.get(), size_);
    }
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class EventStream final : public Follower {
 public:
  EventStream(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {
    const std::optional<console::FileIdentity> identity = console::identityOf(descriptor_);
    regular_ = identity && identity->regular;
    buffer_.reserve(deliverAt + Pending::lineRoom);
    begin("format");
    field("version", 1);
    end();
  }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Writes the format line at once, so that a file that takes nothing is refused before the
  // battle: the errno, or 0.
  int start() {
    const int error = write();
    buffer_.clear();
    return error;
  }
  ~EventStream() override {
    // Normally delivered when the program stopped; this is for a run cut short.
    if (!failed_ && !buffer_.empty()) {
      static_cast<void>(write());
    }
    console::closeDescriptor(descriptor_);
  }

  void setUp(const BattleState& state) override {
    guarded([&] {
      state_ = &state;
      begin("began");
      key("units");
      buffer_ += '[';
      for (std::size_t j = 0; j < state.roster.size(); ++j) {
        const battle::Unit& unit = state.roster[j];
        buffer_.add(std::string_view(j == 0 ? "{\"slot\":" : ",{\"slot\":"), j, ",\"name\":");
        // Every unit once: caching would only hold a large roster's names twice.
        string(unit.nameOfUnit());
        buffer_.add(",\"countdown\":", unit.unitATBVal(), '}');
        // A large roster's line goes out in pieces, so that memory stays bounded.
        if (buffer_.size() >= deliverAt) {
          deliver();
        }
      }
      buffer_ += ']';
      end();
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
      begin("asked");
      wordField("question", battle::traitsOf(question).wire);
      field("turn", state.turnNumber);
      aboutUnit(state, question, slot);
      end();
    });
  }

  void taken(std::string_view word) override {
    // A command that changed the battle is told by the change itself.
    if (word.starts_with(':') || state_ == nullptr || battle::traitsOf(question_).entersUnit) {
      return;
    }
    guarded([&] {
      begin("answer");
      wordField("question", battle::traitsOf(question_).wire);
      key("word");
      string(word);
      end();
      // What the answer does to the unit asked about, before the battle goes on with it.
      const std::optional<std::size_t> slot = state_->questionAbout;
      if (!slot || *slot >= state_->roster.size()) {
        return;
      }
      if (question_ == Question::takingAction && combat::isYes(word)) {
        action("taken", *slot);
      } else if (question_ == Question::takingAction && combat::isNo(word)) {
        action("saved", *slot);
      } else if (question_ == Question::savedActionUsed && combat::isYes(word)) {
        action("usedNow", *slot);
      }
    });
  }

  void reported(const BattleState& state, std::size_t x, bool turnEnded) override {
    guarded([&] {
      turn_ = state.turnNumber;
      if (turnEnded) {
        begin("turnEnd");
        field("turn", state.turnNumber);
        key("battleOver");
        string(state.battleOver);
        end();
      }
      begin("report");
      standing(state, x);
      end();
    });
  }

  void actionKept(const BattleState& state, std::size_t x) override {
    guarded([&] { action("kept", x, &state); });
  }

  void holderNamed(const BattleState& state, std::size_t x) override {
    // With the newest value it was given.
    guarded([&] { action("settled", x, &state, state.roster[x].unitATBVal()); });
  }

  void changed(const BattleState& state, std::size_t /*x*/, const combat::Change& change) override {
    guarded([&] {
      using Kind = combat::Change::Kind;
      begin("change");
      wordField("kind", changeWord(change.kind));
      if (change.kind != Kind::ended) {
        field("slot", change.slot);
        key("name");
        string(change.name);
      }
      if (change.kind == Kind::renamed) {
        key("formerName");
        string(change.formerName);
        if (change.slot < state.roster.size()) {
          forget(state.roster[change.slot]);
        }
      }
      if (change.kind == Kind::added || change.kind == Kind::set || change.kind == Kind::renamed) {
        field("countdown", change.countdown);
      }
      end();
    });
  }

  void ended(const BattleState& state) override {
    turn_ = state.turnNumber;
    state_ = nullptr;
  }

  void undone(std::string_view word) override {
    guarded([&] {
      state_ = nullptr;
      begin("undone");
      key("word");
      string(word);
      end();
    });
  }

  void restored(const BattleState& state, std::size_t x, bool resumed, std::size_t words) override {
    guarded([&] {
      // A replay may have renamed units otherwise than the names kept here.
      names_.clear();
      state_ = &state;
      turn_ = state.turnNumber;
      // The question it stands at; when it still waits from before the replay, no asked comes.
      question_ = state.question;
      begin("restored");
      wordField("cause", resumed ? "resume" : "undo");
      field("words", words);
      wordField("question", battle::traitsOf(state.question).wire);
      aboutUnit(state, state.question, state.questionAbout);
      standing(state, x);
      end();
    });
  }

  void waiting() override { deliver(); }

  void stopped(combat::Ending ending, std::string_view why) override {
    guarded([&] {
      if (ending == combat::Ending::concluded) {
        begin("concluded");
      } else {
        begin("stopped");
        key("reason");
        string(why);
      }
      field("turn", turn_);
      end();
    });
    deliver();
  }

 private:
  // Runs one event's making. Memory that runs out here ends the stream, not the battle.
  template <typename Make>
  void guarded(Make make) {
    if (failed_) {
      return;
    }
    try {
      make();
    } catch (const std::bad_alloc&) {
      buffer_.release();
      giveUp("memory exhausted; no more events are written");
    }
  }

  void giveUp(const std::string& why) {
    failed_ = true;
    diagnose("events " + console::quoteWord(path_) + ": " + why);
  }

  void begin(std::string_view type) { buffer_.add("{\"seq\":", ++seq_, ",\"type\":\"", type, '"'); }
  void key(std::string_view name) { buffer_.add(",\"", name, "\":"); }
  // A key and its value, a number.
  template <console::PrintableInteger Integer>
  void field(std::string_view name, Integer value) {
    buffer_.add(",\"", name, "\":", value);
  }
  // A key and its value, a word of the format's own: plain ASCII, nothing to escape.
  void wordField(std::string_view name, std::string_view word) {
    buffer_.add(",\"", name, "\":\"", word, '"');
  }
  void end() {
    buffer_ += "}\n";
    if (buffer_.size() >= deliverAt) {
      deliver();
    }
  }

  // The unit's name as a JSON string, made once per name.
  const std::string& nameOf(const battle::Unit& unit) {
    const auto s = static_cast<std::size_t>(unit.setupSlot());
    if (s >= names_.size()) {
      names_.resize(s + 1);
    }
    if (names_[s].empty()) {
      console::appendJsonString(names_[s], unit.nameOfUnit());
    }
    return names_[s];
  }
  void name(const battle::Unit& unit) { buffer_ += nameOf(unit); }
  // Any text, as a JSON string.
  void string(std::string_view text) {
    scratch_.clear();
    console::appendJsonString(scratch_, text);
    buffer_ += scratch_;
  }

  void forget(const battle::Unit& unit) {
    const auto s = static_cast<std::size_t>(unit.setupSlot());
    if (s < names_.size()) {
      names_[s].clear();
    }
  }

  // The slot a question is about, and the unit's name once it is on the field.
  void aboutUnit(const BattleState& state, Question question, std::optional<std::size_t> slot) {
    if (!slot) {
      return;
    }
    field("slot", *slot);
    if (!battle::inSetup(question) && *slot < state.roster.size()) {
      key("name");
      name(state.roster[*slot]);
    }
  }

  // A unit in a list, after a comma unless it is the first.
  void unitAt(const BattleState& state, std::size_t slot, bool countdown, bool first) {
    buffer_.add(std::string_view(first ? "{\"slot\":" : ",{\"slot\":"), slot, ",\"name\":");
    name(state.roster[slot]);
    if (countdown) {
      buffer_.add(",\"countdown\":", state.roster[slot].unitATBVal(), '}');
    } else {
      buffer_ += '}';
    }
  }

  // What the unit at `slot` did with its action.
  void action(std::string_view what, std::size_t slot, const BattleState* state = nullptr,
              std::optional<std::int32_t> countdown = std::nullopt) {
    const BattleState& now = state != nullptr ? *state : *state_;
    begin("action");
    wordField("what", what);
    field("slot", slot);
    key("name");
    name(now.roster[slot]);
    if (countdown) {
      field("countdown", *countdown);
    }
    end();
  }

  // Where the battle stands, the pass going on after position x: what a report tells.
  void standing(const BattleState& state, std::size_t x) {
    field("turn", state.turnNumber);
    field("actions", state.opportunityCount);
    field("units", state.roster.size());
    key("soonest");
    std::array<std::size_t, soonestListed> soonest{};
    const std::size_t found = battle::soonestSlots(state, x, soonest);
    buffer_ += '[';
    for (std::size_t i = 0; i < found; ++i) {
      unitAt(state, soonest[i], true, i == 0);
    }
    buffer_.add("],\"holders\":[");
    std::size_t holders = 0;
    if (!state.holders.empty()) {
      const std::vector<std::size_t> slots = state.holders.slotsIn(state.roster);
      holders = slots.size();
      for (std::size_t i = 0; i < holders && i < holdersListed; ++i) {
        unitAt(state, slots[i], false, i == 0);
      }
    }
    buffer_ += ']';
    field("holderCount", holders);
  }

  // A regular file raises no signal, and needs no guard against one.
  int write() {
    return regular_ ? console::writeAll(descriptor_, buffer_.data(), buffer_.size())
                    : console::writeAllToPipe(descriptor_, buffer_.data(), buffer_.size());
  }

  void deliver() {
    if (failed_ || buffer_.empty()) {
      return;
    }
    const int error = write();
    buffer_.clear();
    if (error != 0) {
      buffer_.release();
      giveUp(std::string("cannot write: ") + std::strerror(error) + "; no more events are written");
    }
  }

  std::string path_;
  int descriptor_;
  bool regular_ = false;
  Pending buffer_;
  // A word being escaped.
  std::string scratch_;
  std::uint64_t seq_ = 0;
  bool failed_ = false;
  // The battle as last heard, until it ends; the question last asked.
  const BattleState* state_ = nullptr;
  Question question_ = Question::unitCount;
  std::int64_t turn_ = 1;
  // Each unit's name as a JSON string, by the slot it was given at setup (or joining).
  std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<Follower> openEventStream(const std::string& path, std::string& problem) {
  int descriptor = -1;
  if (const int error = console::openToAdd(path, descriptor); error != 0) {
    problem = "events " + console::quoteWord(path) + ": cannot open: " + std::strerror(error);
    return nullptr;
  }
  auto events = std::make_unique<EventStream>(path, descriptor);
  if (const int error = events->start(); error != 0) {
    problem = "events " + console::quoteWord(path) + ": cannot write: " + std::strerror(error);
    return nullptr;
  }
  return events;
}

}  // namespace atb::outputs
