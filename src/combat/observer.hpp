#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "battle/state.hpp"
#include "combat/ending.hpp"

namespace atb::combat {

using battle::Question;

// What a command did to the battle, for an observer that tells others of it.
struct Change {
  enum class Kind { removed, added, set, renamed, ended };
  Kind kind = Kind::set;
  // The unit's slot: where it stood before it left, where it joined, or where it stands; none
  // for an ended battle.
  std::size_t slot = 0;
  // Its setup slot (Unit::setupSlot), which tells it apart for the whole battle; none for an
  // ended battle.
  std::int32_t id = 0;
  // Its name: as it was, for a unit that left; the new one, for a unit renamed.
  std::string_view name;
  // The name a renamed unit had.
  std::string_view formerName;
  // Its countdown now, for a unit that joined, was set or was renamed.
  std::int32_t countdown = 0;
};

// Whatever follows a battle from outside the dialogue implements this one interface: what the
// session knows of the battle (the onlooker), the status line, the page, the event stream and
// the journal's recorder. Every member does nothing unless overridden. An observer changes no
// state of the battle; what decides a word is the dialogue's command hook and filter.
//
// The battle and its dialogue tell the first group as they play; the session that wraps the
// battle tells the second.
class Observer {
 public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  virtual ~Observer() = default;

  // The battle's state exists, before setup asks anything; it lives until the battle ends.
  virtual void started(const battle::BattleState& /*state*/) {}
  // The battle is about to read the answer to `question`, about the unit in `slot` when there
  // is one (at setup, the slot being entered).
  virtual void asking(const battle::BattleState& /*state*/, Question /*question*/,
                      std::optional<std::size_t> /*slot*/) {}
  // The dialogue took `word` for the question last asked: a name, an answer as kept, the sign
  // and digits of a number, or a command that changed the battle, as journaled (its unit as a
  // slot number).
  virtual void taken(std::string_view /*word*/) {}
  // Every unit is entered and the first turn's header printed; no pass has begun.
  virtual void setUp(const battle::BattleState& /*state*/) {}
  // The flow read the answer to the Yes-or-No `question` and took it, by the battle's rules, to
  // mean `yes`: Yes or No; none for a word that is neither where that changes nothing (to whether
  // the active unit acts, or uses its saved action). Told right after the word (taken), before
  // anything the answer does: a follower learns what an answer meant from this alone.
  virtual void answered(const battle::BattleState& /*state*/, Question /*question*/,
                        std::optional<bool> /*yes*/) {}
  // What an answer did to the unit at slot x, told after `answered` and before the unit changes:
  // it acts (Yes to taking its action), saves its action (No), or uses the action it saved at
  // once (Yes to using it this turn; No keeps it, actionKept).
  virtual void acted(const battle::BattleState& /*state*/, std::size_t /*x*/) {}
  virtual void saved(const battle::BattleState& /*state*/, std::size_t /*x*/) {}
  virtual void usedNow(const battle::BattleState& /*state*/, std::size_t /*x*/) {}
  // The battle-over answer was taken and the turn counted on (state.turnNumber is the new
  // turn), before any held action is settled.
  virtual void turnEnded(const battle::BattleState& /*state*/) {}
  // A readings report was printed; the pass goes on after position x. `turnEnded` for a turn
  // end's report of the new turn, its action count back at 0.
  virtual void reported(const battle::BattleState& /*state*/, std::size_t /*x*/,
                        bool /*turnEnded*/) {}
  // The unit at slot x kept its saved action for the next turn.
  virtual void actionKept(const battle::BattleState& /*state*/, std::size_t /*x*/) {}
  // A turn end named the unit at slot x as holding an action and gave it its newest value.
  virtual void holderNamed(const battle::BattleState& /*state*/, std::size_t /*x*/) {}
  // A command changed the battle (a unit left, joined, was renamed or given a countdown, or the
  // battle was ended there); the pass stands after position x (the active unit asked about, if
  // any, is the soonest).
  virtual void changed(const battle::BattleState& /*state*/, std::size_t /*x*/,
                       const Change& /*change*/) {}
  // The battle is over, however it ended (but for exhausted memory, which empties the state
  // unannounced). The state stays as it ended, its caller's (playBattle), until the program
  // stops: an observer may read it up to stopped, not after.
  virtual void ended(const battle::BattleState& /*state*/) {}

  // A change made again by a replay: it was heard before, and still stands. For an observer
  // that lists the changes made, which a replay must not lose.
  virtual void replayedChange(const battle::BattleState& /*state*/, const Change& /*change*/) {}
  // :undo took back `word`; the battle is played again without it, unheard until it is back
  // where it stands (restored).
  virtual void undone(std::string_view /*word*/) {}
  // A replay brought the battle back to where it stands, the pass at position x, with `words`
  // words replayed: the journal of an earlier session when `resumed`, else after :undo.
  virtual void restored(const battle::BattleState& /*state*/, std::size_t /*x*/, bool /*resumed*/,
                        std::size_t /*words*/) {}
  // The program is about to wait for input: deliver what is pending.
  virtual void waiting() {}
  // The program stops: concluded, or stopped for `why` ("input ended", "quit", "read error",
  // "write error: " and the system's words, "memory exhausted", "journal error", and for a
  // signal "interrupted", "hung up" or "terminated"). Deliver everything.
  virtual void stopped(Ending /*ending*/, std::string_view /*why*/) {}
};

// Several observers told as one, in the order they were added: whoever keeps what the others
// read (the onlooker) comes first.
class Observers final : public Observer {
 public:
  void add(Observer& observer) { all_.push_back(&observer); }

  void started(const battle::BattleState& state) override { tellAll(&Observer::started, state); }
  void asking(const battle::BattleState& state, Question question,
              std::optional<std::size_t> slot) override {
    tellAll(&Observer::asking, state, question, slot);
  }
  void taken(std::string_view word) override { tellAll(&Observer::taken, word); }
  void setUp(const battle::BattleState& state) override { tellAll(&Observer::setUp, state); }
  void answered(const battle::BattleState& state, Question question,
                std::optional<bool> yes) override {
    tellAll(&Observer::answered, state, question, yes);
  }
  void acted(const battle::BattleState& state, std::size_t x) override {
    tellAll(&Observer::acted, state, x);
  }
  void saved(const battle::BattleState& state, std::size_t x) override {
    tellAll(&Observer::saved, state, x);
  }
  void usedNow(const battle::BattleState& state, std::size_t x) override {
    tellAll(&Observer::usedNow, state, x);
  }
  void turnEnded(const battle::BattleState& state) override {
    tellAll(&Observer::turnEnded, state);
  }
  void reported(const battle::BattleState& state, std::size_t x, bool turnEnded) override {
    tellAll(&Observer::reported, state, x, turnEnded);
  }
  void actionKept(const battle::BattleState& state, std::size_t x) override {
    tellAll(&Observer::actionKept, state, x);
  }
  void holderNamed(const battle::BattleState& state, std::size_t x) override {
    tellAll(&Observer::holderNamed, state, x);
  }
  void changed(const battle::BattleState& state, std::size_t x, const Change& change) override {
    tellAll(&Observer::changed, state, x, change);
  }
  void ended(const battle::BattleState& state) override { tellAll(&Observer::ended, state); }
  void replayedChange(const battle::BattleState& state, const Change& change) override {
    tellAll(&Observer::replayedChange, state, change);
  }
  void undone(std::string_view word) override { tellAll(&Observer::undone, word); }
  void restored(const battle::BattleState& state, std::size_t x, bool resumed,
                std::size_t words) override {
    tellAll(&Observer::restored, state, x, resumed, words);
  }
  void waiting() override { tellAll(&Observer::waiting); }
  void stopped(Ending ending, std::string_view why) override {
    tellAll(&Observer::stopped, ending, why);
  }

 private:
  template <typename Member, typename... Arguments>
  void tellAll(Member member, const Arguments&... arguments) {
    for (Observer* observer : all_) {
      (observer->*member)(arguments...);
    }
  }

  std::vector<Observer*> all_;
};

// The observer of a battle nobody follows.
inline Observer& nobody() {
  static Observer none;
  return none;
}

}  // namespace atb::combat
