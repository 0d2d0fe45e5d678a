/*
 * Escapes text into a reused string, then appends it whole.
 */
#include "outputs/json_lines.hpp"

namespace atb::outputs {

void JsonLines::escaped(std::string_view text) {
  // Earlier text left here would be written again.
  scratch_.clear();
  console::appendJsonString(scratch_, text);
  to_->append(scratch_);
}

}  // namespace atb::outputs
