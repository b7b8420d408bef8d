// The frame path on OpenGL: the game target drawn onto the back buffer as one
// quad, with bars by the fit rule.
#include <gtest/gtest.h>

#include "gfx/frame_readback.h"
#include "gfx/golden_support.h"
#include "graphics/demo_shader_bank.h"
#include "system/recording_device.h"

namespace {

class PresentGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartGpuFrames(64, 48));  // a 4:3 back buffer
  }
  void TearDown() override {
    SetScreenFitForTest(false, false, 0, 0);
    StopGpuFrames();
  }
  // One frame whose game target is cleared to `argb`; returns the back buffer.
  std::vector<std::uint32_t> Frame(std::uint32_t argb) {
    std::vector<std::uint32_t> px = ClearedFrame(argb);
    // The presentation writes colour only (the shown back buffer has no alpha).
    for (auto& p : px) p |= 0xFF000000u;
    return px;
  }
};

TEST_F(PresentGpu, ClearedGameTargetIsLetterboxedWhenFitting) {
  SetScreenFitForTest(true, true, 64, 48);
  const auto px = Frame(0xFF3060A0u);
  ASSERT_EQ(px.size(), 64u * 48u);
  // Bars of 6 rows at the top and the bottom (0.125 of 48), cleared to black.
  EXPECT_EQ(px[2 * 64 + 30], 0xFF000000u);
  EXPECT_EQ(px[45 * 64 + 30], 0xFF000000u);
  EXPECT_EQ(px[7 * 64 + 0], 0xFF3060A0u);
  EXPECT_EQ(px[40 * 64 + 63], 0xFF3060A0u);
  EXPECT_EQ(golden::Check("present_letterbox", px, 64, 48), "");
}

TEST_F(PresentGpu, WindowWithoutFitFillsTheBackBuffer) {
  SetScreenFitForTest(true, false, 64, 48);
  const auto px = Frame(0xFF3060A0u);
  ASSERT_EQ(px.size(), 64u * 48u);
  EXPECT_EQ(px[0], 0xFF3060A0u);
  EXPECT_EQ(px[47 * 64 + 63], 0xFF3060A0u);
}

TEST_F(PresentGpu, ResetToANewSizeKeepsDrawing) {
  SetScreenFitForTest(true, true, 64, 48);
  Frame(0xFF000000u);
  DisplayModeRecord rec;
  ReadDisplayMode(&rec);
  rec.width = 48;
  rec.height = 48;
  ResetRenderDevice(rec);
  SetScreenFitForTest(true, true, 48, 48);
  const auto px = Frame(0xFF20C040u);
  ASSERT_EQ(px.size(), 48u * 48u);
  // Square: bars of 0.21875 x 48 = 10.5 rows at the top and the bottom.
  EXPECT_EQ(px[5 * 48 + 20], 0xFF000000u);
  EXPECT_EQ(px[24 * 48 + 20], 0xFF20C040u);
  EXPECT_EQ(px[43 * 48 + 20], 0xFF000000u);
}

}  // namespace
