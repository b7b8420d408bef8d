#pragma once
// 2D primitive batches: every 2D draw of the game (colour and textured
// rectangles, vertex lists) writes its vertices into the frame's vertex ring,
// binds the program of the current 2D blend type and draws at once.
//
// Positions are normalised to the render target: x 0 (left) to 1 (right), y 0
// (top) to 1 (bottom); the draws turn them into clip space (2x - 1, -(2y - 1)).
#include <cstdint>

#include "core/math.h"
#include "platform/gfx/gfx_types.h"

namespace gfx {
class IndexBuffer;
}

// The 2D blend types 0-12 (which program draws a 2D request). The game uses 0
// for textured 2D, 1 for untextured colour and 12 for screen copies.
using BlendType2D = int;
inline constexpr BlendType2D kBlend2DTextured = 0;
inline constexpr BlendType2D kBlend2DColor = 1;
inline constexpr BlendType2D kBlend2DScreenCopy = 12;
inline constexpr int kBlendType2DCount = 13;

// Inputs.
struct Vertex28 {
  float x, y, z, r, g, b, a;
};
struct Vertex36 {
  float x, y, z, u, v, r, g, b, a;
};
struct Rect2DRecord {
  float x, y, z, width, height, r, g, b, a;
};
struct Rect2DUVRecord {
  float x, y, z, width, height, left_u, right_u, top_v, bottom_v, r, g, b, a;
};
static_assert(sizeof(Vertex28) == 28 && sizeof(Vertex36) == 36);
static_assert(sizeof(Rect2DRecord) == 36 && sizeof(Rect2DUVRecord) == 52);

// Vertices as the GPU reads them (declarations 0, 2 and 3): clip-space
// position, half-float texture coordinates, float colour, corner index.
struct GpuVertex36 {
  float x, y, z;
  std::uint16_t u, v;
  float r, g, b, a;
  std::uint8_t corner[4];
};
static_assert(sizeof(GpuVertex36) == 36);

// The upright and rotated program ids of each blend type.
struct BlendTypePrograms {
  int upright, rotated;
};
extern const BlendTypePrograms kBlendTypePrograms[kBlendType2DCount];

// Half floats: round to nearest even, no infinities (exponent 31 holds
// magnitudes up to 131,008; larger ones and NaN give 0x7FFF with the sign).
std::uint16_t FloatToHalf(float value);
float HalfToFloat(std::uint16_t half);

// Rectangle maths (corner i: top-left, top-right, bottom-left, bottom-right).
// Upright (angle exactly 0 or -0) the corners are in clip space and `wvp` is the
// identity; rotated they are centred on the origin, scaled by the back-buffer
// size, and `wvp` turns, unscales and moves them into place.
void BuildRect2DVertices(const Rect2DRecord& rect, float angle, int screen_w, int screen_h, Vertex28 out[4],
                         Mat44* wvp);
void BuildRect2DUVVertices(const Rect2DUVRecord& rect, float angle, int screen_w, int screen_h, bool corner_index,
                           GpuVertex36 out[4], Mat44* wvp);
// The record a null `DrawRect2DUV` stands for: the whole target, whole texture, white.
const Rect2DUVRecord& DefaultRect2DUV();

// State.
void Set2DDrawState(BlendType2D type);
void Set2DBlendType(BlendType2D type);
BlendType2D Get2DBlendType();

// Draws. A request whose program is missing, whose textured blend type finds no
// texture on stage 0, or that does not fit the frame's ring or the index
// buffers is skipped (false) rather than drawn with whatever is bound.
bool DrawRect2D(const Rect2DRecord* rect, float angle);
bool DrawRect2DUV(const Rect2DUVRecord* rect, float angle);
bool DrawRect2DUVPlain(const Rect2DUVRecord* rect, float angle);
bool DrawVertices28(const Vertex28* vertices, int n, bool as_quads);
bool DrawVertices36(const Vertex36* vertices, int n, bool as_quads);
bool DrawTriangles36(const Vertex36* vertices, int n);
// Primitive kinds 0 strip, 1 list, 2 fan, 3 points, 4 line list, 5 line strip.
bool DrawRingPrimitives(int kind, gfx::IndexBuffer* indices, int count, gfx::Result* result_slot, int min_index,
                        int max_index);
// Primitive count of `count` vertices or indices of a kind (0 for a kind above 5).
int RingPrimitiveCount(int kind, int count);

// The 2D program table, (re)filled whenever the shader programs are created.
void Init2DPrograms();
void Release2DPrograms();
