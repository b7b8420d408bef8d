#pragma once
// The bitmap font: glyph tables for Shift-JIS (CP932) text built from the font
// asset's character list and metrics, the classification of a text position
// into a glyph code, the program-wide text settings and the measuring of a
// text. Glyphs are cells of 16 x 16 grids; code / 256 is the page (texture of
// the glyph set), code mod 16 the column, (code / 16) mod 16 the row.
#include <cstdint>

struct DeviceTexture;
class CTexture;

// The "WIDTH" block: five header bytes, then one advance per single-byte
// character of the character list, in list order.
struct FontMetricsBlock {
  std::uint8_t separate_numbering;
  std::uint8_t cell_width;
  std::uint8_t cell_height;
  std::uint8_t line_height;
  std::uint8_t full_width_advance;
};
static_assert(sizeof(FontMetricsBlock) == 5);

struct GlyphEntry {
  std::uint8_t present;
  std::uint8_t advance;
  std::uint16_t code;
};
static_assert(sizeof(GlyphEntry) == 4);

inline constexpr int kDoubleByteRows = 60;
inline constexpr int kDoubleByteRowSize = 192;
inline constexpr int kSingleByteGlyphs = 160;

struct BitmapFont {
  GlyphEntry double_byte[kDoubleByteRows * kDoubleByteRowSize];
  GlyphEntry single_byte[kSingleByteGlyphs];
  std::uint16_t cell_width, cell_height, full_width_advance, line_height;
  std::uint8_t has_single_byte_glyphs;
  std::uint8_t separate_numbering;
};

enum TextCharKind : int {
  kTextCharNone = 0,
  kTextCharNewline = 1,
  kTextCharSingle = 2,
  kTextCharSingleSpace = 3,
  kTextCharDouble = 6,
  kTextCharFullWidthSpace = 7,
  kTextCharLineBreakEscape = 8,
  kTextCharIconEscape = 10,
};

struct TextChar {
  int kind;
  std::uint16_t code;
  int bytes;  // never steps over the string's terminating zero
};

// Text settings shared by every text draw (single drawing thread).
struct TextSettings {
  int current_font;
  int blend_type;
  float color[4];
  float shadow_color[4];
  float letter_spacing;
  float line_spacing;
  float depth;
};

// Spacing value that leaves the current spacing unchanged.
inline constexpr float kKeepSpacing = -64.0f;
// The layout and measure tables hold this many lines; further lines are cut.
inline constexpr int kMaxTextLines = 64;
// Drawn for a malformed double-byte sequence (a lead byte whose trail byte is
// missing or not a trail byte): the full-width question mark.
inline constexpr std::uint16_t kReplacementChar = 0x8148;

BitmapFont& GetBitmapFont();
TextSettings& GetTextSettings();
CTexture& GetFontGlyphTextures();
CTexture& GetFontIconTextures();

void InitBitmapFont();
bool LoadFontGlyphTextures(const void* image, std::int32_t size, int font);
bool LoadFontIconTextures(const void* image, std::int32_t size);
void ReleaseFontTextures();
// `metrics` may be null; `metrics_size` bounds the advance bytes read from it.
bool BuildGlyphMap(const void* list, std::int32_t length, const void* metrics, std::int32_t metrics_size, int font,
                   int blend_type);
void BeginFontText(int font);
// Letter and line spacing of the text front ends; kKeepSpacing keeps a value.
void SetTextDrawParams(float letter_spacing, float line_spacing);

// `c` is the byte at the position, `next` the byte after it (0 at the end).
TextChar ClassifyTextChar(std::uint8_t c, std::uint8_t next);
// As above, reading the bytes from a zero-terminated text.
TextChar ClassifyTextAt(const char* text);
std::uint16_t GlyphCodeDouble(std::uint16_t character);
std::uint16_t GlyphCodeSingle(std::uint8_t c);
int GlyphAdvanceSingle(std::uint8_t c);
bool IsLeadByte(std::uint8_t c);
bool IsTrailByte(std::uint8_t c);

// Lines of `text` (at most `capacity`, and never more than kMaxTextLines): one
// width per line into `widths` and the block's height, in text units scaled by
// the sizes. 0 when no line holds a glyph.
int MeasureText(const char* text, float* widths, int capacity, float size_x, float* height, float size_y);
// Line breaks of a text (newline bytes and backslash-n pairs).
int CountTextLines(const char* text);
// Decimal value of `count` characters with an optional leading '-'; -1 as soon
// as a character is not a digit.
int ParseDecimal(const char* chars, int count);
