#include "outputs/json_lines.hpp"

#include "console/escape.hpp"

namespace atb::outputs {

void JsonLines::string(std::string_view text) {
  if (console::isPlainWord(text)) {
    raw('"', text, '"');
    return;
  }
  scratch_.clear();
  console::appendJsonString(scratch_, text);
  to_->append(scratch_);
}

void JsonLines::unitEntry(const battle::Unit& unit, std::size_t slot, bool first) {
  raw(std::string_view(first ? "{\"id\":" : ",{\"id\":"), unit.setupSlot(), ",\"slot\":", slot,
      ",\"name\":");
  string(unit.nameOfUnit());
  raw(",\"countdown\":", unit.unitATBVal(), '}');
}

}  // namespace atb::outputs
