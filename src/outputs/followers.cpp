#include "outputs/followers.hpp"

#include "battle/due_order.hpp"
#include "outputs/battle_page.hpp"

namespace atb::outputs {

void Followers::replaying(bool resumed, std::size_t words) {
  replaying_ = true;
  hushed_ = false;
  caughtUp_ = words == 0;
  resumed_ = resumed;
  words_ = words;
  lastReplayed_ = false;
  solo_ = nullptr;
  soloPage_ = nullptr;
}

void Followers::findSolo() {
  solo_ = all_.size() == 1 && !replaying_ && !lastReplayed_ ? all_.front().get() : nullptr;
  soloPage_ = dynamic_cast<BattlePage*>(solo_);
}

bool Followers::live(const battle::BattleState& state) {
  last_ = &state;
  if (!replaying_) {
    return true;
  }
  if (!caughtUp_) {
    return false;
  }
  replaying_ = false;
  findSolo();
  for (const auto& follower : all_) {
    follower->restored(state, battle::standingPosition(state), resumed_, words_);
  }
  return true;
}

void Followers::readingOn() {
  if (replaying_ && caughtUp_ && last_ != nullptr) {
    live(*last_);
  }
}

void Followers::setUp(const battle::BattleState& state) {
  // What the replay's last word did is part of where the battle stands: heard only once it
  // reads on.
  last_ = &state;
  for (const auto& follower : all_) {
    if (hears(*follower)) {
      follower->setUp(state);
    }
  }
}

void Followers::asking(const battle::BattleState& state, combat::Question question,
                       std::optional<std::size_t> slot) {
  if (soloPage_ != nullptr) {
    last_ = &state;
    soloPage_->asking(state, question, slot);
    return;
  }
  if (solo_ != nullptr) {
    last_ = &state;
    solo_->asking(state, question, slot);
    return;
  }
  askingEach(state, question, slot);
}
void Followers::askingEach(const battle::BattleState& state, combat::Question question,
                           std::optional<std::size_t> slot) {
  const bool heard = live(state);
  for (const auto& follower : all_) {
    if (heard || hears(*follower)) {
      follower->asking(state, question, slot);
    }
  }
}

void Followers::taken(std::string_view word) {
  if (soloPage_ != nullptr) {
    soloPage_->taken(word);
    return;
  }
  if (solo_ != nullptr) {
    solo_->taken(word);
    return;
  }
  takenEach(word);
}
void Followers::takenEach(std::string_view word) {
  if (lastReplayed_) {
    lastReplayed_ = false;
    findSolo();
    for (const auto& follower : all_) {
      if (!hushed_ && follower->hearsReplay()) {
        follower->taken(word);
      }
    }
    return;
  }
  readingOn();
  for (const auto& follower : all_) {
    if (hears(*follower)) {
      follower->taken(word);
    }
  }
}

void Followers::turnEnded(const battle::BattleState& state) {
  last_ = &state;
  for (const auto& follower : all_) {
    if (hears(*follower)) {
      follower->turnEnded(state);
    }
  }
}

void Followers::reported(const battle::BattleState& state, std::size_t x, bool turnEnded) {
  last_ = &state;
  if (soloPage_ != nullptr) {
    soloPage_->reported(state, x, turnEnded);
    return;
  }
  if (solo_ != nullptr) {
    solo_->reported(state, x, turnEnded);
    return;
  }
  reportedEach(state, x, turnEnded);
}
void Followers::reportedEach(const battle::BattleState& state, std::size_t x, bool turnEnded) {
  for (const auto& follower : all_) {
    if (hears(*follower)) {
      follower->reported(state, x, turnEnded);
    }
  }
}

void Followers::actionKept(const battle::BattleState& state, std::size_t x) {
  last_ = &state;
  for (const auto& follower : all_) {
    if (hears(*follower)) {
      follower->actionKept(state, x);
    }
  }
}

void Followers::holderNamed(const battle::BattleState& state, std::size_t x) {
  last_ = &state;
  for (const auto& follower : all_) {
    if (hears(*follower)) {
      follower->holderNamed(state, x);
    }
  }
}

void Followers::changed(const battle::BattleState& state, std::size_t x,
                        const combat::Change& change) {
  last_ = &state;
  for (const auto& follower : all_) {
    if (hears(*follower)) {
      follower->changed(state, x, change);
    } else {
      follower->replayedChange(state, change);
    }
  }
}

void Followers::ended(const battle::BattleState& state) {
  if (hushed_) {
    last_ = nullptr;
    return;
  }
  // A replay that ends the battle (a journal whose battle concluded) leaves nothing to
  // restore: its end is all there is to tell.
  replaying_ = false;
  findSolo();
  for (const auto& follower : all_) {
    follower->ended(state);
  }
  last_ = nullptr;
}

void Followers::undone(std::string_view word) {
  for (const auto& follower : all_) {
    follower->undone(word);
  }
}

void Followers::waiting() {
  readingOn();
  for (const auto& follower : all_) {
    follower->waiting();
  }
}

void Followers::stopped(combat::Ending ending, std::string_view why) {
  for (const auto& follower : all_) {
    follower->stopped(ending, why);
  }
}

void Followers::setDiagnoseAll(const Follower::Diagnose& diagnose) {
  for (const auto& follower : all_) {
    follower->setDiagnose(diagnose);
  }
}

}  // namespace atb::outputs
