#pragma once
// The shared screen quad: four Vertex36 inputs (top-left, top-right,
// bottom-left, bottom-right) filled from rectangles of the 960 by 544 virtual
// screen, plus the small state operations that textured quads use.
#include "core/math.h"
#include "graphics/draw2d.h"

struct DeviceTexture;
class CTexture;

inline constexpr float kVirtualScreenWidth = 960.0f;
inline constexpr float kVirtualScreenHeight = 544.0f;

// Rectangles as (left, top, right, bottom).
struct QuadRect {
  float left, top, right, bottom;
};

struct QuadTexSource {
  const DeviceTexture* texture;
  float left_u, top_v, right_u, bottom_v;
};

struct ScreenQuad {
  Vertex36 v[4];

  static void SetDepth(ScreenQuad& q, float z);
  // Virtual units; the corners are divided by 960 and 544.
  static void SetRect(ScreenQuad& q, const QuadRect& r);
  // Normalised units.
  static void SetCorners(ScreenQuad& q, const QuadRect& r);
  // Centre and half sizes in virtual units, turned by the angle about the centre.
  static void SetRectRotated(ScreenQuad& q, float cx, float cy, float half_w, float half_h, float angle);
  static void SetUVRect(ScreenQuad& q, float left_u, float top_v, float right_u, float bottom_v);
  static void SetDefaultUV(ScreenQuad& q);
  static void SetColor(ScreenQuad& q, float r, float g, float b, float a);
  static void SetWhite(ScreenQuad& q);
  static void SetAlpha(ScreenQuad& q, float a);
};
static_assert(sizeof(ScreenQuad) == 144);

ScreenQuad& GetScreenQuad();
void ResetScreenQuad();
void ResetVertices36(Vertex36* vertices, int n);

// Draws the shared quad with the source's texture on stage 0.
bool DrawScreenQuad(const QuadRect& virtual_rect, const QuadTexSource& source);
bool DrawScreenQuadNormalised(const QuadRect& normalised_rect, const QuadTexSource& source);
bool DrawScreenQuadAsIs();

// Binds a texture on a stage through the texture cache. A null texture or one
// without a device texture unbinds the stage, so that a following textured
// draw is skipped instead of showing whatever was bound before.
void BindTexture(const DeviceTexture* texture, int stage);
void BindTextureSetEntry(const CTexture* set, int index, int stage);

// Full-screen quads into render targets.
void Set2DQuadRenderState();
void GetTargetPixelSize(float* x, float* y);

// The current tint white, fog colour (1, 1, 1, 0) and fog parameters
// (7000, 43000, 0, 0) (the fog setters are the scene constants').
void ResetSceneTintAndFog();

struct ScreenFitRect;
// Presentation: the game target drawn as one quad onto the back buffer within
// `fit`. Until the boot has built the shader bank there is no program to draw
// it with, and the cleared (black) back buffer is the frame.
void DrawGameTargetQuad(const ScreenFitRect& fit);
