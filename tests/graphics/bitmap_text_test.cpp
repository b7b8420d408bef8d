#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/ctexture.h"
#include "system/csystem.h"

namespace {

struct Draw {
  const DeviceTexture* texture;
  bool icon;
  std::vector<Vertex36> vertices;
};

class RecordingSink final : public TextDrawSink {
 public:
  void DrawGlyphQuads(const DeviceTexture* page, const Vertex36* v, int n) override {
    draws.push_back({page, false, std::vector<Vertex36>(v, v + n)});
  }
  void DrawIcon(const DeviceTexture* icon, const Vertex36 corners[4]) override {
    draws.push_back({icon, true, std::vector<Vertex36>(corners, corners + 4)});
  }
  std::vector<Draw> draws;
};

// Font with two glyph pages (page 1 holds glyph 256 onwards) and three icons;
// icon 1 and page 1 may be left without a texture.
class BitmapTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestFontLayout font = ProportionalFont(true);  // double-byte glyphs on page 1
    BuildTestFont(font);
    AllocateSets(true, true);
    SetTextDrawSink(&sink_);
  }
  // Entries left without a source have no texture.
  void AllocateSets(bool page1, bool icon1) {
    ReleaseFontTextures();
    GetFontGlyphTextures().Allocate("pages", 2);
    GetFontGlyphTextures().SetEntrySource(&pages_[0], 0);
    if (page1) GetFontGlyphTextures().SetEntrySource(&pages_[1], 1);
    GetFontIconTextures().Allocate("icons", 3);
    for (int i = 0; i < 3; ++i)
      if (i != 1 || icon1) GetFontIconTextures().SetEntrySource(&icons_[i], i);
    SetTextDrawSink(&sink_);
  }
  void TearDown() override {
    SetTextDrawSink(nullptr);
    ReleaseFontTextures();
  }
  // Pixel left/top of a quad's top-left corner.
  static float Left(const Vertex36* q) { return q[0].x * 960; }
  static float Top(const Vertex36* q) { return q[0].y * 544; }

  DeviceTexture pages_[2];
  DeviceTexture icons_[3];
  RecordingSink sink_;
};

TEST_F(BitmapTextTest, PlacesProportionalGlyphsWithShadowFirst) {
  DrawBitmapText("AB", 0, 100, 50, 1, 0.5f, 0.25f, 0.75f, 2, 2, 0.5f, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(sink_.draws.size(), 2u);  // shadow pass, then the text
  const Draw& shadow = sink_.draws[0];
  const Draw& text = sink_.draws[1];
  EXPECT_EQ(text.texture, &pages_[0]);
  ASSERT_EQ(text.vertices.size(), 8u);
  // scale x 0.8, scale y 1; "A" advance 20 in a 40 cell: left = -10.
  EXPECT_FLOAT_EQ(Left(&text.vertices[0]), std::trunc(-10 * 0.8f + 100));
  EXPECT_FLOAT_EQ(text.vertices[1].x * 960, std::trunc(30 * 0.8f + 100));
  EXPECT_FLOAT_EQ(Top(&text.vertices[0]), 50);
  EXPECT_FLOAT_EQ(text.vertices[2].y * 544, 90);
  // "B" (advance 10) starts at pen 20, one letter spacing (-1) further left.
  EXPECT_FLOAT_EQ(Left(&text.vertices[4]), std::trunc((20 - 15) * 0.8f - 0.8f + 100));
  // Glyph cell of code 1: column 1, row 0.
  EXPECT_FLOAT_EQ(text.vertices[4].u, 1 / 16.0f);
  EXPECT_FLOAT_EQ(text.vertices[7].u, 2 / 16.0f);
  EXPECT_FLOAT_EQ(text.vertices[7].v, 1 / 16.0f);
  for (const auto& v : text.vertices) {
    EXPECT_FLOAT_EQ(v.z, 0.5f);
    EXPECT_FLOAT_EQ(v.g, 0.5f);
    EXPECT_FLOAT_EQ(v.a, 0.75f);
  }
  for (std::size_t i = 0; i < shadow.vertices.size(); ++i) {
    EXPECT_FLOAT_EQ(shadow.vertices[i].x * 960, text.vertices[i].x * 960 + 2);
    EXPECT_FLOAT_EQ(shadow.vertices[i].y * 544, text.vertices[i].y * 544 + 2);
    EXPECT_FLOAT_EQ(shadow.vertices[i].r, 0);
    EXPECT_FLOAT_EQ(shadow.vertices[i].a, 0.75f);
  }
  // Spacing given for one call is not kept.
  EXPECT_EQ(GetTextSettings().letter_spacing, -1);
}

TEST_F(BitmapTextTest, NoShadowBitAndShadowColour) {
  DrawBitmapText("A", kTextNoShadow, 0, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  EXPECT_EQ(sink_.draws.size(), 1u);
  sink_.draws.clear();
  DrawBitmapTextShadowColor("A", 0, 0, 0, 1, 1, 1, 0.5f, 2, 2, 0.2f, 0.4f, 0.6f);
  ASSERT_EQ(sink_.draws.size(), 2u);
  EXPECT_FLOAT_EQ(sink_.draws[0].vertices[0].r, 0.2f);
  EXPECT_FLOAT_EQ(sink_.draws[0].vertices[0].b, 0.6f);
  EXPECT_FLOAT_EQ(sink_.draws[0].vertices[0].a, 0.5f);
}

TEST_F(BitmapTextTest, DrawsPagesInOrderAndBreaksLines) {
  // Double-byte glyphs are on page 1, single-byte ones on page 0.
  DrawBitmapText(
      "\x82\xA0"
      "A\\nB\n\x8A\xBF",
      kTextNoShadow, 0, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, 4);
  ASSERT_EQ(sink_.draws.size(), 4u);
  EXPECT_EQ(sink_.draws[0].texture, &pages_[0]);  // "A"
  EXPECT_EQ(sink_.draws[1].texture, &pages_[1]);  // "あ"
  EXPECT_EQ(sink_.draws[2].texture, &pages_[0]);  // "B" on line 1
  EXPECT_EQ(sink_.draws[3].texture, &pages_[1]);  // "漢" on line 2
  // Line n's top: n x (line height + line spacing) x scale y.
  EXPECT_FLOAT_EQ(Top(sink_.draws[2].vertices.data()), 36 + 4);
  EXPECT_FLOAT_EQ(Top(sink_.draws[3].vertices.data()), 2 * (36 + 4));
  // "あ" is the first glyph of line 0; "A" follows it.
  EXPECT_FLOAT_EQ(Left(sink_.draws[1].vertices.data()), std::trunc(-4 * 0.8f));
  EXPECT_FLOAT_EQ(Left(sink_.draws[0].vertices.data()), std::trunc((32 - 10) * 0.8f - 0.8f));
  EXPECT_EQ(GetTextSettings().line_spacing, 0);  // restored after the call
}

struct AlignCase {
  TextAlignFlags flags;
  float start0, start1, top;
};

TEST_F(BitmapTextTest, AlignsLinesAndBlock) {
  // Widths at size 2: "AB" (20+10-1) x 0.8 = 23.2, "A" 16; height 2 x 36.
  const AlignCase cases[] = {
      {0, 500, 500, 200},
      {kTextAlignRight, 500 - 23.2f, 500 - 16, 200},
      {kTextAlignCenter, 500 - 11.6f, 500 - 8, 200},
      {kTextAlignBottom, 500, 500, 200 - 72},
      {kTextAlignMiddle | kTextAlignCenter, 500 - 11.6f, 500 - 8, 200 - 36},
  };
  for (const auto& c : cases) {
    float starts[kMaxTextLines];
    float top = 0;
    ASSERT_TRUE(LayoutTextLines(starts, &top, 500, "AB\nA", 200, 1, 1, c.flags));
    EXPECT_FLOAT_EQ(starts[0], c.start0) << c.flags;
    EXPECT_FLOAT_EQ(starts[1], c.start1) << c.flags;
    EXPECT_FLOAT_EQ(top, c.top) << c.flags;
  }
  float starts[kMaxTextLines];
  float top = 0;
  EXPECT_TRUE(LayoutTextLines(starts, &top, 5, "\n", 6, 1, 1, 0));  // not measured without alignment
  EXPECT_FALSE(LayoutTextLines(starts, &top, 5, "\n", 6, 1, 1, kTextAlignRight));
  // A right-aligned text ends at x: the last glyph's cell is centred on its advance.
  DrawBitmapText("AB", kTextAlignRight | kTextNoShadow, 500, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(sink_.draws.size(), 1u);
  const float b_advance_end = sink_.draws[0].vertices[5].x * 960 - (40 - 10) * 0.5f * 0.8f;
  EXPECT_NEAR(b_advance_end, 500, 1.0f);
  sink_.draws.clear();
  DrawBitmapText("\n", kTextAlignRight, 500, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  EXPECT_TRUE(sink_.draws.empty());
}

TEST_F(BitmapTextTest, SixtyFifthGlyphOfAPageIsASecondFlush) {
  const std::string text(65, 'A');
  DrawBitmapText(text.c_str(), kTextNoShadow, 0, 0, 1, 1, 1, 1, 0.1f, 0.1f, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(sink_.draws.size(), 2u);
  EXPECT_EQ(sink_.draws[0].vertices.size(), 64u * 4);
  EXPECT_EQ(sink_.draws[1].vertices.size(), 4u);
}

TEST_F(BitmapTextTest, CullsAgainstTheTarget) {
  // First glyph below the target: nothing at all.
  DrawBitmapText("A\nA", 0, 0, 600, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  EXPECT_TRUE(sink_.draws.empty());
  // A line running past the right edge is cut; the next line is still drawn.
  std::string text(100, 'A');
  text += "\nB";
  DrawBitmapText(text.c_str(), kTextNoShadow, 0, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  int glyphs = 0;
  bool saw_b = false;
  for (const auto& d : sink_.draws) {
    for (std::size_t i = 0; i < d.vertices.size(); i += 4) {
      EXPECT_LE(d.vertices[i].x, 1.0f);
      if (d.vertices[i].u == 1 / 16.0f) saw_b = true;
      ++glyphs;
    }
  }
  EXPECT_LT(glyphs, 100);
  EXPECT_TRUE(saw_b);
  // A line starting left of the target is drawn from its first visible glyph.
  sink_.draws.clear();
  DrawBitmapText("AAAAAAAAAA", kTextNoShadow, -60, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(sink_.draws.size(), 1u);
  EXPECT_LT(sink_.draws[0].vertices.size(), 40u);
  EXPECT_GE(sink_.draws[0].vertices[1].x, 0.0f);
}

TEST_F(BitmapTextTest, DrawsIconsAndSkipsThoseWithoutTexture) {
  AllocateSets(true, false);  // icon 1 has no texture
  DrawBitmapText("A<b00B<b01<b07<b-1", kTextNoShadow, 100, 0, 1, 1, 1, 0.5f, 2, 2, 0.25f, kKeepSpacing, kKeepSpacing);
  std::vector<const Draw*> icons;
  for (const auto& d : sink_.draws)
    if (d.icon) icons.push_back(&d);
  ASSERT_EQ(icons.size(), 1u);  // only icon 0 has a texture
  EXPECT_EQ(icons[0]->texture, &icons_[0]);
  const Vertex36* q = icons[0]->vertices.data();
  // After "A" (pen 20, one glyph drawn): offset 1 x -1 + 20; left = 19 x 0.8 + 100, 64 x 0.8 wide.
  EXPECT_FLOAT_EQ(q[0].x * 960, 19 * 0.8f + 100);
  EXPECT_FLOAT_EQ((q[1].x - q[0].x) * 960, 64 * 0.8f);
  EXPECT_FLOAT_EQ((q[2].y - q[0].y) * 544, 64);
  EXPECT_FLOAT_EQ(q[0].a, 0.5f);
  EXPECT_FLOAT_EQ(q[0].z, 0.25f);
  EXPECT_FLOAT_EQ(q[3].u, 1);
  // "B" moves right by the icon's advance (64 - 1) x 0.8.
  const Draw& b = sink_.draws.back();
  EXPECT_FALSE(b.icon);
  EXPECT_NEAR(b.vertices[0].x * 960, std::trunc((20 - 15) * 0.8f - 0.8f + 100 + 63 * 0.8f), 1.0f);
}

TEST_F(BitmapTextTest, PagesWithoutTextureAreSkipped) {
  AllocateSets(false, true);
  DrawBitmapText(
      "\x82\xA0"
      "A",
      0, 0, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(sink_.draws.size(), 2u);  // page 0 only, shadow and text
  for (const auto& d : sink_.draws) EXPECT_EQ(d.texture, &pages_[0]);
  sink_.draws.clear();
  ReleaseFontTextures();
  DrawBitmapText("A<b00", 0, 0, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  EXPECT_TRUE(sink_.draws.empty());
}

TEST_F(BitmapTextTest, MoreThanSixtyFourLinesAreCut) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "A\n";
  DrawBitmapText(text.c_str(), kTextAlignRight | kTextNoShadow, 900, 0, 1, 1, 1, 1, 0.05f, 0.05f, 0, kKeepSpacing,
                 kKeepSpacing);
  EXPECT_EQ(sink_.draws.size(), 64u);
  DrawBitmapText(nullptr, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0);
  EXPECT_EQ(sink_.draws.size(), 64u);
}

TEST_F(BitmapTextTest, MalformedTextsStayInsideTheString) {
  const char* texts[] = {"\x82", "A\x82", "\x82\n\x82", "<b", "<b1", "\\", "\xFF\xFD\x80"};
  for (const char* t : texts) {
    const std::size_t n = std::char_traits<char>::length(t) + 1;
    std::vector<char> exact(t, t + n);  // ASan sees any read past the terminator
    sink_.draws.clear();
    DrawBitmapText(exact.data(), kTextNoShadow | kTextAlignCenter, 400, 100, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing,
                   kKeepSpacing);
    EXPECT_FALSE(sink_.draws.empty()) << t;
  }
}

TEST_F(BitmapTextTest, MonospacedFontLaysOutCellsAndSkipsSpaces) {
  BuildTestFont({{0x82, 0x60, 0x82, 0x61}, {0, 40, 40, 36, 32}});
  AllocateSets(true, true);  // a new font starts without textures
  DrawBitmapText("A B", kTextNoShadow, 0, 0, 1, 1, 1, 1, 2, 2, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(sink_.draws.size(), 1u);
  ASSERT_EQ(sink_.draws[0].vertices.size(), 8u);  // the space draws nothing but takes its cell
  const Vertex36* b = &sink_.draws[0].vertices[4];
  // Cells 4 (two full-width cells before it): left 4 x 16, index 2 x -1.
  EXPECT_FLOAT_EQ(b[0].x * 960, std::trunc(64 * 0.8f - 2 * 0.8f));
  EXPECT_FLOAT_EQ(b[2].y * 544, 36);  // a monospaced cell is one line high
}

}  // namespace
