#pragma once
// TEMPORARY bridge until the shader bank lands: the few bank operations the 2D
// batches, the screen quad and the immediate draw call, backed by two small
// built-in programs (colour, and colour times the texture of stage 0). Switch to
// the bank's FindShaderProgram / BindShaderProgram / SetShaderConstantFloats and
// delete this file when it arrives.
#include <cstdint>

#include "core/math.h"

namespace draw2d_bridge {

struct ShaderProgram;

// One vertex element as the drawing code describes its layouts (usage codes:
// 0 POSITION, 1 NORMAL, 2 TEXCOORD, 3 COLOR, 4 BLENDINDICES, 5 BLENDWEIGHT).
struct VertexElementDesc {
  std::int16_t stream;
  std::uint16_t offset;
  std::int32_t type;
  std::int16_t count;
  std::int32_t usage;
  std::int16_t usage_index;
};

// The program of `id` for the layout, or null (no such program).
ShaderProgram* FindShaderProgram(int id, const VertexElementDesc* elements, int count);
// Sets the declaration (index 0-19, or -1 to keep it) and the program's shaders.
bool BindShaderProgram(ShaderProgram* program, int declaration);
// Stage 0 vertex, 1 pixel; constants by the bank's constant ids.
bool SetShaderConstantFloats(ShaderProgram* program, int stage, int id, int float_offset, int float_count,
                             const float* data);
// The per-draw constants of a bound program (the matrices of the immediate draw).
void SetProgramConstants(ShaderProgram* program, int flag);
// Sources of the scene constants the bank will own.
void SetShaderParamConst(const Vec4& value);
void SetCurrentTint(const ColorRGBA& tint);
const ColorRGBA& GetCurrentTint();
// Test hook: pretend the bank has no programs (lookups answer null).
void SetProgramsAvailableForTest(bool available);
void ReleasePrograms();

}  // namespace draw2d_bridge
