#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "battle/question.hpp"
#include "battle/state.hpp"
#include "battle/unit_name.hpp"
#include "outputs/followers.hpp"

namespace atb::outputs {

// The page's first bytes: what tells a page this program wrote from any other file, which it
// must never replace.
inline constexpr std::string_view pageMarker =
    "<!DOCTYPE html>\n<!-- atb-tracker view: rewritten while a battle runs -->\n";

// How a page keeps itself current: a file reloads itself every second; a served page hears the
// server's stream of states and swaps its parts in place, with a live region that tells whose
// turn it is and a line that tells whether the tracker is still reachable.
enum class Refresh : std::uint8_t { reload, stream };

// The page for a second screen that players read across a room: the turn, the unit whose
// question waits, the next units to be announced with their countdowns, the units holding an
// action, what just happened and the last happenings, whether the battle concluded or stopped
// and why, and when the page was made. One source for the page file (--view) and the served
// view (--serve). Every name in it is text, never markup.
//
// It follows the battle and draws the page when the program is about to wait for input and when
// it stops, if something changed since; then it tells `show`.
class BattlePage : public Follower {
 public:
  // What happened before :undo or a resume is told again as the journal is replayed.
  [[nodiscard]] bool hearsReplay() const override { return true; }

  void setUp(const battle::BattleState& state) override;
  void asking(const battle::BattleState& state, combat::Question question,
              std::optional<std::size_t> /*slot*/) override {
    heard(state, battle::inSetup(question) ? x_ : state.passPosition);
    question_ = question;
  }
  // Any word may change what the page shows; what an answer did comes from the flow.
  void taken(std::string_view /*word*/) override { dirty_ = true; }
  void acted(const battle::BattleState& state, std::size_t x) override {
    tellOf(Happening::Did::acted, state, x);
  }
  void saved(const battle::BattleState& state, std::size_t x) override {
    tellOf(Happening::Did::saved, state, x);
  }
  void usedNow(const battle::BattleState& state, std::size_t x) override {
    tellOf(Happening::Did::usedNow, state, x);
  }
  void turnEnded(const battle::BattleState& state) override;
  void reported(const battle::BattleState& state, std::size_t x, bool /*turnEnded*/) override {
    heard(state, x);
  }
  void actionKept(const battle::BattleState& state, std::size_t x) override;
  void holderNamed(const battle::BattleState& state, std::size_t x) override;
  void changed(const battle::BattleState& state, std::size_t x,
               const combat::Change& change) override;
  void ended(const battle::BattleState& state) override;
  void undone(std::string_view word) override;
  void restored(const battle::BattleState& state, std::size_t x, bool resumed,
                std::size_t words) override;
  void waiting() override;
  void stopped(combat::Ending ending, std::string_view why) override;

  // The whole page as last drawn, with `stampPlace` where the time it is made goes: pages that
  // differ only in their time are the same page. The first is the setup's, with no unit yet.
  [[nodiscard]] std::string page(Refresh refresh) const;
  // The page with the time it is made in place of its stamp place.
  [[nodiscard]] static std::string stamped(std::string page);
  // Whether the battle stopped or concluded: the page drawn last is its last.
  [[nodiscard]] bool over() const { return stopped_; }

 protected:
  // The page was drawn anew: something changed since it was last shown, or the battle is over.
  virtual void show() = 0;
  // The program is about to wait and nothing changed: a chance to try again what failed.
  virtual void idle() {}

 private:
  // What happened, as the story keeps it: formatted only when a page is drawn, so that a piped
  // battle pays a few stores per answer, not a line of markup.
  struct Happening {
    enum class Did : std::uint8_t {
      acted,
      saved,
      usedNow,
      kept,
      settled,
      newTurn,
      left,
      joined,
      set,
      renamed,
      ended
    };
    Did did = Did::acted;
    // The size of the unit's name (its new one, for a unit renamed), whose bytes are here when
    // short, as the unit keeps them, so that telling an answer copies a few plain bytes; else
    // longNamed, the name in longNames_ at its place.
    std::uint8_t nameSize = 0;
    // The newest countdown, for a unit settled, joined or set.
    std::int32_t countdown = 0;
    std::int64_t turn = 0;
    std::array<char, battle::UnitName::inlineSize> nameBytes{};
    static constexpr std::uint8_t longNamed = 0xFF;
  };
  static constexpr std::size_t storyShown = 8;

  // The happening at `place` in the story as a line, after `to`.
  void describe(std::string& to, std::size_t place) const;
  [[nodiscard]] std::string_view nameAt(std::size_t place) const {
    const Happening& happening = story_[place];
    return happening.nameSize == Happening::longNamed
               ? std::string_view(longNames_[place])
               : std::string_view(happening.nameBytes.data(), happening.nameSize);
  }
  void setName(std::size_t place, const battle::UnitName& name) {
    if (name.isInline()) {
      // All the inline bytes may be read: a fixed copy, whatever the name's size.
      std::memcpy(story_[place].nameBytes.data(), name.inlineBytes(), battle::UnitName::inlineSize);
      story_[place].nameSize = static_cast<std::uint8_t>(name.view().size());
      return;
    }
    setName(place, name.view());
  }
  void setName(std::size_t place, std::string_view name);
  // Adds a happening to the story, in place of the oldest once it is full: its place, where
  // its name and countdown go as they were. Its other fields are read only where they are set.
  std::size_t tell(Happening::Did did, std::int64_t turn) {
    const std::size_t place = told_ % storyShown;
    ++told_;
    story_[place].did = did;
    story_[place].turn = turn;
    dirty_ = true;
    return place;
  }
  // A happening of the unit at `slot`, with its name now: its place.
  std::size_t tellOf(Happening::Did did, const battle::BattleState& state, std::size_t slot) {
    const std::size_t place = tell(did, state.turnNumber);
    setName(place, state.roster[slot].name());
    return place;
  }
  // How many happenings the story shows.
  [[nodiscard]] std::size_t storyLength() const {
    return std::min<std::uint64_t>(told_, storyShown);
  }
  // The place of the k-th newest happening, k < storyLength().
  [[nodiscard]] std::size_t placeBefore(std::size_t k) const {
    return (told_ - 1 - k) % storyShown;
  }
  void heard(const battle::BattleState& state, std::size_t x) {
    state_ = &state;
    x_ = x;
    dirty_ = true;
  }
  [[nodiscard]] static std::string setUpBoard(const battle::BattleState* state);
  [[nodiscard]] std::string board(const battle::BattleState& state,
                                  std::string_view nowLabel = "Now");

  const battle::BattleState* state_ = nullptr;
  bool setUp_ = false;
  bool dirty_ = false;
  std::size_t x_ = battle::beforeFirstSlot;
  // The question waiting, none once the battle ended. The unit it is about is the state's to
  // say: a change at the table moves it.
  std::optional<combat::Question> question_;
  // The story: the last happenings, in a ring, of the told_ told since the battle was last
  // played anew; the newest at (told_ - 1) % storyShown.
  std::array<Happening, storyShown> story_{};
  std::uint64_t told_ = 0;
  // By place in the story: the names too long to keep in it, and the names renamed units had.
  std::array<std::string, storyShown> longNames_;
  std::array<std::string, storyShown> formerNames_;
  bool stopped_ = false;
  // The page's state (setup, running, concluded, stopped) and what its header says of it (none
  // while setting up).
  std::string_view kind_ = "setup";
  std::string said_;
  // What the title says of the battle: the turn and the unit asked.
  std::string title_ = "Setting up";
  // The board and title of a battle that ended, for a stop rather than a conclusion.
  std::string ifStopped_;
  std::string titleIfStopped_;
  // The part of the page drawn from the state (from the turn on).
  std::string board_ = setUpBoard(nullptr);
};

// Where the time a page is made goes.
inline constexpr std::string_view stampPlace = "\x01written\x01";

}  // namespace atb::outputs
