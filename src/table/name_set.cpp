#include "table/name_set.hpp"

#include <algorithm>
#include <bit>

namespace atb::table {

namespace {

// 0 marks an empty slot: a hash of 0 is kept as 1.
std::uint64_t kept(std::uint64_t hash) { return hash == 0 ? 1 : hash; }

// Bits of the bitmap per name at least: about one look in seventy at random names finds both
// its bits set.
constexpr std::size_t bitsPerName = 16;
// A typed unit count is no promise of as many names: room made for it ahead is bounded.
constexpr std::size_t expectedAtMost = std::size_t{1} << 18U;
// Digits at most taken as a name's count; more are part of its word.
constexpr std::size_t countDigits = 9;

std::size_t roundedUp(std::size_t count) { return std::bit_ceil(std::max<std::size_t>(count, 64)); }

// Spreads every bit of `value` over the whole result, one to one (MurmurHash3's finaliser).
std::uint64_t mixed(std::uint64_t value) {
  value ^= value >> 33U;
  value *= 0xff51afd7ed558ccdU;
  value ^= value >> 33U;
  value *= 0xc4ceb9fe1a85ec53U;
  return value ^ (value >> 33U);
}

}  // namespace

NameHashes::Key NameHashes::keyOf(std::string_view name) {
  // Asked of every name typed: one pass from its end, the count's digits first, then the
  // word's bytes (FNV-1a), to be spread by the mix below.
  std::size_t at = name.size();
  std::uint64_t count = 0;
  for (std::uint64_t place = 1; at > 0 && name.size() - at < countDigits; place *= 10) {
    const auto digit = static_cast<unsigned char>(name[at - 1] - '0');
    if (digit > 9) {
      break;
    }
    count += digit * place;
    --at;
  }
  // The number of digits is part of the word: Unit7 and Unit07 are two names.
  std::uint64_t word = 0xcbf29ce484222325U ^ (name.size() - at);
  for (std::size_t i = 0; i < at; ++i) {
    word = (word ^ static_cast<unsigned char>(name[i])) * 0x100000001b3U;
  }
  word = mixed(word);
  // An odd factor keeps counts apart, so the last mix sees each word and count differently.
  return {word + count, std::rotl(word, 32) + count,
          kept(mixed(word ^ (count * 0x9e3779b97f4a7c15U)))};
}

void NameHashes::clear() {
  bits_.clear();
  slots_.clear();
  size_ = 0;
  filed_ = 0;
}

void NameHashes::expect(std::size_t count) {
  const std::size_t bits = roundedUp(std::min(count, expectedAtMost) * bitsPerName);
  while (bits_.size() * 64 < bits) {
    doubleBits();
  }
}

void NameHashes::doubleBits() {
  if (bits_.empty()) {
    bits_.assign(roundedUp(bitsPerName) / 64, 0);
    return;
  }
  const std::size_t words = bits_.size();
  bits_.resize(words * 2);
  std::copy_n(bits_.begin(), words, bits_.begin() + static_cast<std::ptrdiff_t>(words));
}

void NameHashes::insert(const Key& key) {
  while ((size_ + 1) * bitsPerName > bits_.size() * 64) {
    doubleBits();
  }
  for (const std::size_t bit : {bitAt(key.near), bitAt(key.nearToo)}) {
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  ++size_;
}

bool NameHashes::mayHold(const Key& key) const {
  if (size_ == 0) {
    return false;
  }
  const std::size_t bit = bitAt(key.near);
  const std::size_t bitToo = bitAt(key.nearToo);
  return ((bits_[bit / 64] >> (bit % 64)) & (bits_[bitToo / 64] >> (bitToo % 64)) & 1U) != 0;
}

bool NameHashes::found(std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    if (slots_[at] == hash) {
      return true;
    }
  }
  return false;
}

void NameHashes::makeRoom() {
  if (size_ * 2 <= slots_.size()) {
    return;
  }
  std::vector<std::uint64_t> old(std::max<std::size_t>(1024, roundedUp(size_ * 2)));
  old.swap(slots_);
  for (const std::uint64_t hash : old) {
    if (hash != 0) {
      place(hash);
    }
  }
}

void NameHashes::place(std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (slots_[at] == hash) {
      return;
    }
    if (slots_[at] == 0) {
      slots_[at] = hash;
      return;
    }
  }
}

void EnteredNames::clear() {
  hashes_ = NameHashes();
  covered_ = 0;
  in_ = nullptr;
}

bool EnteredNames::mayHold(const battle::BattleState& state, std::string_view name) {
  const battle::Roster& roster = state.roster;
  if (&state != in_ || roster.size() < covered_) {
    hashes_.clear();
    hashes_.expect(static_cast<std::size_t>(std::max(state.slotNumber, 0)));
    covered_ = 0;
    in_ = &state;
  }
  for (; covered_ < roster.size(); ++covered_) {
    const std::string_view entered = roster[covered_].nameOfUnit();
    hashes_.insert(!lastFree_.empty() && entered == lastFree_ ? lastFreeKey_
                                                              : NameHashes::keyOf(entered));
  }
  const NameHashes::Key key = NameHashes::keyOf(name);
  if (hashes_.contains(key, [&roster](std::size_t slot) {
        return NameHashes::keyOf(roster[slot].nameOfUnit()).hash;
      })) {
    return true;
  }
  lastFree_ = name;
  lastFreeKey_ = key;
  return false;
}

}  // namespace atb::table
