// Both fonts on OpenGL: lines of mixed Japanese and ASCII text drawn into the
// game target and presented, compared with golden images.
#include <gtest/gtest.h>

#include <filesystem>

#include "gfx/frame_readback.h"
#include "gfx/golden_support.h"
#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/render_state_cache.h"
#include "lib/font_asset.h"
#include "support/font_asset_cache.h"
#include "system/chardware.h"
#include "system/csystem.h"
#include "system/cvsync.h"
#include "graphics/cwindowsfont.h"

namespace {

constexpr int kWidth = 480, kHeight = 272;

class FontGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(tools::kIpaGothicPath)) GTEST_SKIP() << "gothic face not installed";
    ASSERT_TRUE(EnsureEngineMemory());
    ASSERT_TRUE(StartGpuFrames(kWidth, kHeight));
  }
  void TearDown() override {
    ReleaseFontTextures();
    ReleaseWindowsFonts();
    StopGpuFrames();
  }
  // A font holding the characters of `texts` (CP932).
  void LoadBitmapFont(const std::vector<std::string>& texts) {
    const tools::FontAsset& asset = GothicFontAsset(tools::CollectFontCharacters(texts));
    InitBitmapFont();
    ASSERT_TRUE(LoadFontGlyphTextures(asset.tex_pack.data(), static_cast<std::int32_t>(asset.tex_pack.size()), 0));
    ASSERT_TRUE(LoadFontIconTextures(asset.button_pack.data(), static_cast<std::int32_t>(asset.button_pack.size())));
    // Blend type 11, as the loader builds the boot font.
    ASSERT_TRUE(BuildGlyphMap(asset.filter.data(), static_cast<std::int32_t>(asset.filter.size()), asset.width.data(),
                              static_cast<std::int32_t>(asset.width.size()), 0, 11));
  }
  // One frame: the game target cleared to a dark blue, `draw` on it, presented.
  template <typename F>
  std::vector<std::uint32_t> Frame(F draw) {
    return PresentedFrame([&] {
      GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF203048u, 1.0f, 0);
      draw();
    });
  }
  // Pixels brighter than the background within a rectangle of the back buffer.
  static int Lit(const std::vector<std::uint32_t>& px, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += ((px[static_cast<std::size_t>(y) * kWidth + x] >> 8) & 0xFF) > 0xA0;
    return n;
  }
  // Pixels that still show the cleared background within a rectangle.
  static int Background(const std::vector<std::uint32_t>& px, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += (px[static_cast<std::size_t>(y) * kWidth + x] & 0xFFFFFF) == 0x203048u;
    return n;
  }
};

TEST_F(FontGpu, BitmapFontDrawsMixedTextWithShadowAndIcons) {
  const std::string l1 = tools::Utf8ToCp932("ゲームを始める Start");
  const std::string l2 = tools::Utf8ToCp932("ﾊﾝｶｸ ｶﾀｶﾅ <b00と<b01で決定");
  const std::string l3 = tools::Utf8ToCp932("右寄せ: 100%");
  LoadBitmapFont({l1, l2, l3});
  const auto px = Frame([&] {
    BeginFontText(0);
    DrawBitmapText((l1 + "\\n" + l2).c_str(), 0, 20, 20, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
    DrawBitmapTextShadowColor(l3.c_str(), kTextAlignRight | kTextAlignBottom, 940, 520, 1, 0.9f, 0.3f, 1, 2.5f, 2.5f,
                              0.5f, 0.1f, 0.1f);
  });
  ASSERT_EQ(px.size(), static_cast<std::size_t>(kWidth * kHeight));
  EXPECT_GT(Lit(px, 10, 10, 240, 30), 40);  // the first line, top left
  // Around the glyphs the cells are see-through: no box behind the text or its shadow.
  EXPECT_GT(Background(px, 12, 12, 140, 28), 500);
  EXPECT_EQ(Lit(px, 10, 100, 200, 200), 0);    // nothing in the middle
  EXPECT_GT(Lit(px, 300, 230, 470, 262), 50);  // the right-aligned line, bottom right
  EXPECT_EQ(golden::Check("font_bitmap_text", px, kWidth, kHeight), "");
}

TEST_F(FontGpu, SystemFontDrawsMixedTextWhereItMeasures) {
  CreateWindowsFonts(DefaultWindowsFontConfig());
  const std::string name = tools::Utf8ToCp932("プレイヤー Vusle ①");
  const std::string chat = tools::Utf8ToCp932("チャット: こんにちは!\n2行目 line two");
  int w = 0, h = 0;
  SelectWindowsFont(3);
  MeasureWindowsFontText(name.c_str(), -1, &w, &h);
  const auto px = Frame([&] {
    SelectWindowsFont(3);
    DrawWindowsFontText(name.c_str(), 1, 480, 40, 1, 1, 1, 1);  // centred on x
    SelectWindowsFont(1);
    DrawWindowsFontText(chat.c_str(), 0, 40, 300, 0.6f, 1, 0.6f, 1);
  });
  ASSERT_EQ(px.size(), static_cast<std::size_t>(kWidth * kHeight));
  // The name lies within its measured rectangle, centred on x = 240 pixels.
  EXPECT_GT(Lit(px, 240 - w / 2, 20, 240 + w / 2, 20 + h), 50);
  EXPECT_EQ(Lit(px, 0, 20, 240 - w / 2 - 2, 20 + h), 0);
  EXPECT_EQ(Lit(px, 240 + w / 2 + 2, 20, kWidth, 20 + h), 0);
  EXPECT_EQ(golden::Check("font_system_text", px, kWidth, kHeight), "");
}

}  // namespace
