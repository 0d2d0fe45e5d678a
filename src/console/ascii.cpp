/*
 * Counts a case-blind edit distance with one row of the table, giving up once the limit must be
 * passed.
 */
#include "console/ascii.hpp"

namespace atb::console {

std::size_t distanceInAnyCase(std::string_view one, std::string_view other, std::size_t limit) {
  const std::size_t apart =
      one.size() > other.size() ? one.size() - other.size() : other.size() - one.size();
  if (apart > limit) {
    return limit + 1;
  }
  std::vector<std::size_t> row(other.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) {
    row[j] = j;
  }
  for (std::size_t i = 1; i <= one.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= other.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = lowerAscii(one[i - 1]) == lowerAscii(other[j - 1]);
      // Until overwritten, row[j] is the value above; diagonal keeps the one above and left. "Yse"
      // against "yes" ends at 2, as a swap costs two changes.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
      least = std::min(least, row[j]);
    }
    if (least > limit) {
      return limit + 1;
    }
  }
  return row.back();
}

}  // namespace atb::console
