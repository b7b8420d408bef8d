/*
 * Builds and applies 3x3 rotation matrices stored by rows for row vectors, so in a product the
 * leftmost factor acts first. The Euler builders multiply three single-axis matrices through
 * FxMat3Mul, and the quaternion path goes through FxQuaternionToMatrix.
 */
#include "effect/machinery/fx_record.h"

void FxQuaternionToMatrix(float m[9], const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  if (x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof identity);
    return;
  }
  // q is used as given, without normalising, so the result is a pure rotation only for a
  // quaternion of unit length.
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[3] = 2 * (x * y + w * z);
  m[4] = 1 - 2 * (x * x + z * z);
  m[5] = 2 * (y * z - w * x);
  m[6] = 2 * (x * z - w * y);
  m[7] = 2 * (y * z + w * x);
  m[8] = 1 - 2 * (x * x + y * y);
}

FxVec3 FxRotateByQuaternion(const FxVec3& v, const float q[4]) {
  float m[9];
  FxQuaternionToMatrix(m, q);
  return FxRowTimes(v, m);
}

void FxMat3Mul(float out[9], const float a[9], const float b[9]) {
  // The product is built in r because out may be one of the inputs: both Euler builders pass out
  // as a as well.
  float r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  std::memcpy(out, r, sizeof r);
}

namespace {
void Rx(float m[9], float a) {
  const float c = std::cos(a), s = std::sin(a);
  const float r[9] = {1, 0, 0, 0, c, s, 0, -s, c};
  std::memcpy(m, r, sizeof r);
}
void Ry(float m[9], float b) {
  const float c = std::cos(b), s = std::sin(b);
  const float r[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
  std::memcpy(m, r, sizeof r);
}
// At 90 degrees +x turns to +y.
void Rz(float m[9], float g) {
  const float c = std::cos(g), s = std::sin(g);
  const float r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  std::memcpy(m, r, sizeof r);
}
}  // namespace

void FxEulerZxy(float out[9], const FxVec3& r) {
  float x[9], y[9], z[9];
  Rx(x, r.x);
  Ry(y, r.y);
  Rz(z, r.z);
  FxMat3Mul(out, z, x);
  FxMat3Mul(out, out, y);
}

void FxEulerXyz(float out[9], const FxVec3& r) {
  float x[9], y[9], z[9];
  Rx(x, r.x);
  Ry(y, r.y);
  Rz(z, r.z);
  FxMat3Mul(out, x, y);
  FxMat3Mul(out, out, z);
}
