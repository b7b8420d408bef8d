#pragma once
// Drawing without shaders: the built-in program a backend runs in their place
// and the plain data it is fed from (transforms, texture stages, flexible
// vertex formats). The device has already refused every set-up this program
// cannot draw (see Device, "Fixed function").
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace gfx {

// Stages the built-in program runs; a later stage must be switched off.
inline constexpr std::uint32_t kFixedFunctionStageCount = 4;

// Texture stages as the program reads them.
struct FixedStages {
  int colour[kFixedFunctionStageCount * 3];  // operation, argument 1, argument 2 per stage
  int alpha[kFixedFunctionStageCount * 3];
  float constant[kFixedFunctionStageCount * 4];  // the stage's CONSTANT as r, g, b, a in 0..1
  int count;                                     // stages before the first whose colour operation is DISABLE
};
FixedStages ReadFixedStages(const std::uint32_t (&ts)[kTextureStageCount][kTextureStageStateCount]);

// The vertex layout of a flexible vertex format the device draws (empty for
// any other).
const std::vector<VertexElement>& FvfElements(std::uint32_t fvf);

// 4 x 4 row-major matrices.
void SetIdentity(float* m);
void MultiplyRowMajor(const float* a, const float* b, float* out);  // out = a x b

// Shader text in the device's convention (shader_convention.h). The vertex
// program takes world x view x projection as `ff_Wvp`; the pixel program runs
// the stages: operations SELECTARG1 (2), SELECTARG2 (3), MODULATE (4) on
// DIFFUSE (0), CURRENT (1), TEXTURE (2, coordinate set 0) and CONSTANT (6).
inline constexpr const char* kFixedFunctionVertexShader = R"(
in vec3 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
uniform mat4 ff_Wvp;
out vec4 ff_diffuse;
out vec2 ff_uv;
void main() {
  gl_Position = ff_Wvp * vec4(in_POSITION0, 1.0);
  ff_diffuse = in_COLOR0;
  ff_uv = in_TEXCOORD0;
}
)";

inline constexpr const char* kFixedFunctionPixelShader = R"(
in vec4 ff_diffuse;
in vec2 ff_uv;
uniform ivec3 ff_ColorStage[4];
uniform ivec3 ff_AlphaStage[4];
uniform vec4 ff_Constant[4];
uniform int ff_StageCount;
uniform int ff_Textured[4];
vec4 ff_Arg(int a, int stage, vec4 current, vec4 tex) {
  if (a == 0) return ff_diffuse;
  if (a == 1) return current;
  if (a == 2) return tex;
  return ff_Constant[stage];
}
vec4 ff_Op(ivec3 s, vec4 a1, vec4 a2) {
  if (s.x == 2) return a1;
  if (s.x == 3) return a2;
  return a1 * a2;
}
void main() {
  // Every stage's texture is read outside the branches; a stage without a
  // texture reads opaque white.
  vec4 tex[4];
  tex[0] = ff_Textured[0] != 0 ? texture(s0, ff_uv) : vec4(1.0);
  tex[1] = ff_Textured[1] != 0 ? texture(s1, ff_uv) : vec4(1.0);
  tex[2] = ff_Textured[2] != 0 ? texture(s2, ff_uv) : vec4(1.0);
  tex[3] = ff_Textured[3] != 0 ? texture(s3, ff_uv) : vec4(1.0);
  vec4 current = ff_diffuse;
  for (int i = 0; i < 4; ++i) {
    if (i >= ff_StageCount) break;
    ivec3 c = ff_ColorStage[i];
    ivec3 a = ff_AlphaStage[i];
    vec4 rgb = ff_Op(c, ff_Arg(c.y, i, current, tex[i]), ff_Arg(c.z, i, current, tex[i]));
    vec4 alpha = ff_Op(a, ff_Arg(a.y, i, current, tex[i]), ff_Arg(a.z, i, current, tex[i]));
    current = vec4(rgb.rgb, alpha.a);
  }
  dx_Color = current;
}
)";

}  // namespace gfx
