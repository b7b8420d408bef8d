// The engine-wide current matrix that places every mesh the draw hands to the
// host, with one saved copy.
#include <cmath>
#include <cstring>

#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"

namespace {

// Both matrices start as the identity, so a restore before the first save gives the identity. The
// translation sits in elements 12 to 14, which means points are row vectors.
float g_current[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float g_saved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A sine of exactly 0 degrees is taken as 0.
float SinDeg(float degrees) { return degrees == 0.0f ? 0.0f : std::sin(degrees * kFacePi / 180.0f); }
float CosDeg(float degrees) { return std::cos(degrees * kFacePi / 180.0f); }

}  // namespace

// There is one slot, so a second save overwrites the first and save and restore pairs can't nest.
void SaveFaceMatrix() { std::memcpy(g_saved, g_current, sizeof g_current); }
void RestoreFaceMatrix() { std::memcpy(g_current, g_saved, sizeof g_current); }
// Setting, multiplying or restoring changes only g_current; the host gets the result when this is
// called.
void ApplyFaceMatrix() { HostSetWorldMatrix(FaceRigGetHost(), g_current); }
void GetFaceMatrix(float out[16]) { std::memcpy(out, g_current, sizeof g_current); }
void SetFaceMatrix(const float m[16]) { std::memcpy(g_current, m, sizeof g_current); }

// Rotates about p, then moves by t: the translation is p + t minus the rotated pivot. With angles
// {0, 0, 90}, p = {1, 0, 0} and t and zShift 0, m[12] is about 1 and m[13] about 1, which puts the
// pivot back at (1, 0, 0).
void FaceTransformMatrix(const float p[3], const float a[3], const float t[3], float zShift, float m[16]) {
  const float sx = SinDeg(a[0]), cx = CosDeg(a[0]);
  const float sy = SinDeg(a[1]), cy = CosDeg(a[1]);
  const float sz = SinDeg(a[2]), cz = CosDeg(a[2]);
  const float r[3][3] = {{cy * cz, -cy * sz, sy},
                         {cx * sz + cz * sy * sx, cz * cx - sz * sy * sx, -cy * sx},
                         {sz * sx - cz * cx * sy, cz * sx + sz * cx * sy, cx * cy}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[4 * i + j] = r[i][j];
    m[4 * i + 3] = 0.0f;
  }
  m[12] = p[0] + t[0] - (p[0] * r[0][0] + p[1] * r[1][0] + p[2] * r[2][0]);
  m[13] = p[1] + t[1] - (p[0] * r[0][1] + p[1] * r[1][1] + p[2] * r[2][1]);
  m[14] = p[2] + (t[2] + zShift) - (p[0] * r[0][2] + p[1] * r[1][2] + p[2] * r[2][2]);
  m[15] = 1.0f;
}

void SetFaceTransform(const float pivot[3], const float angles[3], const float offset[3]) {
  FaceTransformMatrix(pivot, angles, offset, kFaceZShift, g_current);
}

void MulFaceTransform(const float pivot[3], const float angles[3], const float offset[3]) {
  float t[16];
  // The z shift is 0 here because SetFaceTransform already puts it into the current matrix.
  FaceTransformMatrix(pivot, angles, offset, 0.0f, t);
  MultiplyMatrix44(t, g_current, g_current);
}

void MultiplyMatrix44(const float a[16], float out[16], const float b[16]) { HostMultiplyMatrix(a, out, b); }
