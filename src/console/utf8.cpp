#include "console/utf8.hpp"

namespace atb::console {

namespace {

struct Lead {
  std::size_t length = 0;  // 0: the byte leads no character
  // The range the second byte must fall in: narrower than a continuation byte's after the
  // leads that would otherwise allow overlong forms, surrogates or code points past U+10FFFF.
  unsigned int low = 0x80U;
  unsigned int high = 0xBFU;
};

Lead leadOf(unsigned char byte) {
  if (byte < 0x80U) {
    return {1};
  }
  if (byte < 0xC2U) {
    return {};
  }
  if (byte < 0xE0U) {
    return {2};
  }
  if (byte < 0xF0U) {
    return {3, byte == 0xE0U ? 0xA0U : 0x80U, byte == 0xEDU ? 0x9FU : 0xBFU};
  }
  if (byte < 0xF5U) {
    return {4, byte == 0xF0U ? 0x90U : 0x80U, byte == 0xF4U ? 0x8FU : 0xBFU};
  }
  return {};
}

// Whether the `count` bytes of `text` after its lead byte may follow that lead.
bool followsLead(const Lead& lead, std::string_view text, std::size_t count) {
  for (std::size_t at = 1; at <= count; ++at) {
    const unsigned int byte = static_cast<unsigned char>(text[at]);
    const bool second = at == 1;
    if (byte < (second ? lead.low : 0x80U) || byte > (second ? lead.high : 0xBFU)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::size_t characterLength(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const Lead lead = leadOf(static_cast<unsigned char>(text[0]));
  if (lead.length == 0 || text.size() < lead.length || !followsLead(lead, text, lead.length - 1)) {
    return 0;
  }
  return lead.length;
}

std::size_t unfinishedTail(std::string_view text) {
  // A character is at most four bytes: its start is among the last three, or it has ended.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0U) != 0x80U) {  // not a continuation byte: the start, if any
      const Lead lead = leadOf(byte);
      const std::string_view start = text.substr(text.size() - back);
      return lead.length > back && followsLead(lead, start, back - 1) ? back : 0;
    }
  }
  return 0;
}

}  // namespace atb::console
