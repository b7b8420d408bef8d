// The title's version line through the bitmap text, recorded instead of drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/ctexture.h"
#include "sysmenu/title_version.h"

namespace {

class RecordingSink final : public TextDrawSink {
 public:
  void DrawGlyphQuads(const DeviceTexture*, const Vertex36* v, int n) override { runs.emplace_back(v, v + n); }
  void DrawIcon(const DeviceTexture*, const Vertex36*) override { ++icons; }
  std::vector<std::vector<Vertex36>> runs;
  int icons = 0;
};

// Printable ASCII, each 16 text units wide, in cells of 40 x 40 on one page.
class TitleVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::uint8_t> list, metrics = {0, 40, 40, 36, 32};
    for (int c = 0x20; c <= 0x7E; ++c) {
      list.push_back(static_cast<std::uint8_t>(c));
      metrics.push_back(16);
    }
    InitBitmapFont();
    ASSERT_TRUE(BuildGlyphMap(list.data(), static_cast<std::int32_t>(list.size()), metrics.data(),
                              static_cast<std::int32_t>(metrics.size()), 0, 11));
    GetFontGlyphTextures().Allocate("page", 1);
    GetFontGlyphTextures().SetEntrySource(&page_, 0);
    SetTextDrawSink(&sink_);
  }
  void TearDown() override {
    SetTextDrawSink(nullptr);
    ReleaseFontTextures();
  }
  DeviceTexture page_;
  RecordingSink sink_;
};

TEST_F(TitleVersionTest, DrawsTheVersionRightAlignedAtTheTopWithoutShadow) {
  DrawTitleVersion();
  ASSERT_EQ(sink_.runs.size(), 1u);  // one page, no shadow pass
  const std::vector<Vertex36>& v = sink_.runs[0];
  ASSERT_EQ(v.size() % 4, 0u);
  // The glyph cells spell the text.
  std::string text;
  for (std::size_t q = 0; q < v.size(); q += 4) {
    const int column = static_cast<int>(std::lround(v[q].u * 16)), row = static_cast<int>(std::lround(v[q].v * 16));
    text.push_back(static_cast<char>(0x20 + row * 16 + column));
    EXPECT_EQ(v[q].r + v[q].g + v[q].b + v[q].a, 4.0f);  // white, opaque
  }
  EXPECT_EQ(text, "Ver. 1.09");
  // Full size, as tall as the help bar's text: a 40-unit cell is 20 units
  // high and the block is centred on y 12.
  const float top = v[0].y * 544, bottom = v[2].y * 544;
  EXPECT_NEAR(bottom - top, 20, 1);
  EXPECT_NEAR((top + bottom) / 2, 12, 1.5);
  // The line ends at x 958: the last glyph's cell reaches just past it.
  const float right = v.back().x * 960;
  EXPECT_GT(right, 955);
  EXPECT_LT(right, 966);
}

}  // namespace
