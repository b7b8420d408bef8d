#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "font_fixture.h"
#include "graphics/bitmap_font.h"

namespace {

struct ClassifyCase {
  const char* text;
  int kind;
  int code;
  int bytes;
};

TEST(BitmapFontTest, ClassifiesAndLooksUpEachKindOfCharacter) {
  BuildTestFont(ProportionalFont());
  const ClassifyCase cases[] = {
      {"A", kTextCharSingle, 0, 1},
      {"B", kTextCharSingle, 1, 1},
      {" ", kTextCharSingleSpace, 2, 1},
      {"\xB1", kTextCharSingle, 4, 1},      // half-width katakana
      {"\x82\xA0", kTextCharDouble, 5, 2},  // hiragana
      {"\x8A\xBF", kTextCharDouble, 6, 2},  // kanji
      {"\x81\x40", kTextCharFullWidthSpace, 0, 2},
      {"Z", kTextCharSingle, 0, 1},         // no glyph: code 0
      {"\x88\x9F", kTextCharDouble, 0, 2},  // no glyph
      {"\n", kTextCharNewline, 0, 1},
      {"\\n", kTextCharLineBreakEscape, 0, 2},
      {"\\x", kTextCharSingle, 0, 1},  // a lone backslash is a character
      {"<b07", kTextCharIconEscape, 0, 4},
      {"<b0", kTextCharSingle, 3, 1},  // cut short: an ordinary "<"
      {"<b", kTextCharSingle, 3, 1},
  };
  for (const auto& c : cases) {
    const TextChar tc = ClassifyTextAt(c.text);
    EXPECT_EQ(tc.kind, c.kind) << c.text;
    EXPECT_EQ(tc.code, c.code) << c.text;
    EXPECT_EQ(tc.bytes, c.bytes) << c.text;
  }
  const BitmapFont& f = GetBitmapFont();
  EXPECT_EQ(f.cell_width, 40);
  EXPECT_EQ(f.line_height, 36);
  EXPECT_EQ(f.full_width_advance, 32);
  EXPECT_TRUE(f.has_single_byte_glyphs);
  EXPECT_EQ(GetTextSettings().blend_type, 11);
  EXPECT_EQ(GlyphAdvanceSingle('A'), 20);
  EXPECT_EQ(GlyphAdvanceSingle(0xB1), 16);
  EXPECT_EQ(GlyphAdvanceSingle('Z'), 8);  // no glyph: the space's advance
  EXPECT_EQ(GlyphAdvanceSingle(0x07), 8);
}

TEST(BitmapFontTest, SeparateNumberingPutsDoubleByteGlyphsFromPageOne) {
  BuildTestFont(ProportionalFont(true));
  EXPECT_EQ(GlyphCodeSingle('A'), 0);
  EXPECT_EQ(GlyphCodeSingle(0xB1), 4);
  EXPECT_EQ(GlyphCodeDouble(0x82A0), 256 + 0);
  EXPECT_EQ(GlyphCodeDouble(0x8ABF), 256 + 1);
  EXPECT_EQ(GlyphCodeDouble(0x889F), 256);  // absent: code 0 of page 1
  EXPECT_EQ(GlyphCodeDouble(0xA0A0), 256);  // half-width range is no lead byte
}

TEST(BitmapFontTest, FontWithoutSingleByteGlyphsDrawsFullWidthEquivalents) {
  // Only double-byte glyphs: "Ａ", "～", "￥", "０", "ａ" and "！".
  BuildTestFont({{0x82, 0x60, 0x81, 0x60, 0x81, 0x8F, 0x82, 0x4F, 0x82, 0x81, 0x81, 0x49}, {}});
  EXPECT_FALSE(GetBitmapFont().has_single_byte_glyphs);
  EXPECT_EQ(GetBitmapFont().cell_width, 64);  // defaults without a metrics block
  EXPECT_EQ(GetBitmapFont().line_height, 32);
  const ClassifyCase cases[] = {
      {"A", kTextCharSingle, 0, 1},      {"~", kTextCharSingle, 1, 1},         {"\\x", kTextCharSingle, 2, 1},
      {"0", kTextCharSingle, 3, 1},      {"a", kTextCharSingle, 4, 1},         {"!", kTextCharSingle, 5, 1},
      {" ", kTextCharSingleSpace, 0, 1}, {"\xB1", kTextCharSingleSpace, 0, 1}, {"\x7F", kTextCharSingleSpace, 0, 1},
  };
  for (const auto& c : cases) {
    const TextChar tc = ClassifyTextAt(c.text);
    EXPECT_EQ(tc.kind, c.kind) << c.text;
    EXPECT_EQ(tc.code, c.code) << c.text;
  }
}

TEST(BitmapFontTest, MalformedDoubleByteSequencesDrawTheReplacementAndStayInTheText) {
  // The replacement (full-width "?") is glyph 1; a pair with trail byte 0x20
  // in the list must neither go below the table nor alias 0x81E0 of the row before.
  BuildTestFont({{'A', 0x81, 0x48, 0x82, 0x20, 0x82, 0xA0, 0x82}, {0, 40, 40, 36, 32, 20}});
  EXPECT_EQ(GlyphCodeDouble(0x81E0), 0);
  EXPECT_EQ(GlyphCodeDouble(0x8220), 0);
  EXPECT_EQ(GlyphCodeDouble(0x8120), 0);
  EXPECT_EQ(GlyphCodeDouble(0x82A0), 3);  // the bad pair still took its place
  // Lead byte then newline: the replacement, and the newline is read on its own.
  auto text = std::make_unique<char[]>(3);
  std::memcpy(text.get(), "\x82\n", 3);
  TextChar tc = ClassifyTextAt(text.get());
  EXPECT_EQ(tc.kind, kTextCharDouble);
  EXPECT_EQ(tc.code, 1);
  EXPECT_EQ(tc.bytes, 1);
  EXPECT_EQ(ClassifyTextAt(text.get() + 1).kind, kTextCharNewline);
  // Lead byte at the end: one byte, the terminator is not stepped over.
  auto cut = std::make_unique<char[]>(2);
  std::memcpy(cut.get(), "\x82", 2);
  tc = ClassifyTextAt(cut.get());
  EXPECT_EQ(tc.bytes, 1);
  EXPECT_EQ(tc.code, 1);
  float widths[kMaxTextLines];
  float height = 0;
  EXPECT_EQ(MeasureText(cut.get(), widths, kMaxTextLines, 1, &height, 1), 1);
  EXPECT_EQ(CountTextLines(cut.get()), 0);
}

TEST(BitmapFontTest, ShortMetricsBlockIsNotReadPast) {
  // Three single-byte characters but one advance byte: the others take 16.
  auto metrics = std::make_unique<std::uint8_t[]>(6);
  const std::uint8_t bytes[6] = {0, 40, 40, 36, 32, 20};
  std::memcpy(metrics.get(), bytes, 6);
  const std::uint8_t list[] = {'A', 'B', 'C'};
  InitBitmapFont();
  ASSERT_TRUE(BuildGlyphMap(list, 3, metrics.get(), 6, 0, 11));
  EXPECT_EQ(GlyphAdvanceSingle('A'), 20);
  EXPECT_EQ(GlyphAdvanceSingle('B'), 16);
  EXPECT_EQ(GlyphAdvanceSingle('C'), 16);
  // A block shorter than its header gives the default metrics.
  InitBitmapFont();
  ASSERT_TRUE(BuildGlyphMap(list, 3, metrics.get(), 3, 0, 11));
  EXPECT_EQ(GetBitmapFont().cell_width, 64);
  EXPECT_EQ(GlyphAdvanceSingle('A'), 16);
  // No list builds nothing.
  InitBitmapFont();
  EXPECT_FALSE(BuildGlyphMap(nullptr, 0, nullptr, 0, 0, 11));
  EXPECT_EQ(GetBitmapFont().cell_width, 0);
  EXPECT_EQ(GetTextSettings().blend_type, 0);
}

struct MeasureCase {
  const char* text;
  int lines;
  std::vector<float> widths;  // in text units before scaling
};

TEST(BitmapFontTest, MeasuresLinesWidthsAndHeight) {
  BuildTestFont(ProportionalFont());
  // A=20 B=10 space=8, full width 32, one unit less per glyph after the first.
  const MeasureCase cases[] = {
      {"AB", 1, {29}},
      {"ABA\\n", 1, {48}},
      {"ABA\n", 1, {48}},
      {"A\nB", 2, {20, 10}},
      {"A\\nB\\n", 2, {20, 10}},
      {"A\n\nB", 3, {20, 0, 10}},
      {"\x82\xA0"
       "A",
       1,
       {51}},
      {"A<b01B", 1, {20 + 64 + 10 - 2}},
      {"A\\", 1, {20 + 8 - 1}},  // a lone backslash measures as the space
      {"", 0, {0}},
      {"\n\\n", 0, {0}},
  };
  for (const auto& c : cases) {
    float widths[kMaxTextLines] = {};
    float height = -1;
    const int lines = MeasureText(c.text, widths, kMaxTextLines, 2.0f, &height, 2.0f);
    EXPECT_EQ(lines, c.lines) << c.text;
    for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_FLOAT_EQ(widths[i], c.widths[i] * 0.8f) << c.text;
    EXPECT_FLOAT_EQ(height, 36.0f * c.lines) << c.text;
  }
  GetTextSettings().line_spacing = 4;
  GetTextSettings().letter_spacing = 3;
  float widths[kMaxTextLines];
  float height = 0;
  EXPECT_EQ(MeasureText("A\nB\nA", widths, kMaxTextLines, 1, &height, 1), 3);
  EXPECT_FLOAT_EQ(height, (36 * 3 + 2 * 4) * 0.5f);
  EXPECT_EQ(GetTextSettings().letter_spacing, -1);  // measuring resets it
  EXPECT_EQ(MeasureText(nullptr, widths, kMaxTextLines, 1, &height, 1), 0);
  EXPECT_EQ(height, 0);
}

TEST(BitmapFontTest, MonospacedMeasureCountsEveryCharacterAsOneCell) {
  BuildTestFont({{0x82, 0x60}, {0, 40, 40, 36, 32}});
  float widths[kMaxTextLines];
  float height = 0;
  ASSERT_EQ(MeasureText("A \x82\xA0<b01", widths, kMaxTextLines, 2, &height, 2), 1);
  EXPECT_FLOAT_EQ(widths[0], (32 * 7 - 6) * 0.8f);  // the escape is four characters here
}

TEST(BitmapFontTest, MeasureAndLineCountStayWithinSixtyFourLines) {
  BuildTestFont(ProportionalFont());
  std::string text;
  for (int i = 0; i < 80; ++i) text += "A\n";
  auto widths = std::make_unique<float[]>(kMaxTextLines);  // exactly the table the callers pass
  float height = 0;
  EXPECT_EQ(MeasureText(text.c_str(), widths.get(), kMaxTextLines, 2, &height, 2), kMaxTextLines);
  EXPECT_FLOAT_EQ(height, 36.0f * kMaxTextLines);
  EXPECT_EQ(MeasureText(text.c_str(), widths.get(), 10, 2, &height, 2), 10);
  EXPECT_EQ(CountTextLines(text.c_str()), 80);
  // The trail byte 0x5C of a double-byte character is no backslash.
  EXPECT_EQ(CountTextLines("\x95\x5Cn\\nA\n"), 2);
}

TEST(BitmapFontTest, ParsesDecimalDigits) {
  const struct {
    const char* chars;
    int count;
    int value;
  } cases[] = {{"07", 2, 7}, {"13", 2, 13}, {"-5", 2, -5}, {"1x", 2, -1}, {"x1", 2, -1}, {"123", 3, 123}, {"9", 0, -1}};
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.chars, c.count), c.value) << c.chars;
}

TEST(BitmapFontTest, DrawParamsKeepValuesGivenAsMinusSixtyFour) {
  InitBitmapFont();
  EXPECT_EQ(GetTextSettings().letter_spacing, -1);
  EXPECT_EQ(GetTextSettings().line_spacing, 0);
  SetTextDrawParams(2, kKeepSpacing);
  EXPECT_EQ(GetTextSettings().letter_spacing, 2);
  EXPECT_EQ(GetTextSettings().line_spacing, 0);
  SetTextDrawParams(kKeepSpacing, 6);
  EXPECT_EQ(GetTextSettings().letter_spacing, 2);
  EXPECT_EQ(GetTextSettings().line_spacing, 6);
}

}  // namespace
