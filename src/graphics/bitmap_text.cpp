/*
 * Draws aligned text in one walk over the string. The two draw calls at the end lay out the lines,
 * store colour and depth in the shared text settings and start a run, which classifies each
 * character, sorts visible glyphs into one bucket per font page and draws an icon as soon as it is
 * met. Buckets are emptied when full, at a line break, before an icon and at the end, the shadow
 * under the face. Quads are built twice, first to cull and advance the pen, then to draw, and both
 * times from the settings, so these must be filled in before the run starts.
 */
#include "graphics/bitmap_text.h"

#include <cmath>

#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_selection.h"

namespace {

// Dividing by these turns text units into target coordinates from 0 to 1, which is why the culling
// tests in DrawGlyphRun compare with 0 and 1.
constexpr float kTargetWidth = 960.0f, kTargetHeight = 544.0f;
constexpr float kIconSize = 64.0f;

class BatchSink final : public TextDrawSink {
 public:
  void DrawGlyphQuads(const DeviceTexture* page, const Vertex36* vertices, int vertex_count) override {
    // Successive buckets from one page leave the binding alone.
    if (GetBoundTexture(0) != page) SetTextureCached(page, 0);
    DrawVertices36(vertices, vertex_count, true);
  }
  void DrawIcon(const DeviceTexture* icon, const Vertex36 corners[4]) override {
    Set2DDrawState(0);
    if (GetBoundTexture(0) != icon) SetTextureCached(icon, 0);
    DrawVertices36(corners, 4, true);
    // Glyph draws set no state beyond their texture, so the text's shader variant and blend type
    // have to be back before the rest of the run is drawn.
    SetShaderVariant(0);
    Set2DDrawState(GetTextSettings().blend_type);
    GetTextSettings().current_font = 0;
  }
};

BatchSink g_batch_sink;
TextDrawSink* g_sink = &g_batch_sink;

// Glyphs waiting for one page's draw. Both arrays share an index, and count stays below the array
// size between characters because a full bucket is flushed at once.
struct Bucket {
  GlyphRecord records[kGlyphBucketSize];
  bool half_width[kGlyphBucketSize];
  int count = 0;
};

struct RunParams {
  // Borrowed from the caller's stack and indexed by line, so it needs kMaxTextLines entries and
  // must last for the whole run.
  const float* line_starts;
  float top;
  float scale_x, scale_y;
  bool shadow;
  float shadow_rgb[3];
  bool shadow_color_icons;  // the shadow-colour variant's larger icons 13 and 14
};

// BuildGlyphQuad leaves the colours at zero, so each quad has to pass through here before it is
// drawn.
void ColorQuad(Vertex36 v[4], float r, float g, float b, float a) {
  for (int i = 0; i < 4; ++i) {
    v[i].r = r;
    v[i].g = g;
    v[i].b = b;
    v[i].a = a;
  }
}

// Draws one page's queued glyphs (shadow first) and answers the pen after the
// last of them. A page without a texture is skipped rather than drawn with
// whatever texture happens to be bound.
float FlushGlyphPage(Bucket& bucket, const RunParams& run) {
  const int count = bucket.count < kGlyphBucketSize ? bucket.count : kGlyphBucketSize;
  // Emptied before the early return, so the bucket can be refilled whichever way this ends; the
  // loops use the local copy.
  bucket.count = 0;
  if (count == 0 || GetFontGlyphTextures().GetCount() == 0) return 0;
  const TextSettings& s = GetTextSettings();
  // All records in a bucket share a page, so the first one names it: code 833 / 256 is page 3.
  const DeviceTexture* page = GetFontGlyphTextures().GetTexture(bucket.records[0].code / 256);
  Vertex36 vertices[kGlyphBucketSize * 4];
  float pen = 0;
  if (run.shadow) {
    for (int i = 0; i < count; ++i) {
      // The shift of 2 is added after scaling, so the shadow sits two text units right and down at
      // any text size. It takes the text's alpha.
      BuildGlyphQuad(bucket.records[i], bucket.records[i].origin_x + 2, run.top + 2, run.scale_x, run.scale_y,
                     bucket.half_width[i], &vertices[i * 4]);
      ColorQuad(&vertices[i * 4], run.shadow_rgb[0], run.shadow_rgb[1], run.shadow_rgb[2], s.color[3]);
    }
    if (page) g_sink->DrawGlyphQuads(page, vertices, count * 4);
  }
  // The face pass overwrites the shadow's vertices, so a sink has to be done with them, or have
  // copied them, when its call returns. The pen is worked out even without a texture, which keeps
  // a following icon in place.
  for (int i = 0; i < count; ++i) {
    pen = BuildGlyphQuad(bucket.records[i], bucket.records[i].origin_x, run.top, run.scale_x, run.scale_y,
                         bucket.half_width[i], &vertices[i * 4]);
    ColorQuad(&vertices[i * 4], s.color[0], s.color[1], s.color[2], s.color[3]);
  }
  if (page) g_sink->DrawGlyphQuads(page, vertices, count * 4);
  return pen;
}

// Flushes the buckets in page order; the largest pen and the glyph count drawn.
float FlushAll(Bucket* buckets, const RunParams& run, int* drawn) {
  float pen = 0;
  int n = 0;
  for (int page = 0; page < kGlyphPages; ++page) {
    if (buckets[page].count == 0) continue;
    // Read before the flush, which sets the count to zero.
    n += buckets[page].count;
    const float p = FlushGlyphPage(buckets[page], run);
    if (p > pen) pen = p;
  }
  if (drawn) *drawn = n;
  return pen;
}

// Accepts a line feed byte or a backslash followed by "n". The second byte is read only after a
// backslash, so at worst it is the terminator.
bool IsBreak(const unsigned char* p) { return p[0] == 0x0A || (p[0] == 0x5C && p[1] == 0x6E); }

// Steps to the next line break (or the end), over double-byte characters.
const unsigned char* SkipToBreak(const unsigned char* p) {
  while (*p && !IsBreak(p)) p += ClassifyTextAt(reinterpret_cast<const char*>(p)).bytes;
  // Stops on the break, not past it, so that the main loop still meets it and starts the next
  // line.
  return p;
}

// icon_x is in unscaled units and is scaled here, while line_start is already a position on the
// virtual screen.
void DrawIconAt(int number, int line, float line_start, float icon_x, const RunParams& run, bool large) {
  const TextSettings& s = GetTextSettings();
  const CTexture& icons = GetFontIconTextures();
  const DeviceTexture* texture = number >= 0 && number < icons.GetCount() ? icons.GetTexture(number) : nullptr;
  if (!texture) return;  // an icon without a texture is left out
  const BitmapFont& f = GetBitmapFont();
  const float left = icon_x * run.scale_x + line_start;
  float top = (static_cast<float>(f.line_height) * line + s.line_spacing) * run.scale_y + run.top;
  float w = kIconSize * run.scale_x, h = kIconSize * run.scale_y;
  // A large icon keeps 64 units on screen whatever the text scale; DrawGlyphRun divides its
  // advance by the scale to match.
  if (large) {
    top -= 2 * run.scale_y;
    w = h = kIconSize;
  }
  const float l = left / kTargetWidth, r = (left + w) / kTargetWidth;
  const float t = top / kTargetHeight, b = (top + h) / kTargetHeight;
  // The corners are white, so the text's colour is not passed on to the icon; its alpha is.
  Vertex36 v[4] = {
      {l, t, s.depth, 0, 0, 1, 1, 1, s.color[3]},
      {r, t, s.depth, 1, 0, 1, 1, 1, s.color[3]},
      {l, b, s.depth, 0, 1, 1, 1, 1, s.color[3]},
      {r, b, s.depth, 1, 1, 1, 1, 1, s.color[3]},
  };
  g_sink->DrawIcon(texture, v);
}

void DrawGlyphRun(const char* text, const RunParams& run) {
  const BitmapFont& f = GetBitmapFont();
  const TextSettings& s = GetTextSettings();
  // One static set serves every call, so two runs must not overlap, be it from another thread or
  // from inside a sink.
  static Bucket buckets[kGlyphPages];
  for (auto& b : buckets) b.count = 0;
  int line = 0, index = 0, cells = 0;
  // icon_advance sums the icons passed on this line and icon_offset is the glyph width before the
  // latest flush, both unscaled.
  float pen = 0, icon_advance = 0, icon_offset = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    GlyphRecord rec{};
    // The field is one byte; past 255 glyphs the letter spacing stops adding up instead of
    // wrapping to the line's start.
    rec.index_on_line = static_cast<std::uint8_t>(index < 255 ? index : 255);
    rec.line = static_cast<std::uint8_t>(line);
    rec.cells = static_cast<std::uint16_t>(cells);
    rec.pen_x = pen;
    // The pen knows nothing of icons, so their width moves the glyph's origin instead.
    rec.origin_x = run.line_starts[line] + icon_advance * run.scale_x;
    const TextChar tc = ClassifyTextAt(reinterpret_cast<const char*>(p));
    const unsigned char* at = p;
    p += tc.bytes;
    rec.code = tc.code;
    if (tc.kind == kTextCharNewline || tc.kind == kTextCharLineBreakEscape) {
      // Flushed before the line limit is tested, so a text cut there still shows its last
      // permitted line.
      FlushAll(buckets, run, nullptr);
      // The line tables hold kMaxTextLines lines; the rest of the text is cut.
      if (++line >= kMaxTextLines) return;
      index = cells = 0;
      pen = icon_advance = icon_offset = 0;
      continue;
    }
    if (tc.kind == kTextCharIconEscape) {
      int drawn = 0;
      const float flushed_pen = FlushAll(buckets, run, &drawn);
      // With three glyphs queued, a spacing of -1 and a pen of 60, the icon goes to 57. When
      // nothing was queued, as between two adjacent icons, the pen comes back 0 and the earlier
      // offset stays.
      if (flushed_pen > 0) icon_offset = static_cast<float>(drawn) * s.letter_spacing + flushed_pen;
      const int number = ParseDecimal(reinterpret_cast<const char*>(at + 2), 2);
      const bool large = run.shadow_color_icons && (number == 13 || number == 14);
      DrawIconAt(number, line, run.line_starts[line], icon_advance + icon_offset, run, large);
      // At a scale of 0.4 a large icon counts as 64 / 0.4 = 160 units, which later scaling turns
      // back into 64.
      icon_advance += s.letter_spacing + (large ? kIconSize / run.scale_x : kIconSize);
      continue;
    }
    ++index;
    // A font without single-byte glyphs gives every character a full-width cell.
    const bool full_width = tc.kind == kTextCharDouble || tc.kind == kTextCharFullWidthSpace ||
                            !f.has_single_byte_glyphs;
    if (full_width) {
      cells += 2;
    } else {
      cells += 1;
      rec.advance = static_cast<std::uint16_t>(GlyphAdvanceSingle(at[0]));
    }
    // Such a font draws nothing for a space, but index and cells have already moved, so the gap
    // remains.
    if (!f.has_single_byte_glyphs && (tc.kind == kTextCharSingleSpace || tc.kind == kTextCharFullWidthSpace)) continue;
    Vertex36 q[4];
    // Called before any culling, since the pen must advance past glyphs that are not drawn as
    // well.
    pen = BuildGlyphQuad(rec, rec.origin_x, run.top, run.scale_x, run.scale_y, !full_width, q);
    if (q[0].y > 1) {  // below the target: nothing further can show
      FlushAll(buckets, run, nullptr);
      return;
    }
    // q[2] is the bottom-left corner and q[0] the top-left. The rest of the line is passed over,
    // icons included.
    if (q[2].y < 0 || q[0].x > 1) {  // above the target or past its right edge
      p = SkipToBreak(p);
      continue;
    }
    // Later glyphs on this line may still reach the target, so just this one is dropped.
    if (q[1].x < 0) continue;  // left of the target
    const int page = rec.code / 256;
    // With 16 pages of 256 codes, a code of 4096 or more would index past the buckets.
    if (page >= kGlyphPages) continue;  // no bucket for it
    Bucket& bucket = buckets[page];
    bucket.records[bucket.count] = rec;
    bucket.half_width[bucket.count] = !full_width;
    if (++bucket.count == kGlyphBucketSize) FlushGlyphPage(bucket, run);
  }
  FlushAll(buckets, run, nullptr);
}

}  // namespace

// Only the pointer is kept, so a sink must outlive the draws made through it or be replaced first.
// g_sink is never null, and the draws rely on that.
void SetTextDrawSink(TextDrawSink* sink) { g_sink = sink ? sink : &g_batch_sink; }

float BuildGlyphQuad(const GlyphRecord& record, float origin_x, float origin_y, float scale_x, float scale_y,
                     bool half_width, Vertex36 out[4]) {
  const BitmapFont& f = GetBitmapFont();
  const TextSettings& s = GetTextSettings();
  float left, right, top, bottom, result;
  top = static_cast<float>(f.line_height) * record.line;
  if (f.has_single_byte_glyphs) {
    const float advance = half_width ? record.advance : f.full_width_advance;
    // Centres the cell on the advance: a cell 32 wide with an advance of 20 starts 6 units before
    // the pen.
    left = record.pen_x - (static_cast<float>(f.cell_width) - advance) * 0.5f;
    right = left + f.cell_width;
    bottom = top + f.cell_height;
    result = record.pen_x + advance;
  } else {
    // Two cells make one full-width advance: after 3 cells with an advance of 32, a full-width
    // glyph spans 48 to 80.
    left = static_cast<float>(record.cells) * f.full_width_advance * 0.5f;
    right = static_cast<float>(record.cells + (half_width ? 1 : 2)) * f.full_width_advance * 0.5f;
    bottom = top + f.line_height;
    result = f.full_width_advance;
  }
  const float dx = record.index_on_line * scale_x * s.letter_spacing + origin_x;
  const float dy = record.line * scale_y * s.line_spacing + origin_y;
  // Each edge is cut to a whole text unit before the division, so glyph edges do not fall between
  // units.
  const float xs[2] = {std::trunc(left * scale_x + dx) / kTargetWidth, std::trunc(right * scale_x + dx) / kTargetWidth};
  const float ys[2] = {std::trunc(top * scale_y + dy) / kTargetHeight,
                       std::trunc(bottom * scale_y + dy) / kTargetHeight};
  // A page is a grid of 16 by 16 cells: code 833 lies in column 1, row 4.
  const int col = record.code % 16, row = (record.code / 16) % 16;
  const float us[2] = {col / 16.0f, (col + 1) / 16.0f}, vs[2] = {row / 16.0f, (row + 1) / 16.0f};
  // Bit 0 of i picks left or right and bit 1 top or bottom, which gives the corner order the sink
  // expects.
  for (int i = 0; i < 4; ++i) {
    out[i] = Vertex36{xs[i & 1], ys[i >> 1], s.depth, us[i & 1], vs[i >> 1], 0, 0, 0, 0};
  }
  return result;
}

bool LayoutTextLines(float* line_starts, float* top, float x, const char* text, float y, float half_size_x,
                     float half_size_y, TextAlignFlags flags) {
  // All entries are filled, so a line beyond the measured ones still starts at x.
  for (int i = 0; i < kMaxTextLines; ++i) line_starts[i] = x;
  *top = y;
  // Plain left and top alignment needs no measuring, so even an empty text succeeds here.
  if ((flags & 0xF) == 0) return true;
  float widths[kMaxTextLines] = {};
  float height = 0;
  // Measured at the full size, so that the widths match the drawn glyphs.
  const int lines = MeasureText(text, widths, kMaxTextLines, half_size_x * 2, &height, half_size_y * 2);
  if (lines <= 0) return false;
  for (int i = 0; i < lines; ++i) {
    // With x 480 and a width of 200, a line starts at 280 when right-aligned and at 380 when
    // centred.
    if ((flags & 3) == 1)
      line_starts[i] = x - widths[i];
    else if ((flags & 3) == 2)
      line_starts[i] = x - widths[i] * 0.5f;
  }
  if (((flags >> 2) & 3) == 1)
    *top = y - height;
  else if (((flags >> 2) & 3) == 2)
    *top = y - height * 0.5f;
  return true;
}

void DrawBitmapText(const char* text, TextAlignFlags flags, float x, float y, float r, float g, float b, float a,
                    float size_x, float size_y, float depth_z, float letter_spacing, float line_spacing) {
  if (!text) return;
  TextSettings& s = GetTextSettings();
  // The spacings are shared settings, put back at the end even if the layout fails. Colour and
  // depth are not restored.
  const float saved_letter = s.letter_spacing, saved_line = s.line_spacing;
  SetTextDrawParams(letter_spacing, line_spacing);
  s.letter_spacing = -1.0f;
  float starts[kMaxTextLines];
  float top = 0;
  if (LayoutTextLines(starts, &top, x, text, y, size_x * 0.5f, size_y * 0.5f, flags)) {
    s.color[0] = r;
    s.color[1] = g;
    s.color[2] = b;
    s.color[3] = a;
    s.depth = depth_z;
    // Glyphs are narrowed to 0.8 of their half size: size 1 gives scales of 0.4 across and 0.5
    // down.
    const RunParams run{starts,    top,  size_x * 0.5f * 0.8f, size_y * 0.5f, (flags & kTextNoShadow) == 0,
                        {0, 0, 0}, false};
    DrawGlyphRun(text, run);
  }
  s.letter_spacing = saved_letter;
  s.line_spacing = saved_line;
}

// Unlike DrawBitmapText, this takes depth and both spacings from the current settings, and the
// colours it stores remain afterwards.
void DrawBitmapTextShadowColor(const char* text, TextAlignFlags flags, float x, float y, float r, float g, float b,
                               float a, float size_x, float size_y, float shadow_r, float shadow_g, float shadow_b) {
  if (!text) return;
  TextSettings& s = GetTextSettings();
  float starts[kMaxTextLines];
  float top = 0;
  if (!LayoutTextLines(starts, &top, x, text, y, size_x * 0.5f, size_y * 0.5f, flags)) return;
  s.color[0] = r;
  s.color[1] = g;
  s.color[2] = b;
  s.color[3] = a;
  s.shadow_color[0] = shadow_r;
  s.shadow_color[1] = shadow_g;
  s.shadow_color[2] = shadow_b;
  s.shadow_color[3] = a;
  // The run carries its own copy of the shadow colour, and that copy is what the glyph pass reads.
  const RunParams run{
      starts, top, size_x * 0.5f * 0.8f, size_y * 0.5f, (flags & kTextNoShadow) == 0, {shadow_r, shadow_g, shadow_b},
      true};
  DrawGlyphRun(text, run);
}
