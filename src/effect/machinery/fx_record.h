#pragma once
// Field reads of node and modifier records and of element state streams, and
// the small vector helpers the channel handlers share. Records and streams are
// read by copy, free of alignment assumptions.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effect/machinery/fx_curve.h"

inline std::uint32_t FxRecU32(const std::uint8_t* record, std::uint32_t at) {
  std::uint32_t v;
  std::memcpy(&v, record + at, 4);
  return v;
}
inline std::int32_t FxRecI32(const std::uint8_t* record, std::uint32_t at) {
  std::int32_t v;
  std::memcpy(&v, record + at, 4);
  return v;
}
inline float FxRecF32(const std::uint8_t* record, std::uint32_t at) {
  float v;
  std::memcpy(&v, record + at, 4);
  return v;
}
inline FxVec3 FxRecVec3(const std::uint8_t* record, std::uint32_t at) {
  FxVec3 v;
  std::memcpy(&v, record + at, 12);
  return v;
}

inline float FxLoadF(const std::uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void FxStoreF(std::uint8_t* p, float v) { std::memcpy(p, &v, 4); }
inline FxVec3 FxLoadV(const std::uint8_t* p) {
  FxVec3 v;
  std::memcpy(&v, p, 12);
  return v;
}
inline void FxStoreV(std::uint8_t* p, const FxVec3& v) { std::memcpy(p, &v, 12); }
inline FxVec3 FxV(const float* p) { return {p[0], p[1], p[2]}; }
inline void FxPut(float* out, const FxVec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

inline FxVec3 operator+(const FxVec3& a, const FxVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline FxVec3 operator-(const FxVec3& a, const FxVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline FxVec3 operator*(const FxVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline FxVec3 FxMul(const FxVec3& a, const FxVec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float FxDot(const FxVec3& a, const FxVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline FxVec3 FxCross(const FxVec3& a, const FxVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float FxLength(const FxVec3& a) { return std::sqrt(FxDot(a, a)); }
// Divided by its length when the squared length is above 0, else unchanged.
inline FxVec3 FxNormalise(const FxVec3& a) {
  const float sq = FxDot(a, a);
  if (!(sq > 0.0f)) return a;
  const float inv = 1.0f / std::sqrt(sq);
  return a * inv;
}

inline constexpr float kFxDegToRad = 0.017453292f;
inline constexpr float kFxNearZero = 0.000001f;

// The rotation matrix of a quaternion (x, y, z, w) by rows; the all-zero
// quaternion gives the identity.
void FxQuaternionToMatrix(float out[9], const float q[4]);
// Row-vector rotation of v by the quaternion: v x R(q).
FxVec3 FxRotateByQuaternion(const FxVec3& v, const float q[4]);
// v x M for a 3x3 matrix by rows.
inline FxVec3 FxRowTimes(const FxVec3& v, const float m[9]) {
  return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
          v.x * m[2] + v.y * m[5] + v.z * m[8]};
}
// Rz(c) x Rx(a) x Ry(b) for angles (a, b, c) in radians (rows).
void FxEulerZxy(float out[9], const FxVec3& radians);
// Rx(a) x Ry(b) x Rz(c).
void FxEulerXyz(float out[9], const FxVec3& radians);
// A x B for 3x3 matrices by rows.
void FxMat3Mul(float out[9], const float a[9], const float b[9]);
