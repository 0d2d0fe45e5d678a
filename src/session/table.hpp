#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "combat/dialogue.hpp"
#include "session/onlooker.hpp"

namespace atb::session {

// Every rule for the person at the table, with a journal: what they type is looked at before
// the battle takes it (the dialogue's filter), knowing from the onlooker which question waits.
// - A word that begins with ":" is a command, never an answer: :roster and :help answer on the
//   error stream, :undo and :quit stop the battle for the session to handle, anything else is
//   an unknown command. A command is never taken, so never journaled.
// - A Yes-or-No question also takes yes, y, no and n in any case, as the exact words Yes and
//   No; any other word there is refused.
// - A number must stand alone: a word with anything glued to its digits is refused whole.
// - A name already on the field is refused at setup, so that names tell units apart.
// - The question for a unit holding an action takes only such a unit: by its slot number, or by
//   its name, which is taken as the slot number.
// What the table says goes to the dialogue's error stream after what the dialogue said before.
// Hashes of names: a set of a large battle's names that costs a look or two, not a chase through
// nodes. Two names of one hash count as one, so a hash found asks for a look at the names
// themselves.
//
// A name is looked for while it is typed, and a large battle's hashes fit in no cache: a look
// at a table of them would wait for memory at every name. So a bitmap, two bits a name, answers
// most looks (a name not there) alone. Its bit is not placed at random: names are mostly a word
// and a number counting up (Unit0, Unit1, ...), and such names take neighbouring bits, met one
// after the other. The hashes go to a flat table only when a look finds its bit set, all those
// not there yet at once, so that their misses overlap; until then they are not kept at all.
class NameHashes {
 public:
  struct Key {
    // Where the name's two bits are: each the same for a word and count, plus the count. Two
    // runs of names seldom meet at both.
    std::uint64_t near = 0;
    std::uint64_t nearToo = 0;
    std::uint64_t hash = 0;
  };
  [[nodiscard]] static Key keyOf(std::string_view name);

  // Ready for about `count` names without growing; more may come.
  void expect(std::size_t count);
  void clear();
  void insert(const Key& key);
  // `hashOf(i)` gives again the hash of the name inserted i-th (from 0), for those the table
  // needs.
  template <typename HashOf>
  [[nodiscard]] bool contains(const Key& key, const HashOf& hashOf) {
    if (!mayHold(key)) {
      return false;
    }
    if (filed_ < size_) {
      makeRoom();
      for (; filed_ < size_; ++filed_) {
        place(hashOf(filed_));
      }
    }
    return found(key.hash);
  }

 private:
  [[nodiscard]] std::size_t bitAt(std::uint64_t near) const {
    return near & (bits_.size() * 64 - 1);
  }
  [[nodiscard]] bool mayHold(const Key& key) const;
  // Twice the bits, each name's bit set where it may be now: a set bit is set at both places.
  void doubleBits();
  // Slots for every name inserted, at most half of them full.
  void makeRoom();
  void place(std::uint64_t hash);
  [[nodiscard]] bool found(std::uint64_t hash) const;

  std::vector<std::uint64_t> bits_;
  // Open addressing, 0 for an empty slot.
  std::vector<std::uint64_t> slots_;
  std::size_t occupied_ = 0;
  // Names inserted, and how many of the first of them are in slots_.
  std::size_t size_ = 0;
  std::size_t filed_ = 0;
};

class Table {
 public:
  // `journal` names the journal in the line that says how to resume.
  Table(std::string journal, const Onlooker& onlooker);

  // Hooks the table to the dialogue of a battle played afresh: it looks at every word typed from
  // now on, and `refused` runs after each word it refuses, to show the question again.
  void seat(combat::Dialogue& dialogue, std::function<void()> refused);

  enum class Stop { none, undo, quit };
  [[nodiscard]] Stop stop() const { return stop_; }

  // The command that resumes the battle: "atb-tracker -j FILE", quoted for the shell, and the
  // options `repeated`; empty when the journal's name cannot be typed there (it holds control
  // bytes).
  [[nodiscard]] std::string resumeCommand(const std::vector<std::string>& repeated) const;

 private:
  using Verdict = combat::Dialogue::Verdict;

  Verdict filter(std::string& word);
  Verdict command(const std::string& word);
  void showRoster() const;
  void showHelp() const;
  [[nodiscard]] std::string wanted() const;
  [[nodiscard]] std::string holdersNow() const;
  Verdict heldSlot(std::string& word) const;
  Verdict wholeNumber(const std::string& word) const;
  Verdict freshName(const std::string& word);
  void say(std::string_view line) const;

  std::string journal_;
  const Onlooker& onlooker_;
  combat::Dialogue* dialogue_ = nullptr;
  Stop stop_ = Stop::none;
  // While units are entered: a hash of each name entered so far, so that a name is looked for
  // in one step, not in every unit before it; the units it covers, of which battle.
  NameHashes entered_;
  std::size_t enteredCovered_ = 0;
  // The last name let through and its hash: most likely the next unit's name, whose hash is
  // then known.
  std::string lastFresh_;
  NameHashes::Key lastFreshKey_;
  const battle::BattleState* enteredIn_ = nullptr;
};

}  // namespace atb::session
