#pragma once
// The 3x3 row-matrix arithmetic the orientation builders of the oriented
// quads and the meshes share, and what every such builder reads of the apply
// context: the element's angles and own scale, the parent's scale and basis,
// the element and reference positions and the camera.
#include <cmath>
#include <cstring>

#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_record.h"

namespace fx_orient {

struct Mat {
  float m[9];
};

inline constexpr Mat kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
inline constexpr float kOne[3] = {1, 1, 1};
inline constexpr float kIdentity16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline FxVec3 Row(const Mat& a, int i) { return {a.m[3 * i], a.m[3 * i + 1], a.m[3 * i + 2]}; }
inline Mat Rows(const FxVec3& x, const FxVec3& y, const FxVec3& z) {
  return {{x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z}};
}
inline Mat Mul(const Mat& a, const Mat& b) {
  Mat r;
  FxMat3Mul(r.m, a.m, b.m);
  return r;
}
// diag(s) x a: row i scaled by s_i.
inline Mat ScaleRows(Mat a, const FxVec3& s) {
  const float f[3] = {s.x, s.y, s.z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.m[3 * i + j] *= f[i];
  return a;
}
// a x diag(k): column j scaled by k_j.
inline Mat ScaleColumns(Mat a, const FxVec3& k) {
  const float f[3] = {k.x, k.y, k.z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.m[3 * i + j] *= f[j];
  return a;
}

// v x R(n, theta) turns v about the unit axis n by theta.
inline Mat AxisAngle(const FxVec3& n, float theta) {
  const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
  return {{n.x * n.x * t + c, n.x * n.y * t + n.z * s, n.x * n.z * t - n.y * s,  //
           n.x * n.y * t - n.z * s, n.y * n.y * t + c, n.y * n.z * t + n.x * s,  //
           n.x * n.z * t + n.y * s, n.y * n.z * t - n.x * s, n.z * n.z * t + c}};
}

// The inverse of a; false, leaving *out alone, when |det a| < 1e-6.
inline bool Inverse(const Mat& a, Mat* out) {
  const float* m = a.m;
  const float c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (!(std::fabs(det) >= 1e-6f)) return false;
  const float inv = 1.0f / det;
  *out = {{c00 * inv, (m[2] * m[7] - m[1] * m[8]) * inv, (m[1] * m[5] - m[2] * m[4]) * inv,  //
           c01 * inv, (m[0] * m[8] - m[2] * m[6]) * inv, (m[2] * m[3] - m[0] * m[5]) * inv,  //
           c02 * inv, (m[1] * m[6] - m[0] * m[7]) * inv, (m[0] * m[4] - m[1] * m[3]) * inv}};
  return true;
}

// What every builder reads of the apply context: a missing parent scale
// reads as 1, a missing parent basis as the identity, a missing pass as a
// camera at the origin looking down its own axes.
struct Inputs {
  FxVec3 angles, scale, k, position, reference, eye;
  Mat parent, camera_axes;

  explicit Inputs(const FxApplyContext* c) {
    angles = FxV(c->rotation);
    scale = FxV(c->scale);
    k = FxV(c->parent_scale ? c->parent_scale : kOne);
    position = FxV(c->element_position);
    reference = FxV(c->reference_point);
    if (c->parent_basis) {
      std::memcpy(parent.m, c->parent_basis, sizeof parent.m);
    } else {
      parent = kIdentity;
    }
    const auto* pass = static_cast<const FxDrawPass*>(c->draw_pass);
    const float* cam = pass ? pass->camera : kIdentity16;
    camera_axes = {{cam[0], cam[1], cam[2], cam[4], cam[5], cam[6], cam[8], cam[9], cam[10]}};
    eye = {cam[12], cam[13], cam[14]};
  }
  // E = S Rz Rx Ry.
  Mat Euler() const {
    Mat e;
    FxEulerZxy(e.m, angles);
    return ScaleRows(e, scale);
  }
  // E' = S Rx Ry Rz.
  Mat EulerXyz() const {
    Mat e;
    FxEulerXyz(e.m, angles);
    return ScaleRows(e, scale);
  }
  // T = S Rz.
  Mat Roll() const {
    const float cs = std::cos(angles.z), sn = std::sin(angles.z);
    return ScaleRows({{cs, sn, 0, -sn, cs, 0, 0, 0, 1}}, scale);
  }
};

}  // namespace fx_orient
