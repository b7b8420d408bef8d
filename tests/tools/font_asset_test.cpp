#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/bitmap_font.h"
#include "lib/font_asset.h"

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(FontAssetTest, GlyphSetCoversAsciiKanaAndTheTextsWithoutRepeats) {
  const std::string text = tools::Utf8ToCp932("ゲーム開始 Vusle 開始");
  const auto chars = tools::CollectFontCharacters({text});
  ASSERT_GE(chars.size(), 95u + 63u);
  EXPECT_EQ(chars[0], 0x20);
  EXPECT_EQ(chars[94], 0x7E);
  EXPECT_EQ(chars[95], 0xA1);
  EXPECT_EQ(chars[95 + 62], 0xDF);
  // The kanji of the text appear once each, at the end.
  const std::string kai = tools::Utf8ToCp932("開"), shi = tools::Utf8ToCp932("始");
  const std::string tail(chars.end() - 4, chars.end());
  EXPECT_EQ(tail, kai + shi);
  EXPECT_THROW(tools::Utf8ToCp932("\xF0\x9F\x98\x80"), std::runtime_error);  // not in the code page
}

TEST(FontAssetTest, BuildsPagesMetricsAndPacksTheFontReads) {
  if (!std::filesystem::exists(tools::kIpaGothicPath)) GTEST_SKIP() << "gothic face not installed";
  const auto chars = tools::CollectFontCharacters({tools::Utf8ToCp932("開始")});
  const tools::FontAsset asset = tools::BuildFontAsset(tools::kIpaGothicPath, chars);
  int singles = 0, glyphs = 0;
  for (std::size_t i = 0; i < chars.size(); ++glyphs) {
    if (IsLeadByte(chars[i])) {
      i += 2;
    } else {
      ++singles;
      ++i;
    }
  }
  ASSERT_EQ(asset.width.size(), 5u + singles);
  EXPECT_EQ(asset.width[1], tools::kFontCellUnits);
  EXPECT_EQ(asset.width[4], tools::kFontFullAdvance);
  EXPECT_EQ(asset.pages.size(), static_cast<std::size_t>((glyphs + 255) / 256));
  EXPECT_EQ(asset.icons.size(), static_cast<std::size_t>(tools::kFontIconCount));
  EXPECT_EQ(Le32(asset.tex_pack, 4), asset.pages.size());
  // Pages carry their mip levels down to 4 x 4: 1024 ... 4 is nine levels.
  for (const auto& page : asset.pages) {
    ASSERT_GT(page.size(), 128u);
    EXPECT_EQ(std::string(page.begin(), page.begin() + 4), "DDS ");
    EXPECT_EQ(Le32(page, 28), 9u);
  }
  EXPECT_EQ(Le32(asset.button_pack, 4), asset.icons.size());
  // The font built from it: "A" is glyph 33, "開" the next-to-last glyph.
  InitBitmapFont();
  ASSERT_TRUE(BuildGlyphMap(asset.filter.data(), static_cast<std::int32_t>(asset.filter.size()), asset.width.data(),
                            static_cast<std::int32_t>(asset.width.size()), 0, 11));
  EXPECT_EQ(GlyphCodeSingle('A'), 'A' - 0x20);
  EXPECT_EQ(GlyphCodeDouble(0x8A4A), glyphs - 2);  // 開
  // The gothic face is fixed pitch: every half-width glyph is half the full width.
  EXPECT_EQ(GlyphAdvanceSingle('W'), tools::kFontFullAdvance / 2);
  EXPECT_EQ(GlyphAdvanceSingle('i'), tools::kFontFullAdvance / 2);
  EXPECT_EQ(GlyphAdvanceSingle(0xB1), tools::kFontFullAdvance / 2);
}

}  // namespace
