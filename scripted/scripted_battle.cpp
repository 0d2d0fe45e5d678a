#include "scripted_battle.hpp"

#include <algorithm>
#include <deque>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string_view>

#include "battle/state.hpp"
#include "combat/combat_loop.hpp"
#include "combat/dialogue.hpp"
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

// Keeps only the end of what the tracker printed: enough to tell which question it asks.
class TailSink : public std::streambuf {
 public:
  [[nodiscard]] std::string_view tail() const { return tail_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char byte = traits_type::to_char_type(c);
      keep(std::string_view(&byte, 1));
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    keep(std::string_view(text, static_cast<std::size_t>(count)));
    return count;
  }

 private:
  static constexpr std::size_t kept = 512;

  void keep(std::string_view text) {
    if (text.size() >= kept) {
      tail_.assign(text.substr(text.size() - kept));
      return;
    }
    tail_.append(text);
    if (tail_.size() > 2 * kept) {
      tail_.erase(0, tail_.size() - kept);
    }
  }

  std::string tail_;
};

// Answers the question at the end of the tracker's output, and records every answer.
class Policy {
 public:
  Policy(const BattlePlan& plan, const battle::BattleState& state)
      : plan_(plan), state_(state), random_(plan.seed) {}

  [[nodiscard]] const std::string& typed() const { return typed_; }

  // The answer with its line end, or nothing when the script ends here.
  std::optional<std::string> answer(std::string_view asked) {
    std::optional<std::string> word = decide(asked);
    if (word) {
      word->push_back('\n');
      typed_ += *word;
    }
    return word;
  }

 private:
  std::optional<std::string> decide(std::string_view asked) {
    if (asked.ends_with("How many units on field? \n")) {
      return std::to_string(plan_.units);
    }
    if (asked.ends_with("Unit Name: ")) {
      return "Unit" + std::to_string(state_.roster.size());
    }
    if (asked.ends_with("ATB Value: \n\n")) {
      // A range of one draws nothing, so the rest of the script stays as it was.
      const std::int64_t span =
          std::int64_t{plan_.highestCountdown} - std::int64_t{plan_.lowestCountdown} + 1;
      const std::int64_t drawn =
          span == 1 ? 0
                    : static_cast<std::int64_t>(random_.next() % static_cast<std::uint64_t>(span));
      const auto countdown = static_cast<std::int32_t>(plan_.lowestCountdown + drawn);
      return std::to_string(battle::defaultRoundSubtractor - countdown);
    }
    if (constexpr std::string_view question = " taking action? Yes or No? \n\n";
        asked.ends_with(question)) {
      if (plan_.actions && actionsAsked_ == *plan_.actions) {
        return std::nullopt;
      }
      if (neitherGiven_ < plan_.neitherAnswers) {
        ++neitherGiven_;
        return "Maybe";
      }
      ++actionsAsked_;
      // The question is a line of its own: "Is NAME taking action? ...".
      const std::size_t end = asked.size() - question.size();
      const std::size_t start = asked.rfind('\n', end) + 1 + std::string_view("Is ").size();
      activeUnit_ = asked.substr(start, end - start);
      return plan_.declineOneIn != 0 && random_.oneIn(plan_.declineOneIn) ? "No" : "Yes";
    }
    if (asked.ends_with("Will Saved Action be used this turn? Yes or No?\n\n")) {
      if (random_.oneIn(3)) {
        return "Yes";
      }
      holding_.push_back(activeUnit_);
      return "No";
    }
    if (asked.ends_with("What is their newest ATB Value?\n\n")) {
      return std::to_string(find(activeUnit_).baseATBVal());
    }
    if (asked.ends_with("Which unit was holding action? Type their slot number.\n\n\n")) {
      // A unit whose saved action went unsettled stays on the list; naming it is still valid.
      settlingUnit_ = holding_.empty() ? state_.roster.front().nameOfUnit() : holding_.front();
      if (!holding_.empty()) {
        holding_.pop_front();
      }
      return std::to_string(slotOf(settlingUnit_));
    }
    if (asked.ends_with("What is the unit's newest ATB Value?\n\n\n")) {
      return std::to_string(find(settlingUnit_).baseATBVal());
    }
    if (asked.ends_with("Is there another unit with a Saved Action reserved? Yes or No?\n\n")) {
      return holding_.empty() ? "No" : "Yes";
    }
    if (asked.ends_with("Is battle over? Yes or No?\n\n")) {
      ++turnEndsAsked_;
      return turnEndsAsked_ >= plan_.turnEnds ? "Yes" : "No";
    }
    throw std::logic_error(
        "the scripted battle met a question it does not know: " +
        std::string(asked.substr(asked.size() - std::min<std::size_t>(asked.size(), 80))));
  }

  std::size_t slotOf(const std::string& name) const {
    const auto found =
        std::find_if(state_.roster.begin(), state_.roster.end(),
                     [&name](const battle::Unit& unit) { return unit.nameOfUnit() == name; });
    if (found == state_.roster.end()) {
      throw std::logic_error("the scripted battle lost track of " + name);
    }
    return static_cast<std::size_t>(found - state_.roster.begin());
  }
  const battle::Unit& find(const std::string& name) const { return state_.roster[slotOf(name)]; }

  const BattlePlan& plan_;
  const battle::BattleState& state_;
  Random random_;
  std::string typed_;
  std::string activeUnit_;
  std::string settlingUnit_;
  std::deque<std::string> holding_;
  std::int64_t actionsAsked_ = 0;
  std::int64_t neitherGiven_ = 0;
  std::int64_t turnEndsAsked_ = 0;
};

// Hands the tracker one answer at a time, decided only when it asks.
class AnswerSource : public std::streambuf {
 public:
  AnswerSource(Policy& policy, const TailSink& printed) : policy_(policy), printed_(printed) {}

 protected:
  int_type underflow() override {
    if (gptr() == egptr()) {
      std::optional<std::string> next = policy_.answer(printed_.tail());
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
  const TailSink& printed_;
  std::string current_;
};

}  // namespace

std::string scriptBattle(const BattlePlan& plan) {
  battle::BattleState state;
  Policy policy(plan, state);
  TailSink printed;
  AnswerSource answers(policy, printed);
  std::istream in(&answers);
  std::ostream out(&printed);
  std::ostream err(nullptr);
  combat::Dialogue dialogue(in, out, err);
  if (combat::runSetup(dialogue, state)) {
    static_cast<void>(combat::runCombatLoop(dialogue, state));
  }
  return policy.typed();
}

}  // namespace atb::bench
