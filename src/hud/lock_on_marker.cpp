/*
 * Follows the lock-on target on screen and draws its marker. The setters only store what is
 * reported; Update projects the target, decides whether the marker shows and turns the rings, and
 * Draw then works from those results, so Update has to run first in a frame. The rings, base and
 * gauge share one fan of eight triangles and one vertex buffer, refilled before each draw call.
 * Positions are held in 960 by 544 units and divided down only when vertices are written.
 */
#include "hud/lock_on_marker.h"

#include <cstring>

#include "core/geometry.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"
#include "graphics/shader_selection.h"
#include "hud/hud_controller.h"
#include "hud/hud_neighbours.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_text.h"

namespace {

LockOnMarker g_marker;

constexpr float kW = 960.0f, kH = 544.0f;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kTurn = 0.05f;
constexpr int kTexture = 14;

// The centre comes first, then eight points round the square; y grows downwards, so -64 is the top
// edge.
constexpr Vec2 kPoints[9] = {{0, 0}, {0, -64}, {-64, -64}, {-64, 0}, {-64, 64}, {0, 64}, {64, 64}, {64, 0}, {64, -64}};
// The fan from the top middle through the upper-left corner, round to the top.
constexpr int kFan[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 7}, {0, 7, 8}, {0, 8, 1}};

struct UvSet {
  Vec2 c[4];
};
constexpr UvSet kRingA{{{0.5f, 0.796875f}, {0.5f, 0.396875f}, {0, 0.396875f}, {0, 0.796875f}}};
constexpr UvSet kRingB{{{1, 0.396875f}, {1, 0}, {0.5f, 0}, {0.5f, 0.396875f}}};
constexpr UvSet kBase{{{0.5f, 0.396875f}, {0.5f, 0}, {0, 0}, {0, 0.396875f}}};
constexpr UvSet kGauge{
    {{0.996094f, 0.796875f}, {0.996094f, 0.396875f}, {0.496094f, 0.396875f}, {0.496094f, 0.796875f}}};

// Every other triangle takes corners 0, 1, 2 and the rest 0, 2, 3, so each
// quarter of the square shows the same quarter of the picture.
Vec2 CornerUv(const UvSet& set, int vertex) {
  const int triangle = vertex / 3, k = vertex % 3;
  if (k == 0) return set.c[0];
  // Vertex 2 (triangle 0, k 2) and vertex 4 (triangle 1, k 1) are both the upper-left point, and
  // both get c[2], so neighbouring triangles meet without a jump in the picture.
  return triangle % 2 == 0 ? set.c[k] : set.c[k + 1];
}

void Put(Vertex36& v, const Vec2& p, float sx, float sy, const Vec2& uv) {
  v.x = (p.x + sx) / kW;
  v.y = (p.y + sy) / kH;
  v.u = uv.x;
  v.v = uv.y;
}

// Writes only position and picture coordinates for all 24 vertices. Depth and colour come from
// White, which therefore has to run once on the buffer before it is drawn.
void BuildMesh(Vertex36* out, float sx, float sy, float angle, bool rotate, const UvSet& uv) {
  for (int i = 0; i < kLockOnVertices; ++i) {
    Vec2 p = kPoints[kFan[i / 3][i % 3]];
    if (rotate) {
      const Vec2 q = p;
      Rotate2D(p, q, angle);
    }
    Put(out[i], p, sx, sy, CornerUv(uv, i));
  }
}

void White(Vertex36* v, int n) {
  for (int i = 0; i < n; ++i) {
    v[i].z = 0.0f;
    v[i].r = v[i].g = v[i].b = v[i].a = 1.0f;
  }
}

}  // namespace

LockOnMarker& GetLockOnMarker() { return g_marker; }

void LockOnMarker::Clear() { shown_ = active_ = false; }

void LockOnMarker::SetTargetName(const char* name) {
  // Clearing comes before the null test, so a null name leaves an empty one, and the copy below
  // always finds a terminator after it.
  std::memset(name_, 0, sizeof name_);
  if (!name) return;
  int n = 0;
  while (name[n] != '\0') {
    const bool lead = IsLeadByte(static_cast<std::uint8_t>(name[n]));
    // A lead byte directly before the terminator counts as one byte, so the scan cannot step over
    // the end of the string.
    const int width = lead && name[n + 1] != '\0' ? 2 : 1;
    // With 46 bytes taken and a two-byte character next, 48 exceeds 47 and the name stops at 46
    // rather than keeping half a character.
    if (n + width > kLockOnNameBytes - 1) break;
    n += width;
  }
  std::memcpy(name_, name, static_cast<std::size_t>(n));
}

float LockOnMarker::PlateMiddleWidth() const {
  // Allows 18 units for every two bytes, dropping an odd one: 5 bytes give 2 pairs and 36 units.
  return 18.0f * static_cast<float>(static_cast<int>(std::strlen(name_)) / 2);
}

void LockOnMarker::Update() {
  if (!active_) {
    shown_ = false;
    return;
  }
  float fx = 0, fy = 0, depth = 0;
  ProjectToScreenFraction(target_, &fx, &fy, &depth);
  // Outside the depth range the marker hides but stays active; its place and ring angles keep
  // their last values until the target can be seen again.
  if (depth <= 0.0f || depth >= 1.0f) {
    shown_ = false;
    return;
  }
  shown_ = true;
  screenX_ = kW * fx;
  screenY_ = kH * fy;
  labelX_ = screenX_ + 56.0f;
  labelY_ = screenY_ - 72.2f;
  // At 0.05 radians an update, a full turn takes about 126 updates. The step is far below a turn,
  // so one correction keeps each angle in range.
  angleA_ += kTurn;
  if (angleA_ > kTwoPi) angleA_ -= kTwoPi;
  angleB_ -= kTurn;
  if (angleB_ < 0.0f) angleB_ += kTwoPi;
}

// Splits the full gauge into 200 steps, 25 to a triangle. A ratio of 0.3125 gives 62 steps: two
// whole triangles and 12 left over, so the third is cut at 12/25 = 0.48 of its outer edge and 9
// vertices are returned. A ratio of zero or less returns 0.
int LockOnMarker::BuildGauge(float ratio, float sx, float sy, Vertex36* out) {
  // The base positions and the gauge's picture; the vertices not reached
  // stay undrawn.
  BuildMesh(out, sx, sy, 0.0f, false, kGauge);
  if (ratio >= 1.0f) return kLockOnVertices;
  int n = ratio > 0.0f ? static_cast<int>(ratio * 200.0f) : 0;
  int a = 0;
  for (int i = 0; i < 8 && n >= 25; ++i) {
    n -= 25;
    a += 3;
  }
  if (n > 0 && a < kLockOnVertices) {
    const float m = static_cast<float>(n) / 25.0f;
    // The last vertex slides along the outer edge from p1 towards p2. Its picture coordinate moves
    // by the same share, so the picture is cut off and not squeezed.
    const Vec2& p1 = kPoints[kFan[a / 3][1]];
    const Vec2& p2 = kPoints[kFan[a / 3][2]];
    const Vec2 uv1 = CornerUv(kGauge, a + 1), uv2 = CornerUv(kGauge, a + 2);
    const Vec2 p{p1.x + (p2.x - p1.x) * m, p1.y + (p2.y - p1.y) * m};
    const Vec2 uv{uv1.x + (uv2.x - uv1.x) * m, uv1.y + (uv2.y - uv1.y) * m};
    Put(out[a + 2], p, sx, sy, uv);
    a += 3;
  }
  return a;
}

void LockOnMarker::Draw() {
  if (!shown_) return;
  Set2DDrawState(kBlend2DTextured);
  SetCullMode(0);
  const CTexture* set = GetActionUiAsset(0);
  BindTextureSetEntry(set, kTexture, 0);
  ResetScreenQuad();
  Vertex36 v[kLockOnVertices];
  White(v, kLockOnVertices);
  // The current variant is kept and put back after the plate, because the rings need variant 1 and
  // the rest variant 0.
  const int variant = GetShaderVariant();
  SetShaderVariant(1);
  BuildMesh(v, screenX_, screenY_, angleA_, true, kRingA);
  DrawTriangles36(v, kLockOnVertices);
  BuildMesh(v, screenX_, screenY_, angleB_, true, kRingB);
  DrawTriangles36(v, kLockOnVertices);
  SetShaderVariant(0);
  BuildMesh(v, screenX_, screenY_, 0.0f, false, kBase);
  DrawTriangles36(v, kLockOnVertices);
  const int gauge = BuildGauge(gauge_, screenX_, screenY_, v);
  if (gauge > 0) DrawTriangles36(v, gauge);

  // The name plate: caps at both ends of a middle piece as wide as the name.
  const float top = screenY_ - 53.0f, bottom = screenY_ - 29.0f;
  const float middle0 = screenX_ + 56.0f, middle1 = middle0 + PlateMiddleWidth();
  const struct {
    float x0, x1, u0, u1;
  } pieces[3] = {{screenX_ + 31.0f, middle0, 0.0f, 0.195312f},
                 {middle0, middle1, 0.195312f, 0.203125f},
                 {middle1, middle1 + 3.0f, 0.476562f, 0.5f}};
  Vertex36 quads[12];
  White(quads, 12);
  for (int i = 0; i < 3; ++i) {
    // Each piece is four vertices in the order top left, top right, bottom left, bottom right.
    // Neighbouring pieces share an x edge, so the plate has no gaps whatever the name's length.
    Vertex36* q = &quads[i * 4];
    q[0].x = q[2].x = pieces[i].x0 / kW;
    q[1].x = q[3].x = pieces[i].x1 / kW;
    q[0].y = q[1].y = top / kH;
    q[2].y = q[3].y = bottom / kH;
    q[0].u = q[2].u = pieces[i].u0;
    q[1].u = q[3].u = pieces[i].u1;
    q[0].v = q[1].v = 0.8f;
    q[2].v = q[3].v = 0.95f;
  }
  DrawVertices36(quads, 12, true);
  SetShaderVariant(variant);
  BeginFontText(0);
  DrawUiText(name_, labelX_, labelY_, 1, 1, 1, 1, 0.6f, 0.6f, 0x80000000u, 0.0f, -64.0f, -64.0f);
}

void SetLockOnActive(bool on) { g_marker.SetActive(on); }
void SetLockOnTargetPos(const Vec4& position) { g_marker.SetTargetPos(position); }
void SetLockOnTargetName(const char* name) { g_marker.SetTargetName(name); }
void SetLockOnTargetGauge(float ratio) { g_marker.SetTargetGauge(ratio); }

void ResetLockOnMarker() { g_marker.Clear(); }
void UpdateAndDrawLockOnMarker() {
  g_marker.Update();
  g_marker.Draw();
}
