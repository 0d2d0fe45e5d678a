#include "scripted_battle.hpp"

#include <istream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string_view>
#include <vector>

#include "battle/state.hpp"
#include "combat/change.hpp"
#include "combat/combat_loop.hpp"
#include "combat/dialogue.hpp"
#include "combat/observer.hpp"
#include "combat/setup.hpp"

namespace atb::bench {

namespace {

// splitmix64: the same numbers for the same seed on every platform and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
  }
  bool oneIn(std::uint64_t n) { return next() % n == 0; }

 private:
  std::uint64_t state_;
};

// Takes what the tracker prints and keeps none of it: the answers follow the questions as the
// battle tells its observer of them, not as they are worded.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

// Answers the question the battle last said it asks, and records every answer.
class Policy {
 public:
  Policy(const BattlePlan& plan, const battle::BattleState& state)
      : plan_(plan), state_(state), random_(plan.seed), changes_(~plan.seed) {}

  [[nodiscard]] const std::string& typed() const { return typed_; }

  // What the battle tells before each read.
  void asking(combat::Question question) {
    question_ = question;
    changedHere_ = false;
  }

  // The answer with its line end, or nothing when the script ends here.
  std::optional<std::string> answer() {
    std::optional<std::string> word = decide();
    if (word) {
      word->push_back('\n');
      typed_ += *word;
    }
    return word;
  }

 private:
  std::optional<std::string> decide() {
    using combat::Question;
    switch (question_) {
      case Question::unitCount:
        return std::to_string(plan_.units);
      case Question::unitName:
        return "Unit" + std::to_string(state_.roster.size());
      case Question::setupValue: {
        // A range of one draws nothing, so the rest of the script stays as it was.
        const std::int64_t span =
            std::int64_t{plan_.highestCountdown} - std::int64_t{plan_.lowestCountdown} + 1;
        const std::int64_t drawn =
            span == 1
                ? 0
                : static_cast<std::int64_t>(random_.next() % static_cast<std::uint64_t>(span));
        const auto countdown = static_cast<std::int32_t>(plan_.lowestCountdown + drawn);
        return std::to_string(battle::defaultRoundSubtractor - countdown);
      }
      case Question::takingAction:
        if (plan_.actions && actionsAsked_ == *plan_.actions) {
          return std::nullopt;
        }
        // A change comes before the answer, once a question; it may withdraw the question.
        if (plan_.changeOneIn != 0 && !changedHere_ && changes_.oneIn(plan_.changeOneIn)) {
          changedHere_ = true;
          return change();
        }
        if (neitherGiven_ < plan_.neitherAnswers) {
          ++neitherGiven_;
          return "Maybe";
        }
        ++actionsAsked_;
        return plan_.declineOneIn != 0 && random_.oneIn(plan_.declineOneIn) ? "No" : "Yes";
      case Question::savedActionUsed:
        return random_.oneIn(3) ? "Yes" : "No";
      case Question::newestValue:
      case Question::heldValue:
        return std::to_string(state_.roster[state_.questionAbout.value()].baseATBVal());
      case Question::heldSlot: {
        // A unit whose saved action went unsettled stays a holder; naming it is still valid.
        const std::vector<std::size_t> holders = state_.holders.slotsIn(state_.roster);
        return std::to_string(holders.empty() ? 0 : holders.front());
      }
      case Question::anotherHeld:
        return state_.holders.empty() ? "No" : "Yes";
      case Question::battleOver:
        ++turnEndsAsked_;
        return turnEndsAsked_ >= plan_.turnEnds ? "Yes" : "No";
    }
    throw std::logic_error("the scripted battle met a question it does not know");
  }

  // A change of the battle, as a line typed at the table: every kind, on random units.
  std::string change() {
    const std::size_t units = state_.roster.size();
    const auto slot = [this, units] { return std::to_string(changes_.next() % units); };
    switch (changes_.next() % 4) {
      case 0:
        if (units > 1) {
          return ":remove " + slot();
        }
        [[fallthrough]];
      case 1:
        return ":add Joined" + std::to_string(++joined_) + " " +
               std::to_string(battle::defaultRoundSubtractor - 1 -
                              static_cast<std::int32_t>(changes_.next() % 100));
      case 2:
        return ":set " + slot() + " " +
               std::to_string(static_cast<std::int32_t>(changes_.next() % 100) - 5);
      default:
        return ":rename " + slot() + " Renamed" + std::to_string(++renamed_);
    }
  }

  const BattlePlan& plan_;
  const battle::BattleState& state_;
  Random random_;
  // Changes draw from a stream of their own: a plan without them types what it always did.
  Random changes_;
  std::string typed_;
  combat::Question question_ = combat::Question::unitCount;
  bool changedHere_ = false;
  std::int64_t joined_ = 0;
  std::int64_t renamed_ = 0;
  std::int64_t actionsAsked_ = 0;
  std::int64_t neitherGiven_ = 0;
  std::int64_t turnEndsAsked_ = 0;
};

// Hands the tracker one answer at a time, decided only when it asks.
class AnswerSource : public std::streambuf {
 public:
  explicit AnswerSource(Policy& policy) : policy_(policy) {}

 protected:
  int_type underflow() override {
    if (gptr() == egptr()) {
      std::optional<std::string> next = policy_.answer();
      if (!next) {
        return traits_type::eof();
      }
      current_ = std::move(*next);
      setg(current_.data(), current_.data(), current_.data() + current_.size());
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  Policy& policy_;
  std::string current_;
};

}  // namespace

std::string scriptBattle(const BattlePlan& plan) {
  battle::BattleState state;
  Policy policy(plan, state);
  // Answers are decided when a question is asked.
  class Asked final : public combat::Observer {
   public:
    explicit Asked(Policy& policy) : policy_(policy) {}
    void asking(const battle::BattleState& /*state*/, combat::Question question,
                std::optional<std::size_t> /*slot*/) override {
      policy_.asking(question);
    }

   private:
    Policy& policy_;
  } asked(policy);
  AnswerSource answers(policy);
  Discard printed;
  std::istream in(&answers);
  std::ostream out(&printed);
  std::ostream err(nullptr);
  combat::Dialogue dialogue(in, out, err);
  combat::Changes changes(dialogue, state, asked);
  dialogue.setCommandHook(
      [&changes](const combat::CommandInfo& command, const std::vector<std::string>& arguments) {
        return changes(command, arguments);
      });
  if (combat::runSetup(dialogue, state, asked)) {
    static_cast<void>(combat::runCombatLoop(dialogue, state, asked));
  }
  return policy.typed();
}

}  // namespace atb::bench
