#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/state.hpp"
#include "combat/ending.hpp"
#include "combat/watch.hpp"

namespace atb::session {

// Shows the battle to someone other than the person typing: a page on a second screen, an
// event stream for other programs. A follower hears what the battle's watch tells, every word
// the battle takes, and when the program is about to wait for input or stops: that is when it
// delivers what it has, so a piped battle costs a write per block of input, not per report.
//
// Each member has the meaning of the Watch member of the same name; a follower overrides those
// it needs.
class Follower {
 public:
  using Diagnose = std::function<void(std::string_view message)>;

  Follower() = default;
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;
  virtual ~Follower() = default;

  virtual void setUp(const battle::BattleState& /*state*/) {}
  virtual void asking(const battle::BattleState& /*state*/, combat::Question /*question*/,
                      std::optional<std::size_t> /*slot*/) {}
  // The battle took `word` for the question last asked: an answer, a name, a number as
  // taken, or a command that changed the battle as journaled (":remove 3").
  virtual void taken(std::string_view /*word*/) {}
  // A readings report was printed; `turnEnded` for a turn end's report of the new turn.
  virtual void reported(const battle::BattleState& /*state*/, std::size_t /*x*/,
                        bool /*turnEnded*/) {}
  virtual void actionKept(const battle::BattleState& /*state*/, std::size_t /*x*/) {}
  virtual void holderNamed(const battle::BattleState& /*state*/, std::size_t /*x*/) {}
  virtual void changed(const battle::BattleState& /*state*/, std::size_t /*x*/,
                       const combat::Change& /*change*/) {}
  // A change made again by a replay: it was heard before, and still stands. For a follower
  // that lists the changes made, which a replay must not lose.
  virtual void replayedChange(const battle::BattleState& /*state*/,
                              const combat::Change& /*change*/) {}
  // The battle's last word: its state goes away after this.
  virtual void ended(const battle::BattleState& /*state*/) {}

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
  // "memory exhausted"). Deliver everything.
  virtual void stopped(combat::Ending /*ending*/, std::string_view /*why*/) {}

  // Where a follower says what went wrong with its own file; set by the session.
  void setDiagnose(Diagnose diagnose) { diagnose_ = std::move(diagnose); }

 protected:
  void diagnose(std::string_view message) const {
    if (diagnose_) {
      diagnose_(message);
    }
  }

 private:
  Diagnose diagnose_;
};

// Every follower of a battle, told as one. While a journal is replayed they hear nothing but
// its changes (replayedChange): the battle is only catching up. Once it is back where it
// stands, when it reads on past the last replayed word (a question asked, the next word taken,
// the program about to wait), each is told `restored`, then hears as before. A replay that
// ends the battle tells only its end.
class Followers final : public Follower {
 public:
  void add(std::unique_ptr<Follower> follower) { all_.push_back(std::move(follower)); }
  [[nodiscard]] bool empty() const { return all_.empty(); }

  // A replay of `words` words begins; `resumed` when they are an earlier session's journal.
  void replaying(bool resumed, std::size_t words);
  // The replay's last word was taken (or there was none to take).
  void caughtUp() { caughtUp_ = true; }
  // The battle reads on past the replay's last word, whatever that word did: it stands where it
  // is, and followers are told so (restored) before anything else.
  void readingOn();
  // The battle stops for :undo: its end is no end to tell, and nothing is heard until the
  // next replay catches up.
  void hush() {
    replaying_ = true;
    caughtUp_ = false;
    hushed_ = true;
  }

  void setUp(const battle::BattleState& state) override;
  void asking(const battle::BattleState& state, combat::Question question,
              std::optional<std::size_t> slot) override;
  void taken(std::string_view word) override;
  void reported(const battle::BattleState& state, std::size_t x, bool turnEnded) override;
  void actionKept(const battle::BattleState& state, std::size_t x) override;
  void holderNamed(const battle::BattleState& state, std::size_t x) override;
  void changed(const battle::BattleState& state, std::size_t x,
               const combat::Change& change) override;
  void ended(const battle::BattleState& state) override;
  void undone(std::string_view word) override;
  void waiting() override;
  void stopped(combat::Ending ending, std::string_view why) override;

  void setDiagnoseAll(const Diagnose& diagnose);

 private:
  // Whether followers hear the battle now; the first time after a replay, they are told it
  // is restored.
  bool live(const battle::BattleState& state);

  std::vector<std::unique_ptr<Follower>> all_;
  bool replaying_ = false;
  bool caughtUp_ = false;
  bool resumed_ = false;
  // Stopped for :undo: the battle's end that follows is not heard.
  bool hushed_ = false;
  // The battle as last told, heard or not: a replay may end with the question it stands at
  // still waiting, and the next word taken is the first one heard.
  const battle::BattleState* last_ = nullptr;
  std::size_t words_ = 0;
};

}  // namespace atb::session
