#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "battle/state.hpp"
#include "combat/observer.hpp"

namespace atb::table {

// What the session knows of a battle as it runs: the state, the question waiting and the unit
// it is about, the units holding an action and the turn reached. An observer told before any
// other, so that the table's rules and the session read it, and neither keeps a copy of its own.
class Onlooker final : public combat::Observer {
 public:
  // The battle's state while the battle runs; null before it and once it ended (but for
  // exhausted memory: read it only while a question waits).
  [[nodiscard]] const battle::BattleState* state() const { return state_; }
  [[nodiscard]] combat::Question question() const { return question_; }
  // The slot the waiting question is about, if any (at setup, the slot being entered), as the
  // battle keeps it: a change before it moves it with its unit. Only while a question waits.
  [[nodiscard]] std::optional<std::size_t> about() const { return state_->questionAbout; }
  // Who holds an action, while the battle runs.
  [[nodiscard]] const battle::Holders& holders() const { return state_->holders; }
  // The turn the battle stood at when it last told anything: as it stands while a question
  // waits, and as it ended.
  [[nodiscard]] std::int64_t turn() const { return turn_; }

  // Ready for a battle played afresh.
  void restart() {
    state_ = nullptr;
    question_ = combat::Question::unitCount;
    turn_ = 1;
  }

  void started(const battle::BattleState& state) override { state_ = &state; }
  void asking(const battle::BattleState& state, combat::Question question,
              std::optional<std::size_t> /*slot*/) override {
    question_ = question;
    turn_ = state.turnNumber;
  }
  void reported(const battle::BattleState& state, std::size_t /*x*/, bool /*turnEnded*/) override {
    turn_ = state.turnNumber;
  }
  void changed(const battle::BattleState& state, std::size_t /*x*/,
               const combat::Change& /*change*/) override {
    turn_ = state.turnNumber;
  }
  void ended(const battle::BattleState& state) override {
    turn_ = state.turnNumber;
    state_ = nullptr;
  }

 private:
  const battle::BattleState* state_ = nullptr;
  combat::Question question_ = combat::Question::unitCount;
  std::int64_t turn_ = 1;
};

}  // namespace atb::table
