#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "battle/state.hpp"

namespace atb::table {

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
  // Names inserted, and how many of the first of them are in slots_.
  std::size_t size_ = 0;
  std::size_t filed_ = 0;
};

// The names of the units entered so far, for setup's rule that a name already on the field is
// refused: each new name is looked for in a step or two, not in every unit before it. It
// follows the roster of the battle it is asked about (units are only added while they are
// entered); asked about another battle, or a roster that shrank, it starts again.
class EnteredNames {
 public:
  // Whether a unit in `state`'s roster may be named `name`: false means surely not; true asks
  // for a look at the names themselves.
  [[nodiscard]] bool mayHold(const battle::BattleState& state, std::string_view name);
  // Forgets every name: they are needed no longer than setup.
  void clear();

 private:
  NameHashes hashes_;
  // The units covered so far, of which battle.
  std::size_t covered_ = 0;
  const battle::BattleState* in_ = nullptr;
  // The last name found free and its key: most likely the next unit's name, whose key is then
  // known.
  std::string lastFree_;
  NameHashes::Key lastFreeKey_;
};

}  // namespace atb::table
