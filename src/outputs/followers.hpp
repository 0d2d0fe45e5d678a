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
#include "combat/observer.hpp"

namespace atb::outputs {

// An output that shows the battle to someone other than the person typing: a page on a second
// screen, an event stream for other programs. It is an observer (combat::Observer) that
// delivers when the program is about to wait for input (waiting) or stops (stopped), and
// otherwise only to bound its memory, so a piped battle costs a write per block of input, not
// per report. It says what goes wrong with
// its own file through diagnose, and never stops the battle.
class Follower : public combat::Observer {
 public:
  using Diagnose = std::function<void(std::string_view message)>;

  // Where a follower says what went wrong with its own file; set by the session.
  void setDiagnose(Diagnose diagnose) { diagnose_ = std::move(diagnose); }

  // Whether it hears a journal's replay as the battle is played (each word, and what it did)
  // rather than only its changes: a follower that tells what happened, which a replay must not
  // lose. It is told where the battle stands (restored) all the same.
  [[nodiscard]] virtual bool hearsReplay() const { return false; }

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
// its changes (replayedChange): the battle is only catching up; a follower that hears the
// replay (hearsReplay) hears it all, as it is played. Once the replay's last word is
// taken (caughtUp), when the battle reads on past it (a question asked, the next word taken,
// the program about to wait), each is told `restored`, then hears as before. A replay that
// ends the battle tells only its end. Without a replay, this is a plain list.
class Followers final : public combat::Observer {
 public:
  void add(std::unique_ptr<Follower> follower) { all_.push_back(std::move(follower)); }
  [[nodiscard]] bool empty() const { return all_.empty(); }

  // A replay of `words` words begins; `resumed` when they are an earlier session's journal.
  void replaying(bool resumed, std::size_t words);
  // The replay's last word is being taken (told by the journal's recorder, which is told of
  // each word before the followers are): it is part of where the battle stands, not heard.
  void caughtUp() {
    caughtUp_ = true;
    lastReplayed_ = true;
  }
  // The battle reads on past the replay's last word, whatever that word did: it stands where it
  // is, and followers are told so (restored) before anything else.
  void readingOn() {
    if (replaying_ && caughtUp_ && last_ != nullptr) {
      restore(*last_);
    }
  }
  // The battle stops for :undo, or its journal was refused: its end is no end to tell, and
  // nothing is heard until the next replay catches up.
  void hush() {
    replaying_ = true;
    caughtUp_ = false;
    hushed_ = true;
  }

  void setUp(const battle::BattleState& state) override;
  void asking(const battle::BattleState& state, combat::Question question,
              std::optional<std::size_t> slot) override;
  void taken(std::string_view word) override;
  void answered(const battle::BattleState& state, combat::Question question,
                std::optional<bool> yes) override;
  void acted(const battle::BattleState& state, std::size_t x) override;
  void saved(const battle::BattleState& state, std::size_t x) override;
  void usedNow(const battle::BattleState& state, std::size_t x) override;
  void turnEnded(const battle::BattleState& state) override;
  void reported(const battle::BattleState& state, std::size_t x, bool turnEnded) override;
  void actionKept(const battle::BattleState& state, std::size_t x) override;
  void holderNamed(const battle::BattleState& state, std::size_t x) override;
  void changed(const battle::BattleState& state, std::size_t x,
               const combat::Change& change) override;
  void ended(const battle::BattleState& state) override;
  void undone(std::string_view word) override;
  void waiting() override;
  void stopped(combat::Ending ending, std::string_view why) override;

  void setDiagnoseAll(const Follower::Diagnose& diagnose);

 private:
  // Whether followers hear the battle now; the first time after a replay, they are told it
  // is restored.
  bool live(const battle::BattleState& state) {
    last_ = &state;
    return !replaying_ || (caughtUp_ && restore(state));
  }
  // The replay caught up and the battle reads on: every follower is told where it stands, and
  // hears it from now on. True.
  bool restore(const battle::BattleState& state);
  // Whether `follower` hears what the battle does now: always but in a replay, and there if it
  // hears the replay, unless the battle is stopping for :undo.
  [[nodiscard]] bool hears(const Follower& follower) const {
    return !replaying_ || (!hushed_ && follower.hearsReplay());
  }
  // Tells `member` to every follower that hears what the battle does now, with the battle as
  // last told: what the flow tells of the battle as it plays, but for a question asked and a
  // word taken, which may end a replay.
  template <typename Member, typename... Arguments>
  void tellHearing(const battle::BattleState& state, Member member, const Arguments&... arguments) {
    last_ = &state;
    for (const auto& follower : all_) {
      if (hears(*follower)) {
        (follower.get()->*member)(state, arguments...);
      }
    }
  }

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
  // The word being taken is the replay's last.
  bool lastReplayed_ = false;
};

}  // namespace atb::outputs
