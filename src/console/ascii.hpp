#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace atb::console {

// Case in ASCII, as the C locale has it: the one case fold of the tracker. A name or an answer
// in another case is the same word only where a rule says so.
[[nodiscard]] constexpr char lowerAscii(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

[[nodiscard]] constexpr bool sameInAnyCase(std::string_view one, std::string_view other) {
  return one.size() == other.size() &&
         std::equal(one.begin(), one.end(), other.begin(),
                    [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

// Edit distance in any case (ASCII): the bytes put in, left out or changed to make one word the
// other; more than `limit` once it is sure to be.
[[nodiscard]] std::size_t distanceInAnyCase(std::string_view one, std::string_view other,
                                            std::size_t limit);

// How far a word typed may be from the one meant and still be taken for a slip: a byte in a short
// word, about one in three in a longer one.
[[nodiscard]] constexpr std::size_t slipsIn(std::string_view word) {
  return std::max<std::size_t>(1, word.size() / 3);
}

// The words among `count` candidates (`wordOf(i)` gives the i-th) within a slip of `typed` in any
// case, nearest first (the earlier of two as near), at most `shown` of them: their indexes.
template <typename WordOf>
[[nodiscard]] std::vector<std::size_t> nearestWords(std::string_view typed, std::size_t count,
                                                    const WordOf& wordOf, std::size_t shown) {
  const std::size_t limit = slipsIn(typed);
  std::vector<std::pair<std::size_t, std::size_t>> near;  // distance, index
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t distance = distanceInAnyCase(typed, wordOf(i), limit);
    if (distance <= limit) {
      near.emplace_back(distance, i);
    }
  }
  std::sort(near.begin(), near.end());
  std::vector<std::size_t> nearest;
  for (std::size_t i = 0; i < near.size() && i < shown; ++i) {
    nearest.push_back(near[i].second);
  }
  return nearest;
}

}  // namespace atb::console
