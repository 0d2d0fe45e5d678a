#include "battle/roster.hpp"

namespace atb::battle {

void Unit::tick() {
  if (unitATBVal_ >= 0) {
    --unitATBVal_;
  }
}

}  // namespace atb::battle
