/*
 * Supplies the trigonometry, vector and 4x4 matrix work behind the row-vector convention. Point
 * and direction transforms and matrix products all go through RowTimes, which multiplies one row
 * vector by a matrix; the rotation, translation and scaling builders fill matrices that
 * Mat44Multiply then chains, left factor applied first. Both inverses share Mat44Cofactors and
 * differ in how they treat a small determinant. Nothing is kept between calls. Results are formed
 * in locals or by-value arguments before being stored wherever an output may also be an input, and
 * edits must keep that order.
 */
#include "core/math.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

float SinFloat(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
// The quarter turn is added in double, so a small angle is not rounded away in the sum. The
// constant is a float just above pi/2, so results differ slightly from std::cos: an angle of
// 1.5707964f gives about -8.7e-8.
float CosFloat(float a) { return static_cast<float>(std::sin(static_cast<double>(a) + double{1.5707964f})); }
float TanFloat(float a) { return static_cast<float>(std::tan(static_cast<double>(a))); }
float Atan2Float(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
// An input even slightly outside -1 to 1 gives NaN, so a dot product with rounding error needs
// clamping by the caller.
float AcosFloat(float a) { return static_cast<float>(std::acos(static_cast<double>(a))); }
float SqrtFloat(float a) { return static_cast<float>(std::sqrt(static_cast<double>(a))); }
float AbsFloat(float a) { return std::fabs(a); }

bool IntervalsOverlap(float a, float b, float c, float d) {
  const float lo1 = a < b ? a : b, hi1 = a < b ? b : a;
  const float lo2 = c < d ? c : d, hi2 = c < d ? d : c;
  return lo1 <= hi2 && lo2 <= hi1;
}

bool Vec4HasNaN(const Vec4& a) { return std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z) || std::isnan(a.w); }

float Vec3Length(const Vec4& a) { return std::sqrt(Vec3LengthSq(a)); }

// The w difference is computed too but never enters the length.
float Vec3DistanceSq(const Vec4& a, const Vec4& b) {
  Vec4 d;
  return Vec3LengthSq(Vec4Sub(d, a, b));
}

float Vec3Distance(const Vec4& a, const Vec4& b) { return std::sqrt(Vec3DistanceSq(a, b)); }

// The components are evaluated as by-value arguments before Vec4Set stores them, so out may be a
// or b.
Vec4& Vec3Cross(Vec4& out, const Vec4& a, const Vec4& b) {
  return Vec4Set(out, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f);
}

// The squared length decides the special cases, so range matters as well as value: components near
// 1e-23 square to zero and give the zero vector.
Vec4& Vec3Normalize(Vec4& out, const Vec4& a) {
  const float w = a.w;
  const float l2 = a.x * a.x + a.y * a.y + a.z * a.z;
  const float l = std::sqrt(l2);
  if (l == 0.0f) return Vec4Set(out, 0, 0, 0, w);
  // Finite components from about 2e19 upwards also overflow the square and land here. Without this
  // branch, dividing them by an infinite length would quietly give zeros.
  if (std::isinf(l2)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return Vec4Set(out, nan, nan, nan, w);
  }
  return Vec4Set(out, a.x / l, a.y / l, a.z / l, w);
}

// Writes out the product with the Mat44SetRotationY matrix: a positive quarter turn takes +Z to +X
// and +X to -Z.
Vec4& Vec3RotateY(Vec4& out, const Vec4& a, float angle) {
  const float c = CosFloat(angle), s = SinFloat(angle);
  return Vec4Set(out, a.z * s + a.x * c, a.y, a.z * c - a.x * s, a.w);
}

namespace {

// out = v x m for a row vector v, added row by row.
inline Vec4 RowTimes(float x, float y, float z, float w, const Mat44& m) {
#if defined(__SSE2__)
  // Each component is spread over four lanes and multiplies a whole row of m. The loads are
  // unaligned because Vec4 promises only float alignment.
  __m128 r = _mm_mul_ps(_mm_set1_ps(x), _mm_loadu_ps(&m.r[0].x));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(y), _mm_loadu_ps(&m.r[1].x)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(z), _mm_loadu_ps(&m.r[2].x)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(w), _mm_loadu_ps(&m.r[3].x)));
  Vec4 out;
  _mm_storeu_ps(&out.x, r);
  return out;
#else
  return Vec4(x * m.r[0].x + y * m.r[1].x + z * m.r[2].x + w * m.r[3].x,
              x * m.r[0].y + y * m.r[1].y + z * m.r[2].y + w * m.r[3].y,
              x * m.r[0].z + y * m.r[1].z + z * m.r[2].z + w * m.r[3].z,
              x * m.r[0].w + y * m.r[1].w + z * m.r[2].w + w * m.r[3].w);
#endif
}

}  // namespace

// The w of a is ignored and 1 used instead, which adds row 3 in full. The resulting w is not
// divided out, so a projective matrix leaves that step to the caller.
Vec4& Vec3TransformPoint(Vec4& out, const Vec4& a, const Mat44& m) { return out = RowTimes(a.x, a.y, a.z, 1.0f, m); }

// The zero in fourth place cancels row 3, so translation does not move a direction.
Vec4& Vec3TransformNormal(Vec4& out, const Vec4& a, const Mat44& m) { return out = RowTimes(a.x, a.y, a.z, 0.0f, m); }

Mat44& Mat44SetIdentity(Mat44& out) {
  out.r[0] = {1, 0, 0, 0};
  out.r[1] = {0, 1, 0, 0};
  out.r[2] = {0, 0, 1, 0};
  out.r[3] = {0, 0, 0, 1};
  return out;
}

Mat44& Mat44FromFloats(Mat44& out, float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                       float m13, float m20, float m21, float m22, float m23, float m30, float m31, float m32,
                       float m33) {
  out.r[0] = {m00, m01, m02, m03};
  out.r[1] = {m10, m11, m12, m13};
  out.r[2] = {m20, m21, m22, m23};
  out.r[3] = {m30, m31, m32, m33};
  return out;
}

// v may be a row of out, so it is copied before the assignment overwrites it. Its w is stored as
// given.
Mat44& Mat44SetRow3(Mat44& out, const Mat44& m, const Vec4& v) {
  const Vec4 row = v;
  if (&out != &m) Mat44Assign(out, m);
  out.r[3] = row;
  return out;
}

// The copy of v is needed when v is a row of out, since setting the identity would erase it. The w
// of v is ignored.
Mat44& Mat44SetTranslation(Mat44& out, const Vec4& v) {
  const Vec4 t = v;
  Mat44SetIdentity(out);
  out.r[3] = {t.x, t.y, t.z, 1.0f};
  return out;
}

Mat44& Mat44SetScaling(Mat44& out, const Vec4& v) {
  const Vec4 s = v;
  Mat44SetIdentity(out);
  out.r[0].x = s.x;
  out.r[1].y = s.y;
  out.r[2].z = s.z;
  return out;
}

// Under the row-vector convention a positive angle turns +Y towards +Z; the Y rotation turns +Z
// towards +X and the Z rotation +X towards +Y. The sign of s sits accordingly.
Mat44& Mat44SetRotationX(Mat44& out, float angle) {
  const float c = CosFloat(angle), s = SinFloat(angle);
  return Mat44FromFloats(out, 1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

Mat44& Mat44SetRotationY(Mat44& out, float angle) {
  const float c = CosFloat(angle), s = SinFloat(angle);
  return Mat44FromFloats(out, c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

Mat44& Mat44SetRotationZ(Mat44& out, float angle) {
  const float c = CosFloat(angle), s = SinFloat(angle);
  return Mat44FromFloats(out, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Mat44& Mat44SetRotationXYZf(Mat44& out, float x, float y, float z) {
  Mat44 rx, ry, rz;
  Mat44SetRotationX(rx, x);
  Mat44SetRotationY(ry, y);
  Mat44SetRotationZ(rz, z);
  // The X rotation stands on the left so that it acts first, then Y, then Z.
  Mat44Multiply(rx, rx, ry);
  return Mat44Multiply(out, rx, rz);
}

Mat44& Mat44SetRotationXYZ(Mat44& out, const Vec4& v) { return Mat44SetRotationXYZf(out, v.x, v.y, v.z); }

Mat44& Mat44SetRotationAxis(Mat44& out, const Vec4& axis, float angle) {
  // Normalising a zero axis gives zeros, and the formula below would then yield cos(angle) on the
  // diagonal, a scaling rather than a rotation.
  if (Vec3IsZero(axis)) return Mat44SetIdentity(out);
  Vec4 n;
  Vec3Normalize(n, axis);
  const float c = CosFloat(angle), s = SinFloat(angle), t = 1.0f - c;
  const float x = n.x, y = n.y, z = n.z;
  // Axis (0, 0, 2) normalises to (0, 0, 1), and the terms reduce to the Mat44SetRotationZ matrix.
  return Mat44FromFloats(out, t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,  //
                         t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,       //
                         t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,       //
                         0, 0, 0, 1);
}

Mat44& Mat44Multiply(Mat44& out, const Mat44& a, const Mat44& b) {
  // Collected in a local because out may be a or b, whose rows are still being read.
  Mat44 r;
  for (int i = 0; i < 4; ++i) r.r[i] = RowTimes(a.r[i].x, a.r[i].y, a.r[i].z, a.r[i].w, b);
  return Mat44Assign(out, r);
}

// The output is the second argument here, unlike the other operations.
Mat44& MatPreMultiply(const Mat44& m, Mat44& out, const Mat44& b) { return Mat44Multiply(out, b, m); }

Mat44& Mat44Translate(Mat44& out, const Mat44& a, const Vec4& v) {
  Mat44 t;
  return Mat44Multiply(out, a, Mat44SetTranslation(t, v));
}

// Adds to row 3 directly instead of multiplying. This equals Mat44Translate when the last column
// of m is (0, 0, 0, 1).
Mat44& AddMatrixTranslation(Mat44& out, const Mat44& m, const Vec4& offset) {
  // Read before writing: out may be m.
  const Vec4 t(m.r[3].x + offset.x, m.r[3].y + offset.y, m.r[3].z + offset.z, 1.0f);
  if (&out != &m) {
    out.r[0] = m.r[0];
    out.r[1] = m.r[1];
    out.r[2] = m.r[2];
  }
  out.r[3] = t;
  return out;
}

Mat44& MakeTranslationMatrixRows(Mat44& out, float x, float y, float z) {
  return Mat44SetTranslation(out, Vec4(x, y, z, 1.0f));
}

Mat44& TransformByTranslation(Mat44& out, const Mat44& m, float x, float y, float z) {
  return Mat44Translate(out, m, Vec4(x, y, z, 1.0f));
}

Mat44& MakeUniformScaleMatrix(Mat44& out, float s) { return Mat44SetScaling(out, Vec4(s, s, s, 1.0f)); }

// Scaling on the right multiplies the columns of a, row 3 included: a translation of 10 in x
// scaled by 2 becomes 20.
Mat44& Mat44Scale(Mat44& out, const Mat44& a, const Vec4& v) {
  Mat44 s;
  return Mat44Multiply(out, a, Mat44SetScaling(s, v));
}

// The adjugate of m into inv; returns the determinant.
static float Mat44Cofactors(const float* m, float inv[16]) {
  // Cofactors are stored transposed, so inv[4] belongs to m[1]. inv must not overlap m, which is
  // read until the end.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
           m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
           m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
           m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
            m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
            m[8] * m[2] * m[5];
  // Expands along the first row of m, pairing it with the first column of the adjugate.
  return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

Mat44& Mat44Inverse(Mat44& out, const Mat44& mat) {
  float inv[16];
  // Not tested against zero: a singular matrix gives non-finite elements.
  const float det = Mat44Cofactors(mat.data(), inv);
  for (float& v : inv) v /= det;
  // Stored only after every element is ready, so out may be the input matrix.
  std::memcpy(out.data(), inv, sizeof inv);
  return out;
}

bool Mat44InverseOrIdentity(float out[16], const float m[16], float min_det) {
  float inv[16];
  const float det = Mat44Cofactors(m, inv);
  // The determinant grows with the cube of a uniform scale: scaling by 0.01 gives 1e-6, so a
  // min_det of 1e-5 would reject that invertible matrix.
  if (std::fabs(det) < min_det) {
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return false;
  }
  for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
  return true;
}

// The input w is ignored and row 3 applies, yet the result carries w = 0; set it to 1 before using
// it as a position.
Vec4& Mat44TransformPoint3(Vec4& out, const Mat44& m, const Vec4& p) {
  const Vec4 r = RowTimes(p.x, p.y, p.z, 1.0f, m);
  return Vec4Set(out, r.x, r.y, r.z, 0.0f);
}

// Row lengths recover the factors of a scaling applied before a rotation. Signs are lost: a factor
// of -2 reads as 2.
Vec4& MatrixExtractScale(Vec4& out, const Mat44& m) {
  return Vec4Set(out, Vec3Length(m.r[0]), Vec3Length(m.r[1]), Vec3Length(m.r[2]), 1.0f);
}
