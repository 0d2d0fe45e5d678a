#include "battle/unit_name.hpp"

#include <utility>

namespace atb::battle {

static_assert(sizeof(char*) + sizeof(std::size_t) <= UnitName::inlineSize);

UnitName::UnitName(std::string_view text) {
  if (text.size() <= inlineSize) {
    size_ = static_cast<std::uint32_t>(text.size());
    // An empty view may hold no pointer at all, which memcpy must not be given.
    if (!text.empty()) {
      std::memcpy(bytes_.data(), text.data(), text.size());
    }
    return;
  }
  char* const copy = new char[text.size()];
  std::memcpy(copy, text.data(), text.size());
  const std::size_t size = text.size();
  std::memcpy(bytes_.data(), static_cast<const void*>(&copy), sizeof copy);
  std::memcpy(bytes_.data() + sizeof copy, &size, sizeof size);
  size_ = onHeap;
}

UnitName& UnitName::operator=(const UnitName& other) {
  if (this != &other) {
    *this = UnitName(other);
  }
  return *this;
}

}  // namespace atb::battle
