/*
 * Turns Shift-JIS text into glyph codes, advances and line sizes for a bitmap font. InitBitmapFont
 * clears the shared font and settings; BuildGlyphMap then fills two lookup tables from the
 * character list, where a character's place in the list decides its cell. ClassifyTextAt and
 * ClassifyTextChar read text against those tables, and MeasureText walks a text with them to size
 * its lines. The font, the settings and the texture sets are globals without a lock, so their
 * users must not run in parallel.
 */
#include "graphics/bitmap_font.h"

#include <cstring>

#include "base/log.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "graphics/ctexture.h"
#include "graphics/shader_selection.h"

namespace {

BitmapFont g_font;
TextSettings g_settings;
CTexture g_glyph_textures;
CTexture g_icon_textures;

constexpr std::uint8_t kDefaultCell = 64, kDefaultLineHeight = 32, kDefaultFullAdvance = 32, kDefaultSingleAdvance = 16;

// The two ranges hold 96 and 64 codes, together the 160 entries of single_byte.
bool IsSingleByteGlyphByte(std::uint8_t c) { return (c >= 0x20 && c <= 0x7F) || (c >= 0xA0 && c <= 0xDF); }

// Closes the gap between the two ranges: 0x7F gives 95 and 0xA0 gives 96. Valid only for bytes
// that IsSingleByteGlyphByte accepts.
int SingleIndex(std::uint8_t c) { return c <= 0x7F ? c - 0x20 : c - 0x40; }

// Index into the double-byte table, or -1 for a character the table cannot
// hold: a lead byte outside the two lead ranges, or a trail byte below 0x40
// (which would reach back into the previous row).
int DoubleIndex(std::uint16_t ch) {
  const std::uint8_t lead = ch >> 8, trail = ch & 0xFF;
  if (!IsLeadByte(lead) || trail < 0x40) return -1;
  // Joins the two lead ranges into 60 rows: 0x81..0x9F become rows 0 to 30 and 0xE0..0xFC rows 31
  // to 59. Character 0x8260 is row 0, column 0x20, so index 32.
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
  return row * kDoubleByteRowSize + (trail - 0x40);
}

// Full-width equivalents of the ASCII marks, for fonts without single-byte glyphs.
struct MarkMap {
  std::uint8_t mark;
  std::uint16_t character;
};
constexpr MarkMap kMarks[] = {
    {0x21, 0x8149}, {0x22, 0x8168}, {0x23, 0x8194}, {0x24, 0x8190}, {0x25, 0x8193}, {0x26, 0x8195}, {0x27, 0x8166},
    {0x28, 0x8169}, {0x29, 0x816A}, {0x2A, 0x8196}, {0x2B, 0x817B}, {0x2C, 0x8143}, {0x2D, 0x817C}, {0x2E, 0x8144},
    {0x2F, 0x815E}, {0x3A, 0x8146}, {0x3B, 0x8147}, {0x3C, 0x8183}, {0x3D, 0x8181}, {0x3E, 0x8184}, {0x3F, 0x8148},
    {0x40, 0x8197}, {0x5B, 0x816D}, {0x5C, 0x818F}, {0x5D, 0x816E}, {0x5E, 0x814F}, {0x5F, 0x8151}, {0x60, 0x8165},
    {0x7B, 0x816F}, {0x7C, 0x8162}, {0x7D, 0x8170}, {0x7E, 0x8160},
};

// Digits and letters run consecutively in Shift-JIS, so '5' is 0x824F + 5 = 0x8254. A result of 0
// means no equivalent, which ClassifyTextChar turns into a space.
std::uint16_t FullWidthEquivalent(std::uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint16_t>(0x824F + (c - '0'));
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(0x8260 + (c - 'A'));
  if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(0x8281 + (c - 'a'));
  for (const auto& m : kMarks)
    if (m.mark == c) return m.character;
  return 0;
}

// The state cache must not keep a texture that goes away.
void ReleaseSet(CTexture& set) {
  for (int i = 0; i < set.GetCount(); ++i)
    if (set.GetTexture(i) && GetBoundTexture(0) == set.GetTexture(i)) InvalidateShaderCaches();
  set.Release();
}

// The second byte is read only after a backslash, so the test stays inside the text. Callers must
// stand on the start of a character, because 0x5C can also be a trail byte.
bool IsBreakAt(const unsigned char* p) { return p[0] == 0x0A || (p[0] == 0x5C && p[1] == 0x6E); }

}  // namespace

BitmapFont& GetBitmapFont() { return g_font; }
TextSettings& GetTextSettings() { return g_settings; }
CTexture& GetFontGlyphTextures() { return g_glyph_textures; }
CTexture& GetFontIconTextures() { return g_icon_textures; }

bool IsLeadByte(std::uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(std::uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

void InitBitmapFont() {
  // Zeroed tables mean that no glyph is present. BuildGlyphMap never clears entries, so this call
  // is what removes an earlier font's characters.
  std::memset(&g_font, 0, sizeof g_font);
  g_settings = TextSettings{0, 0, {1, 1, 1, 1}, {0, 0, 0, 1}, -1.0f, 0.0f, 0.0f};
  ReleaseFontTextures();
}

// The sets keep their own copy of the pack: the cat it comes from is released
// after loading, and the textures are rebuilt from the copy after a reset.
bool LoadFontGlyphTextures(const void* image, std::int32_t size, int /*font*/) {
  // The old set goes first, so a refused image leaves no glyph textures at all.
  ReleaseSet(g_glyph_textures);
  if (!image || size <= 0) return false;
  return g_glyph_textures.LoadInMemoryCopy(image, static_cast<std::uint32_t>(size), "FONT TEX") > 0;
}

bool LoadFontIconTextures(const void* image, std::int32_t size) {
  ReleaseSet(g_icon_textures);
  if (!image || size <= 0) return false;
  return g_icon_textures.LoadInMemoryCopy(image, static_cast<std::uint32_t>(size), "FONT BUTTON") > 0;
}

void ReleaseFontTextures() {
  ReleaseSet(g_glyph_textures);
  ReleaseSet(g_icon_textures);
}

bool BuildGlyphMap(const void* list, std::int32_t length, const void* metrics, std::int32_t metrics_size, int /*font*/,
                   int blend_type) {
  if (!list) return false;
  const auto* chars = static_cast<const std::uint8_t*>(list);
  const auto* m = static_cast<const std::uint8_t*>(metrics);
  // A null block falls back to the defaults silently, while one shorter than the header is logged
  // as well.
  if (!m || metrics_size < 0) metrics_size = 0;
  if (m && metrics_size < static_cast<std::int32_t>(sizeof(FontMetricsBlock))) {
    LOG_ERROR("font", "metrics block of %d bytes is shorter than its header; defaults used", metrics_size);
    m = nullptr;
  }
  if (m) {
    g_font.separate_numbering = m[0] != 0;
    g_font.cell_width = m[1];
    g_font.cell_height = m[2];
    g_font.line_height = m[3];
    g_font.full_width_advance = m[4];
  } else {
    g_font.separate_numbering = 0;
    g_font.cell_width = g_font.cell_height = kDefaultCell;
    g_font.line_height = kDefaultLineHeight;
    g_font.full_width_advance = kDefaultFullAdvance;
  }
  int all = 0, singles = 0, doubles = 0;
  bool short_widths = false;
  // Bytes that are neither a lead byte nor a single-byte glyph, such as line breaks, match no
  // branch and take no cell. A character listed twice uses up two cells and keeps the later code.
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint8_t c = chars[i];
    if (IsLeadByte(c)) {
      if (i + 1 >= length) {
        LOG_ERROR("font", "character list ends inside a double-byte character");
        break;
      }
      const std::uint16_t ch = static_cast<std::uint16_t>(c << 8 | chars[i + 1]);
      // A pair the table cannot hold still takes its place in the pages, so
      // that the glyphs after it keep their codes.
      if (const int index = DoubleIndex(ch); index >= 0) {
        GlyphEntry& e = g_font.double_byte[index];
        e.present = 1;
        e.advance = static_cast<std::uint8_t>(g_font.full_width_advance);
        // With shared numbering the list A, 0x8140, B gets the codes 0, 1, 2. With separate
        // numbering A and B get 0 and 1, and 0x8140 gets 0, to which GlyphCodeDouble later adds
        // 256.
        e.code = static_cast<std::uint16_t>(g_font.separate_numbering ? doubles : all);
      } else {
        LOG_ERROR("font", "character list holds %04X, which is no double-byte character", ch);
      }
      ++doubles;
      ++all;
      ++i;
    } else if (IsSingleByteGlyphByte(c)) {
      GlyphEntry& e = g_font.single_byte[SingleIndex(c)];
      e.present = 1;
      e.code = static_cast<std::uint16_t>(g_font.separate_numbering ? singles : all);
      // Double-byte characters use up no advance byte, so the third single-byte character reads
      // byte 7 wherever it stands in the list.
      const std::int32_t at = static_cast<std::int32_t>(sizeof(FontMetricsBlock)) + singles;
      if (!m) {
        e.advance = kDefaultSingleAdvance;
      } else if (at < metrics_size) {
        e.advance = m[at];
      } else {
        // A short metrics block: the characters it has no advance for take the
        // default advance instead of bytes beyond the block.
        e.advance = kDefaultSingleAdvance;
        short_widths = true;
      }
      ++singles;
      ++all;
    }
  }
  if (short_widths)
    LOG_ERROR("font", "metrics block of %d bytes has no advance for all %d single-byte characters", metrics_size,
              singles);
  if (singles > 0) g_font.has_single_byte_glyphs = 1;
  g_settings.blend_type = blend_type;
  return true;
}

void BeginFontText(int font) {
  SetShaderVariant(0);
  Set2DDrawState(g_settings.blend_type);
  if (font == 0) g_settings.current_font = 0;
}

void SetTextDrawParams(float letter_spacing, float line_spacing) {
  if (letter_spacing != kKeepSpacing) g_settings.letter_spacing = letter_spacing;
  if (line_spacing != kKeepSpacing) g_settings.line_spacing = line_spacing;
}

std::uint16_t GlyphCodeDouble(std::uint16_t character) {
  // With separate numbering, page 0 belongs to the single-byte glyphs and double-byte codes start
  // on page 1. A character without a glyph gets the first code of that range.
  const std::uint16_t base = g_font.separate_numbering ? 256 : 0;
  const int index = DoubleIndex(character);
  if (index < 0 || !g_font.double_byte[index].present) return base;
  return static_cast<std::uint16_t>(g_font.double_byte[index].code + base);
}

std::uint16_t GlyphCodeSingle(std::uint8_t c) {
  if (!IsSingleByteGlyphByte(c)) return 0;
  const GlyphEntry& e = g_font.single_byte[SingleIndex(c)];
  return e.present ? e.code : 0;
}

int GlyphAdvanceSingle(std::uint8_t c) {
  if (IsSingleByteGlyphByte(c)) {
    const GlyphEntry& e = g_font.single_byte[SingleIndex(c)];
    if (e.present) return e.advance;
  }
  // Without a glyph the space's advance; 0 when the font has no space either.
  return g_font.single_byte[0].advance;
}

TextChar ClassifyTextChar(std::uint8_t c, std::uint8_t next) {
  // The escape has to be tested before the single-byte path, or its two bytes would be classified
  // as separate characters.
  if (c == 0x5C && next == 0x6E) return {kTextCharLineBreakEscape, 0, 2};
  if (c == 0x0A) return {kTextCharNewline, 0, 1};
  if (IsLeadByte(c)) {
    // A missing or invalid trail byte is not consumed: the replacement glyph
    // stands for the lead byte alone and the next byte is read on its own.
    if (!IsTrailByte(next)) return {kTextCharDouble, GlyphCodeDouble(kReplacementChar), 1};
    const std::uint16_t ch = static_cast<std::uint16_t>(c << 8 | next);
    return {ch == 0x8140 ? kTextCharFullWidthSpace : kTextCharDouble, GlyphCodeDouble(ch), 2};
  }
  if (g_font.has_single_byte_glyphs) return {c == 0x20 ? kTextCharSingleSpace : kTextCharSingle, GlyphCodeSingle(c), 1};
  // The kind stays single and one byte is consumed, although the glyph is the full-width one.
  if (const std::uint16_t full = FullWidthEquivalent(c)) return {kTextCharSingle, GlyphCodeDouble(full), 1};
  return {kTextCharSingleSpace, 0, 1};
}

TextChar ClassifyTextAt(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // The icon escape is "<b" and two more bytes; cut short by the end of the
  // text it is an ordinary "<".
  if (p[0] == 0x3C && p[1] == 0x62 && p[2] != 0 && p[3] != 0) return {kTextCharIconEscape, 0, 4};
  // At the terminator the next byte lies outside the text, so 0 is passed instead.
  return ClassifyTextChar(p[0], p[0] ? p[1] : 0);
}

// The characters "-12" build 12 and then give -12; a lone minus gives 0. Null or a count below 1
// gives -1.
int ParseDecimal(const char* chars, int count) {
  if (!chars || count <= 0) return -1;
  int i = 0;
  bool negative = false;
  if (chars[0] == '-') {
    negative = true;
    i = 1;
  }
  int value = 0;
  for (; i < count; ++i) {
    if (chars[i] < '0' || chars[i] > '9') return -1;
    value = value * 10 + (chars[i] - '0');
  }
  return negative ? -value : value;
}

// The result is the number of breaks, so a text without one gives 0. Double-byte pairs are stepped
// over whole: the bytes 0x83 0x5C 0x6E are one character and an n, not a break.
int CountTextLines(const char* text) {
  if (!text) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int breaks = 0;
  while (*p) {
    if (IsBreakAt(p)) {
      ++breaks;
      p += p[0] == 0x0A ? 1 : 2;
    } else if (IsLeadByte(p[0]) && IsTrailByte(p[1])) {
      p += 2;
    } else {
      ++p;
    }
  }
  return breaks;
}

int MeasureText(const char* text, float* widths, int capacity, float size_x, float* height, float size_y) {
  if (capacity > kMaxTextLines) capacity = kMaxTextLines;
  if (!text || capacity <= 0) {
    if (widths && capacity > 0) widths[0] = 0;
    if (height) *height = 0;
    return 0;
  }
  // Overwrites the shared setting, so a letter spacing set earlier through SetTextDrawParams does
  // not survive measuring a text. The width formula below has this -1 built in.
  g_settings.letter_spacing = -1.0f;
  const float scale_x = size_x * 0.5f * 0.8f, scale_y = size_y * 0.5f;
  const float space = static_cast<float>(GlyphAdvanceSingle(0x20));
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int lines = 0;
  bool any_glyph = false;
  while (*p && lines < capacity) {
    float sum = 0;
    int n = 0;
    while (*p && !IsBreakAt(p)) {
      if (!g_font.has_single_byte_glyphs) {
        // Such a font shows single-byte characters with full-width glyphs, so they take the
        // full-width advance too.
        sum += g_font.full_width_advance;
        p += IsLeadByte(p[0]) && IsTrailByte(p[1]) ? 2 : 1;
      } else {
        const TextChar tc = ClassifyTextAt(reinterpret_cast<const char*>(p));
        if (tc.kind == kTextCharIconEscape)
          sum += 64;
        else if (tc.kind == kTextCharDouble || tc.kind == kTextCharFullWidthSpace)
          sum += g_font.full_width_advance;
        else if (IsSingleByteGlyphByte(p[0]))
          sum += static_cast<float>(GlyphAdvanceSingle(p[0]));
        else
          sum += space;
        p += tc.bytes;
      }
      ++n;
    }
    // Each of the n - 1 gaps takes one unit off, matching the letter spacing of -1. Three glyphs
    // of advance 16 at size 1 give (48 - 2) * 0.4 = 18.4.
    if (widths) widths[lines] = n > 0 ? (sum - static_cast<float>(n - 1)) * scale_x : 0.0f;
    if (n > 0) any_glyph = true;
    ++lines;
    // A break at the very end opens no further line, because the outer loop then stops at the
    // terminator.
    if (*p) p += p[0] == 0x0A ? 1 : 2;  // the break ends this line
  }
  // A text of breaks alone is reported as empty, even though its lines were counted above.
  if (!any_glyph) {
    if (widths) widths[0] = 0;
    if (height) *height = 0;
    return 0;
  }
  // Line spacing goes between lines only. Two lines of height 32 with no line spacing at size 1
  // give 64 * 0.5 = 32.
  if (height)
    *height = (static_cast<float>(g_font.line_height) * lines +
               static_cast<float>(lines - 1) * g_settings.line_spacing) *
              scale_y;
  return lines;
}
