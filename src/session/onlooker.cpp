#include "session/onlooker.hpp"

#include <utility>

namespace atb::session {

void Onlooker::restart() { *this = Onlooker(); }

combat::Watch Onlooker::watch(Reported reported) {
  combat::Watch watch;
  watch.started = [this](const battle::BattleState& state) { state_ = &state; };
  watch.asking = [this](const battle::BattleState& state, combat::Question question,
                        std::optional<std::size_t> slot) {
    question_ = question;
    about_ = slot;
    turn_ = state.turnNumber;
  };
  watch.setUp = [reported](const battle::BattleState& state) {
    combat::tell(reported, state, battle::beforeFirstSlot, false);
  };
  watch.reported = [this, reported](const battle::BattleState& state, std::size_t x) {
    turn_ = state.turnNumber;
    combat::tell(reported, state, x, false);
  };
  watch.changed = [this, reported](const battle::BattleState& state, std::size_t x) {
    turn_ = state.turnNumber;
    combat::tell(reported, state, x, false);
  };
  watch.turnEnded = [this, reported = std::move(reported)](const battle::BattleState& state,
                                                           std::size_t x) {
    turn_ = state.turnNumber;
    combat::tell(reported, state, x, true);
  };
  watch.ended = [this](const battle::BattleState& state) {
    turn_ = state.turnNumber;
    state_ = nullptr;
  };
  return watch;
}

}  // namespace atb::session
