// The message-text walkers and their drawing on a font whose glyph draws are
// recorded: counting and copying over escapes, line breaks and control bytes,
// the segments DrawMessageText makes with their pens and colours, and texts
// that end inside an escape or hold a segment longer than the work buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/ctexture.h"
#include "graphics/font_fixture.h"
#include "ui/ui_text.h"

namespace {

// A text in a heap block of exactly its size, so that ASan sees a read past it.
std::unique_ptr<char[]> Exact(const std::string& s) {
  auto p = std::make_unique<char[]>(s.size() + 1);
  std::memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

const std::string kRed = std::string("\x07") + "cff0000ff";
const std::string kHalfGreen = std::string("\x07") + "c00FF0080";
const std::string kReset = std::string("\x07") + "r";

TEST(MessageCharsTest, CountsOnlyVisibleCharacters) {
  struct Case {
    std::string text;
    int visible;
  } const cases[] = {
      {"", 0},
      {"abc", 3},
      {"\x82\xa0\x8a\xbf"
       "a",
       3},                                      // two double-byte characters and one single
      {"\xb1\xdf", 2},                          // half-width katakana are single-byte
      {"ab\ncd", 4},                            // a line break is not counted
      {"ab" + kRed + "cd" + kReset + "ef", 6},  // nor an escape and its payload
      {"a\x01\x1f"
       "b\x09",
       2},                  // nor other control bytes
      {"a\x07xb", 3},       // an unknown escape consumes the 0x07 only
      {"\x07\x82\xa0", 1},  // ... even before a lead byte
      {"ab\x07"
       "c12",
       2},  // cut short by the end: nothing after
      {"ab\x07", 2},
      {"a\x82", 2},  // a lead byte alone at the end
  };
  for (const Case& c : cases) {
    const auto text = Exact(c.text);
    EXPECT_EQ(CountMessageChars(text.get()), c.visible) << c.text;
  }
  EXPECT_EQ(CountMessageChars(nullptr), 0);
}

TEST(MessageCharsTest, CopyKeepsTheEscapesBeforeTheCopiedCharacters) {
  const std::string text = "ab\n" + kRed +
                           "\x82\xa0"
                           "d" +
                           kReset + "e";
  struct Case {
    int count, skip;
    std::string copied;
    int visible;
  } const cases[] = {
      {0, 0, "", 0},
      {2, 0, "ab", 2},                        // stops right after the 2nd character
      {3, 0, "ab\n" + kRed + "\x82\xa0", 3},  // the colour goes with the character it colours
      {99, 0, text, 5},                       // the whole text
      {2, 2,
       "\n" + kRed +
           "\x82\xa0"
           "d",
       2},  // after the skipped part
      {9, 4, kReset + "e", 1},
      {9, 9, "", 0},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(CopyMessageChars(out, sizeof out, text.c_str(), c.count, c.skip), c.visible) << c.count << "/" << c.skip;
    EXPECT_EQ(std::string(out), c.copied) << c.count << "/" << c.skip;
  }
}

TEST(MessageCharsTest, CopyStopsOnABoundaryWhenTheBufferIsFull) {
  const std::string text = "a\x82\xa0" + kRed + "b";
  struct Case {
    std::size_t size;
    std::string copied;
  } const cases[] = {
      {1, ""},
      {2, "a"},
      {3, "a"},  // the double-byte character does not fit: not split
      {4, "a\x82\xa0"},
      {13, "a\x82\xa0"},  // nor the escape
      {14, "a\x82\xa0" + kRed},
      {15, text},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.size + 4, 'z');
    CopyMessageChars(out.data(), c.size, text.c_str(), 99, 0);
    EXPECT_EQ(std::string(out.data()), c.copied) << c.size;
    EXPECT_EQ(out[c.size], 'z') << "wrote past " << c.size;
  }
  char untouched = 'z';
  EXPECT_EQ(CopyMessageChars(&untouched, 0, "ab", 2, 0), 0);
  EXPECT_EQ(untouched, 'z');
  char empty[4] = "zz";
  EXPECT_EQ(CopyMessageChars(empty, sizeof empty, nullptr, 2, 0), 0);
  EXPECT_STREQ(empty, "");
  // A text that ends inside an escape copies what precedes it and no more.
  const auto cut = Exact(
      "ab\x07"
      "c12");
  char out[16];
  EXPECT_EQ(CopyMessageChars(out, sizeof out, cut.get(), 99, 0), 2);
  EXPECT_STREQ(out, "ab");
}

// One recorded glyph draw: its glyph count, left edge, top and colour.
struct GlyphRun {
  int glyphs;
  float left, top;
  float r, g, b, a;
};

class RunRecorder final : public TextDrawSink {
 public:
  void DrawGlyphQuads(const DeviceTexture*, const Vertex36* v, int n) override {
    if (n > 0) runs.push_back({n / 4, v[0].x * 960.0f, v[0].y * 544.0f, v[0].r, v[0].g, v[0].b, v[0].a});
    for (int i = 0; i < n; i += 4) lefts.push_back(v[i].x * 960.0f);
  }
  void DrawIcon(const DeviceTexture*, const Vertex36*) override {}
  // One draw per DrawUiText as long as it holds fewer than 64 glyphs.
  std::vector<GlyphRun> runs;
  std::vector<float> lefts;  // of every glyph, in drawing order
};

// "A" advances 20, "B" 10 (ProportionalFont); widths are measured with the
// spacing -1 between glyphs at 0.4 x the scale.
class MessageDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTestFont(ProportionalFont());
    ReleaseFontTextures();
    GetFontGlyphTextures().Allocate("pages", 1);
    GetFontGlyphTextures().SetEntrySource(&page_, 0);
    SetTextDrawSink(&sink_);
  }
  void TearDown() override {
    SetTextDrawSink(nullptr);
    ReleaseFontTextures();
  }
  // The left edge of a glyph drawn alone at x.
  float LeftOf(const char* text, float x, float scale) {
    RunRecorder alone;
    SetTextDrawSink(&alone);
    DrawUiText(text, x, 100, 1, 1, 1, 1, scale, scale, kTextNoShadow, 0, kKeepSpacing, kKeepSpacing);
    SetTextDrawSink(&sink_);
    return alone.runs.empty() ? -1.0f : alone.runs[0].left;
  }
  static void ExpectColour(const GlyphRun& run, float r, float g, float b, float a) {
    EXPECT_NEAR(run.r, r, 1e-4f);
    EXPECT_NEAR(run.g, g, 1e-4f);
    EXPECT_NEAR(run.b, b, 1e-4f);
    EXPECT_NEAR(run.a, a, 1e-4f);
  }

  DeviceTexture page_;
  RunRecorder sink_;
};

TEST_F(MessageDrawTest, EachColourRunStartsWhereThePreviousRunsGlyphsEnd) {
  const float scale = 2.0f;
  const std::string text = "AB" + kRed + "AAB" + kReset + "B";
  DrawMessageText(text.c_str(), 100, 200, 0.2f, 0.4f, 0.6f, 0.5f, scale, scale, 0, -1, 0);
  ASSERT_EQ(sink_.runs.size(), 3u);
  EXPECT_EQ(sink_.runs[0].glyphs, 2);
  EXPECT_EQ(sink_.runs[1].glyphs, 3);
  EXPECT_EQ(sink_.runs[2].glyphs, 1);
  ExpectColour(sink_.runs[0], 0.2f, 0.4f, 0.6f, 0.5f);
  ExpectColour(sink_.runs[1], 1, 0, 0, 0.5f);  // the escape's alpha times the base alpha
  ExpectColour(sink_.runs[2], 0.2f, 0.4f, 0.6f, 0.5f);
  // "AB" is drawn (20 + 10 - 1) x 0.4 x scale wide, "AAB" (20 + 20 + 10 - 2).
  const float first = 29 * 0.4f * scale;
  const float second = 48 * 0.4f * scale;
  // Glyphs land on whole pixels: compare with the glyph drawn alone at the pen.
  EXPECT_EQ(sink_.runs[0].left, LeftOf("A", 100, scale));
  EXPECT_EQ(sink_.runs[1].left, LeftOf("A", 100 + first, scale));
  EXPECT_EQ(sink_.runs[2].left, LeftOf("B", 100 + first + second, scale));
  EXPECT_FLOAT_EQ(sink_.runs[0].top, sink_.runs[2].top);

  // Against the same characters drawn in one piece: no glyph of a later run
  // moves left onto the run before it; each escape adds at most the one
  // spacing the renderer takes off between two glyphs (-1 unit x 0.4 x scale).
  const std::vector<float> coloured = sink_.lefts;
  sink_.lefts.clear();
  DrawUiText("ABAABB", 100, 200, 1, 1, 1, 1, scale, scale, kTextNoShadow, 0, -1, 0);
  const std::vector<float> plain = sink_.lefts;
  ASSERT_EQ(coloured.size(), 6u);
  ASSERT_EQ(plain.size(), 6u);
  const int runs_before[6] = {0, 0, 1, 1, 1, 2};
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(coloured[i], plain[i]) << "glyph " << i;
    EXPECT_LE(coloured[i], plain[i] + runs_before[i] * 0.4f * scale + 1) << "glyph " << i;
  }
}

TEST_F(MessageDrawTest, AColourCarriesOverLineBreaksUntilReset) {
  const std::string text = "A\nB" + kHalfGreen + "A\nBA" + kReset + "\nA";
  DrawMessageText(text.c_str(), 50, 60, 1, 1, 1, 1, 1, 1.5f, 0, -1, 0);
  ASSERT_EQ(sink_.runs.size(), 5u);
  const float line = 32 * 1.5f;
  const float top = sink_.runs[0].top;
  // line 0 "A"; line 1 "B" then "A" in green; line 2 "BA" still green; line 3 "A" white
  EXPECT_NEAR(sink_.runs[1].top - top, line, 1e-3f);
  EXPECT_NEAR(sink_.runs[2].top - top, line, 1e-3f);
  EXPECT_NEAR(sink_.runs[3].top - top, 2 * line, 1e-3f);
  EXPECT_NEAR(sink_.runs[4].top - top, 3 * line, 1e-3f);
  ExpectColour(sink_.runs[1], 1, 1, 1, 1);
  ExpectColour(sink_.runs[2], 0, 1, 0, 128.0f / 255.0f);
  ExpectColour(sink_.runs[3], 0, 1, 0, 128.0f / 255.0f);
  ExpectColour(sink_.runs[4], 1, 1, 1, 1);
  // A line break puts the pen back at x: line 2 starts where line 1 did.
  EXPECT_FLOAT_EQ(sink_.runs[3].left, sink_.runs[1].left);
  // Line spacing adds to the 32 units of a line.
  sink_.runs.clear();
  DrawMessageText("A\nA", 50, 60, 1, 1, 1, 1, 1, 1, 0, -1, 8);
  ASSERT_EQ(sink_.runs.size(), 2u);
  EXPECT_NEAR(sink_.runs[1].top - sink_.runs[0].top, 40, 1e-3f);
}

TEST_F(MessageDrawTest, AnUnknownEscapeStartsANewSegmentWithItsByte) {
  DrawMessageText(
      "AA\x07"
      "BA",
      0, 0, 1, 1, 1, 1, 1, 1, 0, -1, 0);
  ASSERT_EQ(sink_.runs.size(), 2u);
  EXPECT_EQ(sink_.runs[1].glyphs, 2);  // "BA": the byte after 0x07 is drawn
  EXPECT_EQ(sink_.runs[1].left, LeftOf("B", 39 * 0.4f, 1));
  ExpectColour(sink_.runs[1], 1, 1, 1, 1);
}

TEST_F(MessageDrawTest, MonoDrawsEveryRunInItsOwnColourAndKeepsTheSpacings) {
  const std::string text = "AB" + kRed + "A\n" + kReset + "B";
  SetTextDrawParams(-3, 5);
  DrawMessageTextMono(text.c_str(), 10, 10, 0.5f, 0.5f, 0.5f, 1, 1, 1, -1, 0);
  ASSERT_EQ(sink_.runs.size(), 3u);
  for (const GlyphRun& r : sink_.runs) ExpectColour(r, 0.5f, 0.5f, 0.5f, 1);
  EXPECT_EQ(sink_.runs[1].left, LeftOf("A", 10 + 29 * 0.4f, 1));
  EXPECT_EQ(GetTextSettings().line_spacing, 0.0f);  // left as the call set it
}

TEST_F(MessageDrawTest, TextsCutShortAndLongSegmentsStayInsideTheirBuffers) {
  // Ends inside a colour escape, after a bare 0x07 and after a lead byte:
  // what precedes is drawn and nothing past the terminator is read.
  for (const std::string& s : {std::string("AB\x07"
                                           "cff00"),
                               std::string("AB\x07"), std::string("AB\x82")}) {
    sink_.runs.clear();
    const auto text = Exact(s);
    DrawMessageText(text.get(), 0, 0, 1, 1, 1, 1, 1, 1, 0, -1, 0);
    DrawMessageTextMono(text.get(), 0, 0, 1, 1, 1, 1, 1, 1, -1, 0);
    ASSERT_EQ(sink_.runs.size(), 2u) << s;
    EXPECT_GE(sink_.runs[0].glyphs, 2) << s;
  }
  // One run of 400 characters: drawn in pieces of at most 255 bytes, each
  // where the measured advance of the pieces before it ends.
  const auto text = Exact(std::string(400, 'A'));
  sink_.lefts.clear();
  const float scale = 0.1f;  // small enough that no glyph leaves the screen
  DrawMessageText(text.get(), 0, 100, 1, 1, 1, 1, scale, scale, 0, -1, 0);
  ASSERT_EQ(sink_.lefts.size(), 400u);
  const float piece = (255 * 20 - 254) * 0.4f * scale;
  EXPECT_EQ(sink_.lefts[255], LeftOf("A", piece, scale));  // the second piece
  EXPECT_LT(sink_.lefts[254], sink_.lefts[255]);           // and follows the first one
  EXPECT_LT(sink_.lefts[256], sink_.lefts[399]);
}

TEST_F(MessageDrawTest, MeasureTextWidthMeasuresTheFirstLine) {
  EXPECT_NEAR(MeasureTextWidth("AB\nAAAA", 1.0f), 29 * 0.4f, 1e-4f);
  EXPECT_NEAR(MeasureTextWidth("AB", 2.5f), 29 * 0.4f * 2.5f, 1e-4f);
  EXPECT_EQ(MeasureTextWidth("", 1.0f), 0.0f);
  EXPECT_EQ(MeasureTextWidth(nullptr, 1.0f), 0.0f);
}

}  // namespace
