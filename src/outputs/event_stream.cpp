#include "outputs/event_stream.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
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
#include "console/integer.hpp"
#include "console/output.hpp"
#include "outputs/unit_texts.hpp"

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
// A reader of a FIFO or a socket is never waited for: what it has not taken yet is kept, up to
// this much, and events made beyond it are dropped until it has taken half of that.
constexpr std::size_t keptAtMost = std::size_t{1} << 20;
// How long the tracker waits at its end for a reader that still takes what is pending.
constexpr int lastWaitMilliseconds = 2000;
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
  // Keeps only the first `size` bytes.
  void shrink(std::size_t size) { size_ = size; }
  // Takes away `count` bytes from `at` on.
  void erase(std::size_t at, std::size_t count) {
    std::memmove(data_.get() + at, data_.get() + at + count, size_ - at - count);
    size_ -= count;
  }
  // Takes away the first `count` bytes, written by now.
  void consume(std::size_t count) {
    if (count < size_) {
      std::memmove(data_.get(), data_.get() + count, size_ - count);
    }
    size_ -= std::min(count, size_);
  }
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
  EventStream(std::string path, int descriptor, bool nonBlocking)
      : path_(std::move(path)), descriptor_(descriptor), nonBlocking_(nonBlocking) {
    const std::optional<console::FileIdentity> identity = console::identityOf(descriptor_);
    regular_ = identity && identity->regular;
    if (identity) {
      identity_ = *identity;
    }
    buffer_.reserve(deliverAt + Pending::lineRoom);
  }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // A regular file is locked for the run, as a journal is, so that no other tracker writes into
  // it or takes it for its journal or its page. Empty when it is, otherwise why not.
  [[nodiscard]] std::string lock() const {
    if (!regular_) {
      return "";
    }
    const int error = console::lockExclusively(descriptor_);
    return error == 0             ? ""
           : error == EWOULDBLOCK ? "is in use by another atb-tracker; give it a file of its own"
                                  : std::string("cannot lock: ") + std::strerror(error);
  }

  // A file that holds anything but events (an old journal, notes): never written into.
  [[nodiscard]] bool holdsSomethingElse() const {
    constexpr std::string_view start = "{\"seq\":";
    std::uint64_t size = 0;
    std::array<char, start.size()> first{};
    std::size_t got = 0;
    if (!regular_ || console::sizeOf(descriptor_, size) != 0 || size == 0) {
      return false;
    }
    return console::readAt(descriptor_, 0, first.data(), first.size(), got) != 0 ||
           std::string_view(first.data(), got) != start.substr(0, got);
  }

  // Writes the format line at once, so that a file that takes nothing is refused before the
  // battle: the errno, or 0. In a file whose last line was left unfinished (by a limit on its
  // size, a full disk, a crash), it begins a line of its own.
  int start() {
    if (regular_ && unfinishedLine()) {
      buffer_ += '\n';
    }
    begin("format");
    field("version", formatVersion);
    buffer_ += "}\n";
    if (nonBlocking_) {
      // A reader that has not made room yet takes it later.
      std::size_t written = 0;
      const int error = console::writeSome(descriptor_, buffer_.data(), buffer_.size(), written, 0);
      taken(written);
      return error;
    }
    const int error = write();
    buffer_.clear();
    return error;
  }
  ~EventStream() override {
    // Normally delivered when the program stopped; this is for a run cut short.
    if (!failed_ && !buffer_.empty()) {
      std::size_t written = 0;
      static_cast<void>(
          nonBlocking_ ? console::writeSome(descriptor_, buffer_.data(), buffer_.size(), written, 0)
                       : write());
    }
    console::closeDescriptor(descriptor_);
  }

  void setUp(const BattleState& state) override {
    guarded([&] {
      state_ = &state;
      begin("began");
      // The last setup value, whose taking back takes the battle's beginning back too.
      field("input", input_);
      field("units", state.roster.size());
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
          field("value", number.value);
        }
      }
      end();
    });
  }

  void answered(const BattleState& /*state*/, Question question, std::optional<bool> yes) override {
    guarded([&] {
      begin("answer", ",\"question\":\"", battle::traitsOf(question).wire, "\",\"input\":", input_);
      if (yes) {
        boolField("yes", *yes);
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
      field("turn", state.turnNumber);
      boolField("battleOver", combat::isYes(state.battleOver));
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
      wordField("kind", changeWord(change.kind));
      field("input", input_);
      if (change.kind != Kind::ended) {
        field("id", change.id);
        field("slot", change.slot);
        key("name");
        string(change.name);
      }
      if (change.kind == Kind::renamed) {
        key("formerName");
        string(change.formerName);
      }
      if (change.kind == Kind::added || change.kind == Kind::set || change.kind == Kind::renamed) {
        field("countdown", change.countdown);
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
      key("word");
      string(word);
      field("input", input);
      if (cancels) {
        field("cancels", *cancels);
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
      wordField("cause", resumed ? "resume" : "undo");
      field("words", words);
      wordField("question", battle::traitsOf(state.question).wire);
      aboutUnit(state, state.question, state.questionAbout);
      standing(state, x);
      if (rosterList(state)) {
        end();
      }
    });
  }

  void waiting() override {
    if (nonBlocking_) {
      sendSome(0);
    } else if (!removed()) {
      deliver();
    }
  }

  void stopped(combat::Ending ending, std::string_view why) override {
    // The battle's end is never dropped for a reader that does not keep up.
    if (nonBlocking_) {
      dropping_ = false;
      tryAt_ = std::numeric_limits<std::size_t>::max();
    }
    guarded([&] { lastLine(ending, why, final_ != nullptr); });
    if (!nonBlocking_) {
      if (!removed()) {
        deliver();
      }
      final_ = nullptr;
      return;
    }
    // The battle is over: a reader that still takes what is pending is given a moment. One
    // that does not take it all then is given the rest of a line it has begun and the battle's
    // end, without the field unless it has begun that line, as the field would keep it longer;
    // what lay between is dropped.
    sendSome(lastWaitMilliseconds);
    if (failed_ || buffer_.empty()) {
      final_ = nullptr;
      return;
    }
    dropped();
    if (final_ != nullptr && !lineBegun_) {
      buffer_.shrink(lineStart_);
      --seq_;
      guarded([&] { lastLine(ending, why, false); });
    }
    const std::string_view pending(buffer_.data(), buffer_.size());
    const std::size_t kept = midLine_ ? std::min(pending.find('\n') + 1, lineStart_) : 0;
    if (lineStart_ > kept) {
      buffer_.erase(kept, lineStart_ - kept);
      lineStart_ = kept;
    }
    sendSome(lastWaitMilliseconds);
    buffer_.clear();
  }

 private:
  // The battle's last line: how it ended, and the field it ended with when asked.
  void lastLine(combat::Ending ending, std::string_view why, bool withRoster) {
    if (ending == combat::Ending::concluded) {
      begin("concluded");
    } else {
      begin("stopped");
      key("reason");
      string(why);
    }
    field("turn", turn_);
    // A large field goes out in pieces, as the battle's beginning.
    if (withRoster && !rosterList(*final_)) {
      return;
    }
    end();
  }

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

  // A new line of this type, with `fields` after its type.
  template <typename... Fields>
  void begin(std::string_view type, const Fields&... fields) {
    lineStart_ = buffer_.size();
    lineBegun_ = false;
    buffer_.add("{\"seq\":", ++seq_, ",\"type\":\"", type, '"', fields...);
  }
  void key(std::string_view name) { buffer_.add(",\"", name, "\":"); }
  // A key and its value, a number.
  template <console::PrintableInteger Integer>
  void field(std::string_view name, Integer value) {
    buffer_.add(",\"", name, "\":", value);
  }
  void boolField(std::string_view name, bool value) {
    buffer_.add(",\"", name, "\":", std::string_view(value ? "true" : "false"));
  }
  // A key and its value, a word of the format's own: plain ASCII, nothing to escape.
  void wordField(std::string_view name, std::string_view word) {
    buffer_.add(",\"", name, "\":\"", word, '"');
  }
  void end() {
    buffer_ += "}\n";
    if (buffer_.size() >= tryAt_) [[unlikely]] {
      pendingGrew();
    }
  }

  // The unit at `slot` as `"id":7,"slot":9,"name":"Kol"`, after `before`, then `after`; its
  // name made once.
  template <typename... After>
  void unitFields(std::string_view before, const battle::Unit& unit, std::size_t slot,
                  const After&... after) {
    const std::string& name = names_.of(unit, [](const battle::Unit& named, std::string& text) {
      text = ",\"name\":";
      console::appendJsonString(text, named.nameOfUnit());
    });
    buffer_.add(before, "\"id\":", unit.setupSlot(), ",\"slot\":", slot, std::string_view(name),
                after...);
  }

  // Any text, as a JSON string; most are copied as they are.
  void string(std::string_view text) {
    if (console::isPlainWord(text)) {
      buffer_.add('"', text, '"');
      return;
    }
    scratch_.clear();
    console::appendJsonString(scratch_, text);
    buffer_ += scratch_;
  }

  // One unit of a whole roster, after a comma unless it is the first. Every unit once: keeping
  // how each is told would only hold a large roster's names twice.
  void unitEntry(const battle::Unit& unit, std::size_t slot, bool first) {
    buffer_.add(std::string_view(first ? "{\"id\":" : ",{\"id\":"), unit.setupSlot(),
                ",\"slot\":", slot, ",\"name\":");
    string(unit.nameOfUnit());
    buffer_.add(",\"countdown\":", unit.unitATBVal(), '}');
  }

  // The whole field as `roster`: O(n), so only where the whole field is told. A large roster's
  // line goes out in pieces, so that memory stays bounded; a reader that does not keep up loses
  // it whole. False when it was lost.
  bool rosterList(const BattleState& state) {
    buffer_ += ",\"roster\":[";
    for (std::size_t j = 0; j < state.roster.size(); ++j) {
      unitEntry(state.roster[j], j, j == 0);
      if (buffer_.size() >= tryAt_ && pendingGrew()) {
        return false;
      }
    }
    buffer_ += ']';
    return true;
  }

  // One more word taken: the next event made is the first of those it brings.
  void counted() {
    ++input_;
    remembered_[input_ % wordsRemembered] = {input_, seq_ + 1};
  }
  // The seq of the first event made for word `input`, when this run made one.
  [[nodiscard]] std::optional<std::uint64_t> firstEventFor(std::size_t input) const {
    const Remembered& word = remembered_[input % wordsRemembered];
    if (word.input != input || input == 0 || word.firstSeq > seq_) {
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
      field("slot", *slot);
      return;
    }
    unitFields(",", state.roster[*slot], *slot);
  }

  // A unit in a list, after a comma unless it is the first.
  void unitAt(const BattleState& state, std::size_t slot, bool countdown, bool first) {
    const battle::Unit& unit = state.roster[slot];
    if (countdown) {
      unitFields(first ? "{" : ",{", unit, slot, ",\"countdown\":", unit.unitATBVal(), '}');
    } else {
      unitFields(first ? "{" : ",{", unit, slot, '}');
    }
  }

  // What the unit at `slot` did with its action.
  void action(std::string_view what, const BattleState& state, std::size_t slot,
              std::optional<std::int32_t> countdown = std::nullopt) {
    begin("action", ",\"what\":\"", what, "\",\"turn\":", state.turnNumber);
    unitFields(",", state.roster[slot], slot);
    if (countdown) {
      field("countdown", *countdown);
    }
    end();
  }

  // Where the battle stands, the pass going on after position x: what a report tells.
  void standing(const BattleState& state, std::size_t x) {
    buffer_.add(",\"turn\":", state.turnNumber, ",\"actions\":", state.opportunityCount,
                ",\"units\":", state.roster.size(), ",\"soonest\":[");
    std::array<std::size_t, soonestListed> soonest{};
    // A holder is not due: it acts when a turn end names it.
    const std::size_t found =
        battle::soonestSlots(state, x, soonest, battle::HolderListing::passedOver);
    for (std::size_t i = 0; i < found; ++i) {
      unitAt(state, soonest[i], true, i == 0);
    }
    buffer_ += "],\"holders\":[";
    std::size_t holders = 0;
    if (!state.holders.empty()) {
      state.holders.slotsIn(state.roster, heldSlots_);
      holders = heldSlots_.size();
      for (std::size_t i = 0; i < holders && i < holdersListed; ++i) {
        unitAt(state, heldSlots_[i], false, i == 0);
      }
    }
    buffer_.add("],\"holderCount\":", holders);
  }

  // A regular file raises no signal, and needs no guard against one.
  int write() {
    return regular_ ? console::writeAll(descriptor_, buffer_.data(), buffer_.size())
                    : console::writeAllToPipe(descriptor_, buffer_.data(), buffer_.size());
  }

  void cannotWrite(int error) {
    buffer_.release();
    giveUp(std::string("cannot write: ") + std::strerror(error) + "; no more events are written");
  }

  // Writes every pending byte, to a file or a device that takes them as it waits.
  void deliver() {
    if (failed_ || buffer_.empty()) {
      return;
    }
    const int error = write();
    buffer_.clear();
    if (error != 0) {
      cannotWrite(error);
    }
  }

  // Pending lines passed tryAt_ as an event was made: written or, past keptAtMost for a reader
  // that does not keep up, dropped. True when the event being made was dropped.
  bool pendingGrew() {
    if (!nonBlocking_) {
      deliver();
      return false;
    }
    if (dropping_) {
      // Each 64 KiB dropped, the reader is tried again.
      droppedSinceTry_ += buffer_.size() - lineStart_;
      buffer_.shrink(lineStart_);
      if (droppedSinceTry_ >= deliverAt) {
        droppedSinceTry_ = 0;
        sendSome(0);
      }
      return true;
    }
    sendSome(0);
    // A line the reader has part of is finished whatever it costs: it is one event.
    if (failed_ || buffer_.size() <= keptAtMost || lineBegun_) {
      return false;
    }
    dropped();
    dropping_ = true;
    tryAt_ = 0;
    buffer_.shrink(lineStart_);
    return true;
  }

  // Writes what the reader of a FIFO or a socket takes, waiting `wait` ms at most; the rest
  // stays pending.
  void sendSome(int wait) {
    if (failed_) {
      return;
    }
    std::size_t written = 0;
    if (!buffer_.empty()) {
      const int error =
          console::writeSome(descriptor_, buffer_.data(), buffer_.size(), written, wait);
      if (error != 0) {
        cannotWrite(error);
        return;
      }
    }
    taken(written);
    if (dropping_ && buffer_.size() <= keptAtMost / 2) {
      dropping_ = false;
    }
    tryAt_ = dropping_ ? 0 : buffer_.size() + deliverAt;
  }

  // The reader took the first `written` bytes pending.
  void taken(std::size_t written) {
    if (written == 0) {
      return;
    }
    if (written > lineStart_) {
      lineBegun_ = true;
    }
    midLine_ = buffer_.data()[written - 1] != '\n';
    lineStart_ -= std::min(lineStart_, written);
    buffer_.consume(written);
  }

  // Said once: events are dropped for a reader that does not keep up.
  void dropped() {
    if (!droppedSaid_) {
      droppedSaid_ = true;
      diagnose("events " + console::quoteWord(path_) +
               ": its reader does not keep up, so events are dropped (a gap in seq shows "
               "where); to keep them all, name a file and follow it with tail -f");
    }
  }

  // Whether a regular file was removed or renamed away from its path since it was opened: said
  // once, and nothing more is written, as nobody would find it there.
  bool removed() {
    if (failed_ || !regular_) {
      return failed_;
    }
    if (console::identityAt(path_) == identity_) {
      return false;
    }
    buffer_.release();
    giveUp("was removed or renamed while the battle ran; no more events are written");
    return true;
  }

  // Whether the file's last byte ends no line.
  [[nodiscard]] bool unfinishedLine() const {
    std::uint64_t size = 0;
    char last = '\n';
    std::size_t got = 0;
    return console::sizeOf(descriptor_, size) == 0 && size > 0 &&
           console::readAt(descriptor_, size - 1, &last, 1, got) == 0 && got == 1 && last != '\n';
  }

  std::string path_;
  int descriptor_;
  bool regular_ = false;
  // A FIFO or a socket, written without waiting for its reader.
  bool nonBlocking_ = false;
  console::FileIdentity identity_;
  Pending buffer_;
  // Where the event being made begins in buffer_, and whether its reader has part of it.
  std::size_t lineStart_ = 0;
  bool lineBegun_ = false;
  // The reader has part of a line, whose rest is first in buffer_.
  bool midLine_ = false;
  // The size of buffer_ at which the next event made writes or drops what is pending.
  std::size_t tryAt_ = deliverAt;
  // Events are dropped, for a reader that does not keep up; how much since it was last tried.
  bool dropping_ = false;
  std::size_t droppedSinceTry_ = 0;
  bool droppedSaid_ = false;
  // A word being escaped; where the holders stand, found for a report.
  std::string scratch_;
  std::vector<std::size_t> heldSlots_;
  std::uint64_t seq_ = 0;
  bool failed_ = false;
  // The battle as last heard, until it ends; the question last asked, which a word taken
  // answers (its answer line is told then, but a Yes or No's, told when the flow says what it
  // meant).
  const BattleState* state_ = nullptr;
  Question question_ = Question::unitCount;
  std::int64_t turn_ = 1;
  // Each unit's name as `,"name":` and a JSON string.
  UnitTexts names_;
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
  const std::string named = "events " + console::quoteWord(path) + ": ";
  int descriptor = -1;
  bool nonBlocking = false;
  if (const int error = console::openToAdd(path, descriptor, nonBlocking); error != 0) {
    // Opened without waiting, a FIFO that nothing reads says so; a battle never waits for it.
    const std::optional<console::FileIdentity> file = console::identityAt(path);
    const bool fifo = file && !file->regular && !file->directory && !file->special;
    problem = error == ENXIO && fifo ? named + "no program reads this FIFO; start its reader first"
                                     : named + "cannot open: " + std::strerror(error);
    return nullptr;
  }
  auto events = std::make_unique<EventStream>(path, descriptor, nonBlocking);
  if (const std::string locked = events->lock(); !locked.empty()) {
    problem = named + locked;
    return nullptr;
  }
  if (events->holdsSomethingElse()) {
    problem = named + "holds something else than events; give it a file of its own";
    return nullptr;
  }
  if (const int error = events->start(); error != 0) {
    problem = named + "cannot write: " + std::strerror(error);
    return nullptr;
  }
  return events;
}

}  // namespace atb::outputs
