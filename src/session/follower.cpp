/*
 * Passes what happens in a battle to each follower in the order they were added, and holds it back
 * during a replay. Setup, questions, changes and the end go through live(), which reopens the way
 * once the replay has caught up; reports and action notices stay silent until then and only record
 * the state. Undone words, waiting and stopping are passed on even during a replay.
 */
#include "session/follower.hpp"

namespace atb::session {

void Followers::replaying(bool resumed, std::size_t words) {
  replaying_ = true;
  hushed_ = false;
  // With no words to replay, the next event that goes through live() already tells followers
  // `restored`.
  caughtUp_ = words == 0;
  resumed_ = resumed;
  words_ = words;
}

bool Followers::live(const battle::BattleState& state) {
  last_ = &state;
  if (!replaying_) {
    return true;
  }
  if (!caughtUp_) {
    return false;
  }
  // Cleared before the loop, so `restored` is told once per replay and later events pass straight
  // through.
  replaying_ = false;
  for (const auto& follower : all_) {
    follower->restored(state, state.passPosition, resumed_, words_);
  }
  return true;
}

void Followers::setUp(const battle::BattleState& state) {
  if (live(state)) {
    for (const auto& follower : all_) {
      follower->setUp(state);
    }
  }
}

void Followers::asking(const battle::BattleState& state, combat::Question question,
                       std::optional<std::size_t> slot) {
  if (live(state)) {
    for (const auto& follower : all_) {
      follower->asking(state, question, slot);
    }
  }
}

void Followers::taken(std::string_view word) {
  // A word comes without a state, so the one recorded last is used to tell `restored` before the
  // word itself.
  if (replaying_ && caughtUp_ && last_ != nullptr) {
    live(*last_);
  }
  if (!replaying_) {
    for (const auto& follower : all_) {
      follower->taken(word);
    }
  }
}

void Followers::reported(const battle::BattleState& state, std::size_t x, bool turnEnded) {
  last_ = &state;
  if (!replaying_) {
    for (const auto& follower : all_) {
      follower->reported(state, x, turnEnded);
    }
  }
}

void Followers::actionKept(const battle::BattleState& state, std::size_t x) {
  last_ = &state;
  if (!replaying_) {
    for (const auto& follower : all_) {
      follower->actionKept(state, x);
    }
  }
}

void Followers::holderNamed(const battle::BattleState& state, std::size_t x) {
  last_ = &state;
  if (!replaying_) {
    for (const auto& follower : all_) {
      follower->holderNamed(state, x);
    }
  }
}

void Followers::changed(const battle::BattleState& state, std::size_t x,
                        const combat::Change& change) {
  // A change typed at a question that a replay left waiting is the first thing heard after it.
  if (live(state)) {
    for (const auto& follower : all_) {
      follower->changed(state, x, change);
    }
  }
}

void Followers::ended(const battle::BattleState& state) {
  // After hush() the end is swallowed and `replaying_` stays set, so followers keep hearing no
  // battle events until the next replay catches up.
  if (hushed_) {
    last_ = nullptr;
    return;
  }
  // A replay that ends the battle (a journal whose battle concluded) is where it stands too.
  caughtUp_ = true;
  // If a replay was still running, followers hear `restored` first and then `ended`.
  if (live(state)) {
    for (const auto& follower : all_) {
      follower->ended(state);
    }
  }
  // The state goes away after the end; the null keeps taken() and waiting() from using it.
  last_ = nullptr;
}

void Followers::undone(std::string_view word) {
  for (const auto& follower : all_) {
    follower->undone(word);
  }
}

void Followers::waiting() {
  // A replay that ended at a question still waiting is where the battle stands: shown before
  // the person answers it.
  if (replaying_ && caughtUp_ && last_ != nullptr) {
    live(*last_);
  }
  for (const auto& follower : all_) {
    follower->waiting();
  }
}

void Followers::stopped(combat::Ending ending, std::string_view why) {
  for (const auto& follower : all_) {
    follower->stopped(ending, why);
  }
}

void Followers::setDiagnoseAll(const Diagnose& diagnose) {
  for (const auto& follower : all_) {
    follower->setDiagnose(diagnose);
  }
}

}  // namespace atb::session
