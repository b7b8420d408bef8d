/*
 * Checks the window fonts against an installed face file: how pixel heights and the layout scale
 * derive from the back buffer size, which font stays selected, and how text is measured and
 * placed. The fixture sets a 1280 x 720 back buffer before it creates the fonts, because their
 * sizes come from it. Expected positions rest on a 960 x 544 layout stretched to the back buffer.
 * Colour packing needs no font, so its test runs outside the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/font/cp932.h"
#include "platform/font/text_raster.h"
#include "system/csystem.h"
#include "graphics/cwindowsfont.h"

namespace {

class WindowsFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(font::kGothicFacePath)) GTEST_SKIP() << "gothic face not installed";
    SetBackBufferSize(1280, 720);
    CreateWindowsFonts(DefaultWindowsFontConfig());
  }
  void TearDown() override { ReleaseWindowsFonts(); }
};

TEST_F(WindowsFontTest, FontsFollowTheBackBufferHeight) {
  EXPECT_EQ(GetWindowsFontPixelHeight(0), 21);  // 720 / 544 x 16
  EXPECT_EQ(GetWindowsFontPixelHeight(3), 42);
  EXPECT_EQ(GetWindowsFontPixelHeight(4), 0);
  ReleaseWindowsFontObjects();
  SetBackBufferSize(1920, 1080);
  RestoreWindowsFonts();
  // Heights are truncated, not rounded: 1080 / 544 x 16 = 31.76 gives 31.
  EXPECT_EQ(GetWindowsFontPixelHeight(0), 31);
  // The scale follows the width, 1920 / 960 = 2.0; the height ratio would give about 1.985.
  EXPECT_FLOAT_EQ(GetWindowsFontScale(), 2.0f);
}

TEST_F(WindowsFontTest, SelectionKeepsItsValueForIndexesOutOfRange) {
  SelectWindowsFont(2);
  EXPECT_EQ(GetSelectedWindowsFont(), 2);
  SelectWindowsFont(7);
  EXPECT_EQ(GetSelectedWindowsFont(), 2);
  SelectWindowsFont(-1);
  EXPECT_EQ(GetSelectedWindowsFont(), 2);
  ReleaseWindowsFonts();
  SelectWindowsFont(0);  // no font: nothing changes
  EXPECT_EQ(GetSelectedWindowsFont(), 2);
}

TEST_F(WindowsFontTest, MeasuresLinesAndMatchesTheRenderedBitmap) {
  int w = 0, h = 0;
  MeasureWindowsFontText("ABC", 0, &w, &h);
  EXPECT_GT(w, 20);
  EXPECT_EQ(h, 21);
  int w2 = 0, h2 = 0;
  MeasureWindowsFontText("ABC\nA", 0, &w2, &h2);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(h2, 42);
  // Full-width characters are one em wide, and bigger fonts measure bigger.
  int wj = 0, hj = 0;
  MeasureWindowsFontText("\x82\xA0\x82\xA2", 3, &wj, &hj);
  EXPECT_NEAR(wj, 2 * 42, 2);
  EXPECT_EQ(hj, 42);
  font::TextRaster raster;
  ASSERT_TRUE(raster.Open(font::kGothicFacePath, 21, 400, false));
  const auto text = font::Cp932ToUtf32("Vusle \x83\x6F\x83\x58\x83\x8B");
  int mw = 0, mh = 0;
  raster.Measure(text, &mw, &mh);
  const font::TextBitmap bmp = raster.Render(text);
  EXPECT_EQ(bmp.width, mw);
  EXPECT_EQ(bmp.height, mh);
  int inked = 0;
  // Counting strong coverage makes a blank bitmap of the right size fail.
  for (auto c : bmp.coverage) inked += c > 128;
  EXPECT_GT(inked, 50);
  // Out of range, empty slots and no text measure nothing.
  const struct {
    const char* text;
    int index;
  } none[] = {{"A", 10}, {"A", 5}, {nullptr, 0}, {"", 0}};
  // w and h still hold the size of "ABC" here, so the first row proves that zeros are really
  // written.
  for (const auto& c : none) {
    MeasureWindowsFontWidth(c.text, c.index, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
}

TEST_F(WindowsFontTest, TextRectangleFollowsTheFlags) {
  SelectWindowsFont(0);
  int w = 0, h = 0;
  MeasureWindowsFontText("AB", -1, &w, &h);
  // The layout point (300, 100) lands on pixel (400, 132), as 132.35 is truncated.
  const int x = static_cast<int>(1280.0f / 960 * 300), y = static_cast<int>(720.0f / 544 * 100);
  const struct {
    std::uint32_t flags;
    WindowsFontRect rect;
  } cases[] = {
      {0, {x, y, x + 1000, y + 1000}},
      {1, {x - static_cast<int>(w * 0.5f), y, x - static_cast<int>(w * 0.5f) + w, y + h}},
      {2, {x - w, y, x, y + h}},
      {4, {x, y - static_cast<int>(h * 0.5f), x + w, y - static_cast<int>(h * 0.5f) + h}},
      {8 | 2, {x - w, y - h, x, y}},
  };
  for (const auto& c : cases) {
    const WindowsFontRect r = ComputeTextRect("AB", c.flags, 300, 100);
    EXPECT_EQ(r.left, c.rect.left) << c.flags;
    EXPECT_EQ(r.top, c.rect.top) << c.flags;
    EXPECT_EQ(r.right, c.rect.right) << c.flags;
    EXPECT_EQ(r.bottom, c.rect.bottom) << c.flags;
  }
}

TEST(WindowsFontColorTest, ChannelsAreTruncated) {
  EXPECT_EQ(ToD3DColor(1, 1, 1, 1), 0xFFFFFFFFu);
  // 0.999 x 255 = 254.7 becomes FE and 0.5 x 255 = 127.5 becomes 7F; the arguments run red, green,
  // blue, alpha, while alpha takes the top byte.
  EXPECT_EQ(ToD3DColor(0.999f, 0, 0.5f, 1), 0xFFFE007Fu);
  EXPECT_EQ(ToD3DColor(0, 0, 0, 0), 0u);
}

}  // namespace
