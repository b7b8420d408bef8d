#pragma once
// Drawing of Shift-JIS text with the bitmap font: line alignment, glyph
// placement, button icons inside the text, culling against the target and
// drawing page by page with an optional drop shadow. Positions and sizes are in
// text units of the 960 x 544 virtual screen. Call BeginFontText first.
#include <cstdint>

#include "graphics/draw2d.h"

struct DeviceTexture;

// Bits 0-1: horizontal alignment of each line against x (0 left, 1 right,
// 2 centred); bits 2-3: vertical alignment of the block against y (0 top,
// 1 bottom, 2 middle); bit 31: no shadow.
using TextAlignFlags = std::uint32_t;
inline constexpr TextAlignFlags kTextAlignRight = 1;
inline constexpr TextAlignFlags kTextAlignCenter = 2;
inline constexpr TextAlignFlags kTextAlignBottom = 1u << 2;
inline constexpr TextAlignFlags kTextAlignMiddle = 2u << 2;
inline constexpr TextAlignFlags kTextNoShadow = 1u << 31;

inline constexpr int kGlyphPages = 16;
inline constexpr int kGlyphBucketSize = 64;

struct GlyphRecord {
  std::uint8_t index_on_line;
  std::uint8_t line;
  std::uint16_t cells;  // half-width cells before the glyph (monospaced layout)
  std::uint16_t code;
  std::uint16_t advance;  // single-byte advance of a half-width glyph
  float pen_x;            // proportional position before the glyph
  float origin_x;         // line start + the line's icon advance x scale x
};

// Where the text's draws go. The default sends them to the 2D batches; tests
// put a recorder in its place. Only called with a texture to draw with.
class TextDrawSink {
 public:
  virtual ~TextDrawSink() = default;
  // `vertex_count` corners, four per glyph (top-left, top-right, bottom-left,
  // bottom-right), on one page texture.
  virtual void DrawGlyphQuads(const DeviceTexture* page, const Vertex36* vertices, int vertex_count) = 0;
  // One icon: four corners, whole texture, drawn with the plain 2D state; the
  // font's state is back in place afterwards.
  virtual void DrawIcon(const DeviceTexture* icon, const Vertex36 corners[4]) = 0;
};
// Null restores the default sink.
void SetTextDrawSink(TextDrawSink* sink);

void DrawBitmapText(const char* text, TextAlignFlags flags, float x, float y, float r, float g, float b, float a,
                    float size_x, float size_y, float depth_z, float letter_spacing, float line_spacing);
void DrawBitmapTextShadowColor(const char* text, TextAlignFlags flags, float x, float y, float r, float g, float b,
                               float a, float size_x, float size_y, float shadow_r, float shadow_g, float shadow_b);

// Line starts (kMaxTextLines of them) and the block's top; false when an
// alignment is asked for and the text measures no line.
bool LayoutTextLines(float* line_starts, float* top, float x, const char* text, float y, float half_size_x,
                     float half_size_y, TextAlignFlags flags);

// The four corners of a glyph; answers the pen after it (proportional layout)
// or the full-width advance (monospaced layout).
float BuildGlyphQuad(const GlyphRecord& record, float origin_x, float origin_y, float scale_x, float scale_y,
                     bool half_width, Vertex36 out[4]);
