#pragma once
// Short forms for handing whole float4 registers to a program's named constants:
// the vertex stage, the pixel stage, or both at once.
#include "core/math.h"
#include "graphics/cshader_bank.h"

namespace shader_const {

inline void Vs(ShaderProgram* p, int id, const Vec4* v, int n = 1) {
  SetShaderConstantFloats(p, kStageVertex, id, 0, 4 * n, &v->x);
}
inline void Ps(ShaderProgram* p, int id, const Vec4* v, int n = 1) {
  SetShaderConstantFloats(p, kStagePixel, id, 0, 4 * n, &v->x);
}
inline void Both(ShaderProgram* p, int vs_id, int ps_id, const Vec4* v, int n = 1) {
  Vs(p, vs_id, v, n);
  Ps(p, ps_id, v, n);
}

}  // namespace shader_const
