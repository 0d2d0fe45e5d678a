#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace atb::bench {

// What a scripted battle looks like. The fixed policy: every unit gets a distinct name; most
// units take their action when asked, about one in `declineOneIn` declines it, and of those one
// in three uses it at once while the rest keep it and are named at the next turn end. A unit that
// is given a newest value gets its own base countdown back. Every battle-over question is answered
// "No" until the last turn end, which is answered "Yes".
struct BattlePlan {
  std::int32_t units = 10;
  std::int64_t turnEnds = 3;
  // When set, the input ends at the action-question after this many have been answered.
  std::optional<std::int64_t> actions;
  // Every unit counts down from a number drawn at random from this range (both ends included);
  // from 1 to 100 unless set.
  std::int32_t lowestCountdown = 1;
  std::int32_t highestCountdown = 100;
  std::uint64_t seed = 1;
  // 0: every unit takes its action, so rosters that differ only in their countdowns get the
  // very same questions in the same order.
  std::uint64_t declineOneIn = 8;
  // The first this many times a unit is asked whether it takes its action, a word that is
  // neither Yes nor No comes first: the unit stays due and is asked again a pass later.
  std::int64_t neitherAnswers = 0;
  // 0: no changes. Otherwise about one in this many action questions is first met with a
  // command that changes the battle (a unit leaves, joins, is given a countdown or renamed).
  std::uint64_t changeOneIn = 0;
};

// Plays the planned battle in-process against the tracker's own dialogue, answering each
// question as it is asked, and returns everything that was typed.
[[nodiscard]] std::string scriptBattle(const BattlePlan& plan);

}  // namespace atb::bench
