/*
 * Runs the two combo panels from one shared state object. The update step reads the hit count and
 * combo damage, then moves one slide position per panel between 0 (off to the right) and 20 (fully
 * in). The draw functions turn those positions and the shown numbers into textured quads, so they
 * show whatever the last update left. Textures must be bound before drawing.
 */
#include "hud/combo_display.h"

#include "core/timer.h"
#include "graphics/ctexture.h"
#include "graphics/screen_quad.h"
#include "hud/hud_neighbours.h"
#include "hud/quest_counters.h"
#include "ui/ui_asset_groups.h"

namespace {

ComboDisplay g_combo;

constexpr float kW = 960.0f, kH = 544.0f;
constexpr float kSlideFrames = 20.0f;
constexpr float kHoldFrames = 360.0f;
constexpr std::int32_t kMaxHits = 9999;
constexpr std::int32_t kMaxDamage = 9999999;

struct Cell {
  float u0, u1;
};
// Horizontal texture range of each digit, indexed by the digit itself; the cells differ slightly
// in width but are all drawn 26 units wide.
constexpr Cell kCounterDigits[10] = {{0, 0.0690104f},        {0.0690104f, 0.134115f}, {0.135417f, 0.203125f},
                                     {0.204427f, 0.270833f}, {0.272135f, 0.338542f},  {0.339844f, 0.40625f},
                                     {0.40625f, 0.473958f},  {0.47526f, 0.540365f},   {0.541667f, 0.608073f},
                                     {0.609375f, 0.677083f}};
struct Glyph {
  float u0, u1, advance;
};
// Indexed by glyph number: 0 to 9 are the digits and 10 is the separator. The advance is also the
// drawn width, so a 1 takes 14 units and a separator 9.
constexpr Glyph kDamageGlyphs[11] = {{0, 0.0742188f, 19},        {0.078125f, 0.132812f, 14}, {0.148438f, 0.222656f, 19},
                                     {0.222656f, 0.296875f, 19}, {0.296875f, 0.369141f, 19}, {0.371094f, 0.443359f, 19},
                                     {0.445312f, 0.519531f, 19}, {0.519531f, 0.591797f, 19}, {0.59375f, 0.667969f, 19},
                                     {0.667969f, 0.744141f, 19}, {0.746094f, 0.777344f, 9}};

// Takes corners in 960 by 544 layout units and stores them as screen fractions, in the order top
// left, top right, bottom left, bottom right.
void Quad(Vertex36* q, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) q[i] = Vertex36{xs[i] / kW, ys[i] / kH, 0.0f, us[i], vs[i], 1, 1, 1, 1};
}

const DeviceTexture* ActionPicture(int i) {
  const CTexture* t = GetActionUiAsset(0);
  return t && i < t->GetCount() ? t->GetTexture(i) : nullptr;
}

}  // namespace

ComboDisplay& GetComboDisplay() { return g_combo; }

// Peels digits off from the ones upward: 1234567 gives 7 6 5 10 4 3 2 10 1, nine glyphs. The break
// comes before the separator is added, so 999 gets none in front, and 0 still yields one glyph.
int ComboDamageGlyphs(std::int32_t damage, int* out) {
  std::int32_t v = damage < 0 ? 0 : damage > kMaxDamage ? kMaxDamage : damage;
  int n = 0;
  for (int digit = 1; digit <= 10; ++digit) {
    out[n++] = v % 10;
    v /= 10;
    if (v == 0) break;
    if (digit % 3 == 0) out[n++] = kComboSeparatorGlyph;
  }
  return n;
}

void ResetComboDisplay() {
  g_combo.shownHits = 0;
  g_combo.counterVisible = g_combo.running = false;
  g_combo.holdTimer = 0.0f;
  g_combo.damageSlide = 0.0f;
}

void BindComboDisplay() {
  g_combo.counterTexture = ActionPicture(2);
  g_combo.damageTexture = ActionPicture(0);
}

void UpdateComboDisplay() {
  ComboDisplay& c = g_combo;
  const float step = GetFrameStep();
  const std::int32_t hits = GetQuestHitCount();
  if (hits > 0) {
    // Only a changed count starts the slide in; the same count repeated on later frames leaves the
    // running flag alone.
    if (hits != c.shownHits) {
      c.running = true;
      c.shownHits = hits;
      c.counterVisible = true;
    }
    // Refilled on every update with hits, so the hold only starts to run down once the count is
    // back at 0.
    c.holdTimer = kHoldFrames;
    c.shownDamage = GetQuestComboDamage();
  } else {
    c.running = false;
  }
  if (c.running) {
    c.counterSlide = c.counterSlide + step > kSlideFrames ? kSlideFrames : c.counterSlide + step;
  } else {
    c.counterSlide -= step;
    // The count is kept while the panel slides out, so the last number stays readable until it has
    // left.
    if (c.counterSlide < 0.0f) {
      c.shownHits = 0;
      c.counterSlide = 0.0f;
      c.counterVisible = false;
    }
  }
  if (c.holdTimer > 0.0f)
    c.damageSlide = c.damageSlide + step > kSlideFrames ? kSlideFrames : c.damageSlide + step;
  else
    c.damageSlide = c.damageSlide - step < 0.0f ? 0.0f : c.damageSlide - step;
  if (c.holdTimer > 0.0f) c.holdTimer -= step;
}

void DrawHitCounter() {
  ComboDisplay& c = g_combo;
  c.counterVertexCount = 0;
  if (!c.counterVisible) return;
  // The clamp to 9999 keeps the number within the four digit quads that follow the panel quad in
  // the buffer.
  std::int32_t v = c.shownHits > kMaxHits ? kMaxHits : c.shownHits < 0 ? 0 : c.shownHits;
  const int digits = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
  // Distance still to travel: 120 units at slide 0, 60 at slide 10, none at slide 20.
  const float o = (1.0f - c.counterSlide / kSlideFrames) * 120.0f;
  Quad(c.counterQuads, 893 + o, 223, 960 + o, 248, 0.815104f, 0.395833f, 0.989583f, 0.916667f);
  for (int p = 0; p < digits; ++p) {
    const Cell& cell = kCounterDigits[v % 10];
    v /= 10;
    // Digits run right to left, the ones at x 927 and the tens at 902. A count of 57 gives three
    // quads, 12 vertices.
    const float x0 = 927.0f - 25.0f * static_cast<float>(p) + o;
    Quad(&c.counterQuads[(p + 1) * 4], x0, 183, x0 + 26.0f, 227, cell.u0, 0.0f, cell.u1, 0.916667f);
  }
  c.counterVertexCount = 4 * (digits + 1);
  Set2DDrawState(kBlend2DTextured);
  BindTexture(c.counterTexture, 0);
  DrawVertices36(c.counterQuads, c.counterVertexCount, true);
}

void DrawComboDamage() {
  ComboDisplay& c = g_combo;
  c.damageVertexCount = 0;
  if (c.damageSlide <= 0.0f) return;
  int glyphs[kComboDamageGlyphs];
  const int n = ComboDamageGlyphs(c.shownDamage, glyphs);
  const float d = (1.0f - c.damageSlide / kSlideFrames) * 160.0f;
  Quad(c.damageQuads, 772 + d, 277, 961 + d, 311, 0.0f, 0.46875f, 0.738281f, 1.0f);
  // Right to left from x 933; the first glyph's advance is added first so
  // that the ones digit ends on the panel's edge.
  float pen = 933.0f + kDamageGlyphs[glyphs[0]].advance;
  // For 12 the 2 spans 933 to 952 and the 1 spans 919 to 933.
  for (int i = 0; i < n; ++i) {
    const Glyph& g = kDamageGlyphs[glyphs[i]];
    const float right = pen;
    pen -= g.advance;
    Quad(&c.damageQuads[(i + 1) * 4], pen, 254, right, 282, g.u0, 0.0f, g.u1, 0.4375f);
  }
  c.damageVertexCount = 4 * (n + 1);
  Set2DDrawState(kBlend2DTextured);
  BindTexture(c.damageTexture, 0);
  DrawVertices36(c.damageQuads, c.damageVertexCount, true);
}
