#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "lib/texture_pack_pictures.h"

namespace {

std::uint8_t Alpha(const Bytes& rgba, std::uint32_t size, std::uint32_t x, std::uint32_t y) {
  return rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3];
}

// A shadow is a round soft blot: dark in the middle, fading to clear at the
// circle's rim, clear in the corners, so that it never shows as a square.
TEST(ShadowDisc, DarkInTheMiddleClearAtTheRimAndCorners) {
  const std::uint32_t n = 64;
  const Bytes rgba = tools::DrawShadowDisc(n, 0x102030, 0.6f);
  ASSERT_EQ(rgba.size(), static_cast<std::size_t>(n) * n * 4);
  EXPECT_EQ(rgba[0], 0x10);
  EXPECT_EQ(rgba[1], 0x20);
  EXPECT_EQ(rgba[2], 0x30);
  EXPECT_EQ(Alpha(rgba, n, n / 2, n / 2), 153) << "0.6 of full";
  for (std::uint32_t c : {0u, n - 1}) {
    EXPECT_EQ(Alpha(rgba, n, c, 0), 0);
    EXPECT_EQ(Alpha(rgba, n, c, n - 1), 0);
  }
  EXPECT_EQ(Alpha(rgba, n, 0, n / 2), 0) << "the rim on the edge's middle";
  // From the middle out along a row the alpha never grows, and it is soft:
  // more than a few distinct steps between full and clear.
  int steps = 0;
  for (std::uint32_t x = n / 2; x + 1 < n; ++x) {
    EXPECT_GE(Alpha(rgba, n, x, n / 2), Alpha(rgba, n, x + 1, n / 2)) << x;
    steps += Alpha(rgba, n, x, n / 2) != Alpha(rgba, n, x + 1, n / 2);
  }
  EXPECT_GE(steps, 8);
  // The same round fall in every direction.
  EXPECT_EQ(Alpha(rgba, n, n / 2 + 20, n / 2), Alpha(rgba, n, n / 2, n / 2 + 20));
}

TEST(ShadowDisc, RefusesSizesAndDarknessOutOfRange) {
  EXPECT_THROW(tools::DrawShadowDisc(1, 0, 0.5f), std::runtime_error);
  EXPECT_THROW(tools::DrawShadowDisc(2048, 0, 0.5f), std::runtime_error);
  EXPECT_THROW(tools::DrawShadowDisc(32, 0, 1.5f), std::runtime_error);
  EXPECT_THROW(tools::DrawShadowDisc(32, 0, -0.1f), std::runtime_error);
  EXPECT_FALSE(tools::ShadowDiscPack(32, 0, 0.5f).empty());
}

}  // namespace
