#include "engine/text_buffer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::size_t kText = std::size_t{1} << 20;

// A buffer that held a text and was cleared takes the room asked for, not twice its old room.
TEST(RedactTextBuffer, AClearedBufferGrowsToTheSizeAsked) {
  for (const std::size_t asked : {kText + 1, kText + kText / 16 + 64, 2 * kText - 1}) {
    std::string buffer(kText, 'x');
    buffer.clear();
    mv::engine::reserve_text(buffer, asked);
    EXPECT_GE(buffer.capacity(), asked);
    EXPECT_LT(buffer.capacity(), asked + 4096) << asked;
  }
}

TEST(RedactTextBuffer, ABufferWithTextKeepsIt) {
  std::string buffer(kText, 'x');
  mv::engine::reserve_text(buffer, kText + kText / 16);
  EXPECT_GE(buffer.capacity(), kText + kText / 16);
  EXPECT_EQ(buffer, std::string(kText, 'x'));
}

TEST(RedactTextBuffer, ABufferWithRoomEnoughIsLeftAlone) {
  std::string buffer;
  buffer.reserve(2 * kText);
  const char* data = buffer.data();
  mv::engine::reserve_text(buffer, kText);
  EXPECT_EQ(buffer.data(), data);
}

}  // namespace
