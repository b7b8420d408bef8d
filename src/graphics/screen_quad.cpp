/*
 * Fills quads of four vertices and passes them to DrawVertices36. The setters write positions,
 * texture coordinates or colour into a quad, and one shared quad keeps those values from draw to
 * draw. DrawScreenQuad and its normalised twin replace only the texture, positions and texture
 * coordinates, so depth and colour come from earlier calls; ResetScreenQuad puts those back to 0
 * and white.
 */
#include "graphics/screen_quad.h"

#include "core/geometry.h"
#include "graphics/cshader_bank.h"
#include "graphics/ctexture.h"
#include "graphics/scene_shader_constants.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_selection.h"
#include "system/csystem.h"
#include "system/cvsync.h"

namespace {
// Fields run x, y, z, u, v, r, g, b, a. The corners start at one point, so the quad has no area
// until a rectangle is set.
ScreenQuad g_quad = {{{0, 0, 0, 0, 0, 1, 1, 1, 1},
                      {0, 0, 0, 1, 0, 1, 1, 1, 1},
                      {0, 0, 0, 0, 1, 1, 1, 1, 1},
                      {0, 0, 0, 1, 1, 1, 1, 1, 1}}};
}  // namespace

void ScreenQuad::SetDepth(ScreenQuad& q, float z) {
  for (Vertex36& v : q.v) v.z = z;
}

// For example, left 480 and top 272 become 0.5 and 0.5.
void ScreenQuad::SetRect(ScreenQuad& q, const QuadRect& r) {
  SetCorners(q, {r.left / kVirtualScreenWidth, r.top / kVirtualScreenHeight, r.right / kVirtualScreenWidth,
                 r.bottom / kVirtualScreenHeight});
}

void ScreenQuad::SetCorners(ScreenQuad& q, const QuadRect& r) {
  q.v[0].x = r.left, q.v[0].y = r.top;
  q.v[1].x = r.right, q.v[1].y = r.top;
  q.v[2].x = r.left, q.v[2].y = r.bottom;
  q.v[3].x = r.right, q.v[3].y = r.bottom;
}

// Offsets are turned in virtual units and divided afterwards; since 960 and 544 differ, turning
// normalised offsets would skew the quad. With centre (480, 272), half width 96 and angle 0, the
// left edge is 384 / 960 = 0.4.
void ScreenQuad::SetRectRotated(ScreenQuad& q, float cx, float cy, float hw, float hh, float angle) {
  const Vec2 offsets[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  for (int i = 0; i < 4; ++i) {
    Vec2 r;
    Rotate2D(r, offsets[i], angle);
    q.v[i].x = (cx + r.x) / kVirtualScreenWidth;
    q.v[i].y = (cy + r.y) / kVirtualScreenHeight;
  }
}

void ScreenQuad::SetUVRect(ScreenQuad& q, float lu, float tv, float ru, float bv) {
  q.v[0].u = lu, q.v[0].v = tv;
  q.v[1].u = ru, q.v[1].v = tv;
  q.v[2].u = lu, q.v[2].v = bv;
  q.v[3].u = ru, q.v[3].v = bv;
}

void ScreenQuad::SetDefaultUV(ScreenQuad& q) { SetUVRect(q, 0, 0, 1, 1); }

void ScreenQuad::SetColor(ScreenQuad& q, float r, float g, float b, float a) {
  for (Vertex36& v : q.v) v.r = r, v.g = g, v.b = b, v.a = a;
}

void ScreenQuad::SetWhite(ScreenQuad& q) { SetColor(q, 1, 1, 1, 1); }

void ScreenQuad::SetAlpha(ScreenQuad& q, float a) {
  for (Vertex36& v : q.v) v.a = a;
}

ScreenQuad& GetScreenQuad() { return g_quad; }

void ResetScreenQuad() {
  ScreenQuad::SetDepth(g_quad, 0);
  ScreenQuad::SetWhite(g_quad);
}

// A null array or a count of zero or less does nothing. Positions x, y and texture coordinates are
// left as they were.
void ResetVertices36(Vertex36* vertices, int n) {
  for (int i = 0; vertices && i < n; ++i) {
    vertices[i].z = 0;
    vertices[i].r = vertices[i].g = vertices[i].b = vertices[i].a = 1;
  }
}

namespace {
bool DrawSource(const QuadRect& rect, const QuadTexSource& s, bool normalised) {
  BindTexture(s.texture, 0);
  ScreenQuad::SetUVRect(g_quad, s.left_u, s.top_v, s.right_u, s.bottom_v);
  if (normalised)
    ScreenQuad::SetCorners(g_quad, rect);
  else
    ScreenQuad::SetRect(g_quad, rect);
  return DrawVertices36(g_quad.v, 4, false);
}
}  // namespace

bool DrawScreenQuad(const QuadRect& r, const QuadTexSource& s) { return DrawSource(r, s, false); }
bool DrawScreenQuadNormalised(const QuadRect& r, const QuadTexSource& s) { return DrawSource(r, s, true); }
bool DrawScreenQuadAsIs() { return DrawVertices36(g_quad.v, 4, false); }

void BindTexture(const DeviceTexture* texture, int stage) {
  if (texture && texture->texture) {
    SetTextureCached(texture, stage);
    return;
  }
  // An out-of-range stage is ignored here, before it can index the cache.
  if (stage < 0 || stage >= kPixelStages) return;
  // Nothing usable to bind: clear the stage so that the cache and the device
  // agree that it holds no texture.
  if (GetBoundTexture(stage) == nullptr) return;
  // The device is changed behind the cache's back, so the caches are invalidated next; otherwise a
  // later bind of the old texture could be taken as already done.
  if (gfx::Device* dev = GetRenderDevice()) dev->SetTexture(static_cast<std::uint32_t>(stage), nullptr);
  InvalidateShaderCaches();
}

// A null set unbinds the stage, just as a null texture does.
void BindTextureSetEntry(const CTexture* set, int index, int stage) {
  BindTexture(set ? set->GetTexture(index) : nullptr, stage);
}

void Set2DQuadRenderState() {
  SetShaderVariant(0);
  SetZFunc(7);
  SetZWrite(1);
  SetBlendSetSelect(1);
  SetCullMode(1);
  SetAlphaTest(4.0f / 255.0f);
}

// One virtual pixel in normalised units, about 0.00104 by 0.00184. Either pointer may be null.
void GetTargetPixelSize(float* x, float* y) {
  if (x) *x = 1.0f / kVirtualScreenWidth;
  if (y) *y = 1.0f / kVirtualScreenHeight;
}

void ResetSceneTintAndFog() {
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  SetFogColor(Vec4(1, 1, 1, 0));
  SetFogParams(Vec4(7000, 43000, 0, 0));
}

void DrawGameTargetQuad(const ScreenFitRect& r) {
  if (!IsShaderBankCreated()) return;
  SetTextureCached(GetGameTargetTexture(), 0);
  // A local quad leaves the shared quad's colour and depth untouched. The corners are used as
  // given, without division by the virtual size.
  const Vertex36 quad[4] = {
      {r.left, r.top, 0, 0, 0, 1, 1, 1, 1},
      {r.right, r.top, 0, 1, 0, 1, 1, 1, 1},
      {r.left, r.bottom, 0, 0, 1, 1, 1, 1, 1},
      {r.right, r.bottom, 0, 1, 1, 1, 1, 1, 1},
  };
  // The blend-set selection is saved and restored around the draw, while the shader variant ends
  // at 0 whatever it was before.
  const int alternate = GetBlendSetSelect();
  SetBlendSetSelect(0);
  SetShaderVariant(4);
  Set2DDrawState(0);
  DrawVertices36(quad, 4, false);
  SetBlendSetSelect(alternate);
  SetShaderVariant(0);
}
