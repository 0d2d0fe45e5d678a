/*
 * Builds the callbacks through which a running battle keeps this object current and passes its
 * news on. Where a callback records something, it does so before calling the reporting function
 * and then the follower, so both find the turn up to date. The state pointer is set when the
 * battle starts and cleared when it ends.
 */
#include "session/onlooker.hpp"

#include <utility>

#include "battle/due_order.hpp"

namespace atb::session {

// Assigning over the object keeps its address, so references to it held elsewhere stay good.
void Onlooker::restart() { *this = Onlooker(); }

combat::Watch Onlooker::watch(Reported reported, Follower* follower) {
  // Followers hear everything; with none, a follower that hears nothing stands in.
  static Follower nobody;
  // The callbacks capture the object this reference names, not a local, so they can outlive this
  // call.
  Follower& told = follower != nullptr ? *follower : nobody;
  combat::Watch watch;
  watch.started = [this](const battle::BattleState& state) { state_ = &state; };
  watch.asking = [this, &told](const battle::BattleState& state, combat::Question question,
                               std::optional<std::size_t> slot) {
    question_ = question;
    about_ = slot;
    turn_ = state.turnNumber;
    told.asking(state, question, slot);
  };
  watch.setUp = [reported, &told](const battle::BattleState& state) {
    combat::tell(reported, state, battle::beforeFirstSlot, false);
    told.setUp(state);
  };
  watch.reported = [this, reported, &told](const battle::BattleState& state, std::size_t x) {
    turn_ = state.turnNumber;
    combat::tell(reported, state, x, false);
    told.reported(state, x, false);
  };
  watch.actionKept = [&told](const battle::BattleState& state, std::size_t x) {
    told.actionKept(state, x);
  };
  watch.holderNamed = [&told](const battle::BattleState& state, std::size_t x) {
    told.holderNamed(state, x);
  };
  watch.changed = [this, reported, &told](const battle::BattleState& state, std::size_t x,
                                          const combat::Change& change) {
    turn_ = state.turnNumber;
    // A change comes while a question waits: the unit asked, if active, is the soonest.
    const std::size_t standing = x == state.passPosition ? battle::standingPosition(state) : x;
    // Ending the battle changes nothing a report shows.
    if (change.kind != combat::Change::Kind::ended) {
      combat::tell(reported, state, standing, false);
    }
    // The follower hears of an ending too, though the report above is skipped for it.
    told.changed(state, standing, change);
  };
  // The last callback to use `reported` takes it by move; one added below would capture only what
  // the move left.
  watch.turnEnded = [this, reported = std::move(reported), &told](const battle::BattleState& state,
                                                                  std::size_t x) {
    turn_ = state.turnNumber;
    combat::tell(reported, state, x, true);
    told.reported(state, x, true);
  };
  watch.ended = [this, &told](const battle::BattleState& state) {
    turn_ = state.turnNumber;
    // Cleared before the follower is told, which still gets the state as its argument.
    state_ = nullptr;
    told.ended(state);
  };
  return watch;
}

}  // namespace atb::session
