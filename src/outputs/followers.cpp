#include "outputs/followers.hpp"

#include "battle/due_order.hpp"

namespace atb::outputs {

using combat::Observer;

void Followers::replaying(bool resumed, std::size_t words) {
  replaying_ = true;
  hushed_ = false;
  caughtUp_ = words == 0;
  resumed_ = resumed;
  words_ = words;
  lastReplayed_ = false;
}

bool Followers::restore(const battle::BattleState& state) {
  last_ = &state;
  replaying_ = false;
  for (const auto& follower : all_) {
    follower->restored(state, battle::standingPosition(state), resumed_, words_);
  }
  return true;
}

void Followers::setUp(const battle::BattleState& state) {
  // What the replay's last word did is part of where the battle stands: heard only once it
  // reads on.
  tellHearing(state, &Observer::setUp);
}

void Followers::asking(const battle::BattleState& state, combat::Question question,
                       std::optional<std::size_t> slot) {
  const bool heard = live(state);
  for (const auto& follower : all_) {
    if (heard || hears(*follower)) {
      follower->asking(state, question, slot);
    }
  }
}

void Followers::taken(std::string_view word) {
  if (lastReplayed_) {
    lastReplayed_ = false;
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

// What a word did is heard with the word: after the replay's last word, only by a follower that
// hears the replay, as the battle does not read on before the flow has told it.
void Followers::answered(const battle::BattleState& state, combat::Question question,
                         std::optional<bool> yes) {
  tellHearing(state, &Observer::answered, question, yes);
}

void Followers::acted(const battle::BattleState& state, std::size_t x) {
  tellHearing(state, &Observer::acted, x);
}

void Followers::saved(const battle::BattleState& state, std::size_t x) {
  tellHearing(state, &Observer::saved, x);
}

void Followers::usedNow(const battle::BattleState& state, std::size_t x) {
  tellHearing(state, &Observer::usedNow, x);
}

void Followers::turnEnded(const battle::BattleState& state) {
  tellHearing(state, &Observer::turnEnded);
}

void Followers::reported(const battle::BattleState& state, std::size_t x, bool turnEnded) {
  tellHearing(state, &Observer::reported, x, turnEnded);
}

void Followers::actionKept(const battle::BattleState& state, std::size_t x) {
  tellHearing(state, &Observer::actionKept, x);
}

void Followers::holderNamed(const battle::BattleState& state, std::size_t x) {
  tellHearing(state, &Observer::holderNamed, x);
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
