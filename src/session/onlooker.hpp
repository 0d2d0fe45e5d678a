#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "battle/state.hpp"
#include "combat/watch.hpp"
#include "session/follower.hpp"

namespace atb::session {

// What the session knows of a battle as it runs, all of it told by the battle's one watch: the
// state, the question waiting and the unit it is about, the units holding an action and the turn
// reached. The table's rules and the status line read it; neither keeps a copy of its own.
class Onlooker {
 public:
  // Once setup is done, before the first slot (x is battle::beforeFirstSlot); then after every
  // readings report, the pass going on after position x; `turnEnded` for the new turn's report
  // at a turn end.
  using Reported =
      std::function<void(const battle::BattleState& state, std::size_t x, bool turnEnded)>;

  // The watch to hand the battle; it keeps this onlooker up to date, then calls `reported` and
  // tells `follower`, when given. The onlooker and the follower must outlive the battle, and
  // watch one battle at a time.
  [[nodiscard]] combat::Watch watch(Reported reported = {}, Follower* follower = nullptr);

  // The battle's state while the battle runs; null before it and once it ended (but for
  // exhausted memory: read it only while a question waits).
  [[nodiscard]] const battle::BattleState* state() const { return state_; }
  [[nodiscard]] combat::Question question() const { return question_; }
  // The slot the waiting question is about, if any (at setup, the slot being entered).
  [[nodiscard]] std::optional<std::size_t> about() const { return about_; }
  // Who holds an action, while the battle runs.
  [[nodiscard]] const battle::Holders& holders() const { return state_->holders; }
  // The turn the battle stood at when it last told anything: as it stands while a question
  // waits, and as it ended.
  [[nodiscard]] std::int64_t turn() const { return turn_; }

  // Ready for a battle played afresh.
  void restart();

 private:
  const battle::BattleState* state_ = nullptr;
  combat::Question question_ = combat::Question::unitCount;
  std::optional<std::size_t> about_;
  std::int64_t turn_ = 1;
};

}  // namespace atb::session
