#pragma once
// The part of the 2D primitive batches that the frame presentation needs. The
// 2D batches are not built yet (docs/seams.md): this draws vertex lists with a
// small built-in textured program, and keeps the renderer's error flags.
#include <cstdint>

// One vertex input: x, y in normalised target coordinates (0..1 from the top
// left), z, u, v, colour r, g, b, a.
struct Vertex36 {
  float x, y, z, u, v, r, g, b, a;
};
static_assert(sizeof(Vertex36) == 36);

// Puts the device into the 2D state through the render-state cache.
void Set2DDrawState(int blend_type);
int Get2DBlendType();
// Draws n vertices as a triangle strip from the vertex ring; false when the
// draw was refused (no room in the ring, no program).
bool DrawVertices36(const Vertex36* vertices, int n, bool as_quads);
// Releases the built-in program (before the device goes).
void Release2DPrograms();

// Renderer error word: bit 0 = out of video memory or an internal driver error.
void SetRenderErrorBit(int bit);
bool IsRenderErrorSet(int bit);
void ClearRenderErrorFlags();
