#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "battle/roster.hpp"
#include "combat/message.hpp"
#include "console/escape.hpp"
#include "console/growable_buffer.hpp"
#include "console/integer.hpp"
#include "outputs/unit_texts.hpp"

namespace atb::outputs {

// How every line of the events begins: a file that begins otherwise holds something else.
inline constexpr std::string_view jsonLineStart = "{\"seq\":";

// JSON objects written one a line at the end of pending bytes, each begun with its seq and its
// type, then its fields in the order they are added: the events' lines, with no knowledge of
// what they mean. Each call checks the room once for all its pieces.
class JsonLines {
 public:
  explicit JsonLines(console::GrowableBuffer& to) : to_(&to) {}

  // A new line of this type, with `fields` (pieces as add takes them) after its type.
  template <typename... Fields>
  void begin(std::string_view type, const Fields&... fields) {
    raw(jsonLineStart, ++seq_, ",\"type\":\"", type, '"', fields...);
  }
  // The seq of the last line begun.
  [[nodiscard]] std::uint64_t seq() const { return seq_; }
  // The last line begun was taken away: its seq is the next line's.
  void unbegin() { --seq_; }
  void end() { to_->append("}\n"); }

  // The pieces back to back as they are (as a message takes them: literals, text, bytes,
  // integers), after one check that they fit.
  template <typename... Pieces>
  void raw(const Pieces&... pieces) {
    char* at = to_->roomFor((combat::message::roomFor(pieces) + ...));
    ((at = combat::message::put(at, pieces)), ...);
    to_->endAt(at);
  }
  void key(std::string_view name) { raw(",\"", name, "\":"); }
  // A key and its value, a number.
  template <console::PrintableInteger Integer>
  void field(std::string_view name, Integer value) {
    raw(",\"", name, "\":", value);
  }
  void boolField(std::string_view name, bool value) {
    raw(",\"", name, "\":", std::string_view(value ? "true" : "false"));
  }
  // A key and its value, a word of the format's own: plain ASCII, nothing to escape.
  void wordField(std::string_view name, std::string_view word) {
    raw(",\"", name, "\":\"", word, '"');
  }
  // Any text, as a JSON string (console/escape); most are copied as they are.
  void string(std::string_view text) {
    if (console::isPlainWord(text)) {
      raw('"', text, '"');
    } else {
      escaped(text);
    }
  }

  // The unit at `slot` as `"id":7,"slot":9,"name":"Kol"`, after `before`, then `after`; its
  // name made once.
  template <typename... After>
  void unitFields(std::string_view before, const battle::Unit& unit, std::size_t slot,
                  const After&... after) {
    raw(before, "\"id\":", unit.setupSlot(), ",\"slot\":", slot, nameOf(unit), after...);
  }
  // One unit of a whole roster with its countdown, after a comma unless it is the first. Its
  // name is not kept: keeping how each is told would only hold a large roster's names twice.
  void unitEntry(const battle::Unit& unit, std::size_t slot, bool first) {
    raw(std::string_view(first ? "{\"id\":" : ",{\"id\":"), unit.setupSlot(), ",\"slot\":", slot,
        ",\"name\":");
    string(unit.nameOfUnit());
    raw(",\"countdown\":", unit.unitATBVal(), '}');
  }

 private:
  // A text that needs escaping, as a JSON string. Out of line: the plain path stays short.
  void escaped(std::string_view text);
  // The unit's name as `,"name":` and a JSON string, made once while it keeps that name.
  std::string_view nameOf(const battle::Unit& unit) {
    return names_.of(unit, [](const battle::Unit& named, std::string& text) {
      text = ",\"name\":";
      console::appendJsonString(text, named.nameOfUnit());
    });
  }

  console::GrowableBuffer* to_;
  std::uint64_t seq_ = 0;
  // A word being escaped.
  std::string scratch_;
  UnitTexts names_;
};

}  // namespace atb::outputs
