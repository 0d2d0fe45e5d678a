// The growable buffer (console/growable_buffer) against a std::string doing the same: every
// byte kept across growth past its first block and past the pages it makes ready ahead, however
// it is written and taken.
#include "console/growable_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace {

using atb::console::GrowableBuffer;

// Random operations, each done on the buffer and on a string, compared after each: sizes from a
// byte to past the megabyte it makes ready at a time.
TEST(GrowableBufferTest, HoldsWhatAStringWouldHold) {
  std::mt19937 random(20240611);
  const auto below = [&random](std::size_t bound) {
    return bound == 0 ? std::size_t{0}
                      : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  };
  GrowableBuffer buffer;
  std::string model;
  std::string text;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    // Mostly short words, now and then a long block.
    const std::size_t length = below(20) == 0 ? below(std::size_t{3} << 20) : below(40);
    text.assign(length, static_cast<char>('a' + step % 26));
    switch (below(10)) {
      case 0:
        buffer.append(text);
        model += text;
        break;
      case 1:
        buffer.append('!');
        model += '!';
        break;
      case 2:
      case 3:
        buffer.append(text, '\n');
        model += text + '\n';
        break;
      case 4: {
        // Written in place, in two pieces, after one check of the room.
        char* at = buffer.roomFor(text.size() + 1);
        at = std::copy(text.begin(), text.end(), at);
        *at++ = ';';
        buffer.endAt(at);
        model += text + ';';
        break;
      }
      case 5: {
        const std::size_t kept = below(model.size() + 1);
        buffer.shrink(kept);
        model.resize(kept);
        break;
      }
      case 6: {
        const std::size_t at = below(model.size() + 1);
        const std::size_t count = below(model.size() - at + 2);
        buffer.erase(at, count);
        model.erase(std::min(at, model.size()), count);
        break;
      }
      case 7: {
        const std::size_t count = below(model.size() + 2);
        buffer.consume(count);
        model.erase(0, count);
        break;
      }
      case 8:
        if (below(10) == 0) {
          buffer.release();
          model.clear();
        } else if (below(5) == 0) {
          buffer.clear();
          model.clear();
        }
        break;
      default: {
        // Read into in place, as a journal is loaded: what was there before is overwritten.
        char* at = buffer.resizeForOverwrite(text.size());
        std::copy(text.begin(), text.end(), at);
        model = text;
        break;
      }
    }
    ASSERT_EQ(buffer.size(), model.size());
    ASSERT_EQ(buffer.empty(), model.empty());
    ASSERT_TRUE(buffer.view() == model) << "the bytes differ";
  }
}

}  // namespace
