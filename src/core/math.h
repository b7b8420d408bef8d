#pragma once
// Shared vector and matrix maths. Objects store vectors and matrices as
// plain unaligned floats; every operation writes its result into its first
// argument `out` (which may also be an input) and returns it, unless it
// returns a scalar.
//
// Row-vector convention: a point p is transformed as p x M, that is
// p.x r0 + p.y r1 + p.z r2 + p.w r3, so the translation is row 3 and the
// product A x B applies A first and B second. Angles are radians.
#include <cstdint>
#include <cstring>

struct Vec2 {
  float x, y;
};

struct Vec3 {
  float x, y, z;
};

// Positions have w = 1, directions w = 0. The default constructor leaves
// the contents as they are.
struct Vec4 {
  float x, y, z, w;
  Vec4() = default;
  constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

// Four rows r0..r3 of 64 bytes in all; a local is left as it is until an
// operation fills it.
struct Mat44 {
  Vec4 r[4];
  float& operator()(int row, int col) { return reinterpret_cast<float*>(r)[row * 4 + col]; }
  float operator()(int row, int col) const { return reinterpret_cast<const float*>(r)[row * 4 + col]; }
  float* data() { return &r[0].x; }
  const float* data() const { return &r[0].x; }
};

// Red, green, blue, alpha from 0 to 1; white by default.
struct ColorRGBA : Vec4 {
  constexpr ColorRGBA() : Vec4(1.0f, 1.0f, 1.0f, 1.0f) {}
  constexpr ColorRGBA(float r, float g, float b, float a) : Vec4(r, g, b, a) {}
};

static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16 && sizeof(Mat44) == 64);
static_assert(sizeof(ColorRGBA) == 16);

// ---------------------------------------------------------------------------
// Scalars: single precision in and out, computed in double precision.

float SinFloat(float a);
float CosFloat(float a);  // the sine of a + 1.5707964
float TanFloat(float a);
float Atan2Float(float y, float x);
float AcosFloat(float a);
float SqrtFloat(float a);
float AbsFloat(float a);
// True when the closed intervals [min(a,b), max(a,b)] and [min(c,d), max(c,d)] share a point.
bool IntervalsOverlap(float a, float b, float c, float d);

// ---------------------------------------------------------------------------
// Vec4

inline Vec4& Vec4Construct(Vec4& v) { return v; }
inline Vec4& Vec4Set(Vec4& out, float x, float y, float z, float w) {
  out.x = x;
  out.y = y;
  out.z = z;
  out.w = w;
  return out;
}
inline Vec4& Vec4SetWords(Vec4& out, float x, float y, float z, float w) { return Vec4Set(out, x, y, z, w); }
inline Vec4& Vec4SetZero(Vec4& out) { return Vec4Set(out, 0, 0, 0, 0); }
inline Vec4& Vec4Clear(Vec4& out) { return Vec4SetZero(out); }
inline Vec4& Vec4SetX(Vec4& out, float v) {
  out.x = v;
  return out;
}
inline Vec4& Vec4SetY(Vec4& out, float v) {
  out.y = v;
  return out;
}
inline Vec4& Vec4SetZ(Vec4& out, float v) {
  out.z = v;
  return out;
}
inline Vec4& Vec4SetW(Vec4& out, float v) {
  out.w = v;
  return out;
}
inline Vec4& Vec4StoreX(Vec4& out, float v) { return Vec4SetX(out, v); }
inline Vec4& Vec4StoreY(Vec4& out, float v) { return Vec4SetY(out, v); }
inline Vec4& Vec4StoreZ(Vec4& out, float v) { return Vec4SetZ(out, v); }
inline Vec4& Vec4StoreW(Vec4& out, float v) { return Vec4SetW(out, v); }
inline float Vec4GetX(const Vec4& v) { return v.x; }
inline float Vec4GetY(const Vec4& v) { return v.y; }
inline float Vec4GetZ(const Vec4& v) { return v.z; }
inline float Vec4GetW(const Vec4& v) { return v.w; }
// One component in the first lane, the others 0.
inline Vec4 Vec4LoadX(const Vec4& v) { return {v.x, 0, 0, 0}; }
inline Vec4 Vec4LoadY(const Vec4& v) { return {v.y, 0, 0, 0}; }
inline Vec4 Vec4LoadZ(const Vec4& v) { return {v.z, 0, 0, 0}; }
inline Vec4 Vec4LoadW(const Vec4& v) { return {v.w, 0, 0, 0}; }

inline Vec4& Vec4Assign(Vec4& out, const Vec4& a) {
  std::memmove(&out, &a, sizeof out);
  return out;
}
inline Vec4& Vec4Copy(Vec4& out, const Vec4& a) { return Vec4Assign(out, a); }
inline Vec4& Vec4CopyTo(Vec4& out, const Vec4& a) { return Vec4Assign(out, a); }

inline Vec4& Vec4Add(Vec4& out, const Vec4& a, const Vec4& b) {
  return Vec4Set(out, a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Vec4& Vec4AddTo(Vec4& out, const Vec4& a, const Vec4& b) { return Vec4Add(out, a, b); }
inline Vec4& Vec4AddInPlace(Vec4& a, const Vec4& b) { return Vec4Add(a, a, b); }
inline Vec4& Vec4Sub(Vec4& out, const Vec4& a, const Vec4& b) {
  return Vec4Set(out, a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Vec4& Vec4SubTo(Vec4& out, const Vec4& a, const Vec4& b) { return Vec4Sub(out, a, b); }
inline Vec4& Vec4Multiply(Vec4& out, const Vec4& a, const Vec4& b) {
  return Vec4Set(out, a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}
inline Vec4& Vec4DivideScalar(Vec4& out, const Vec4& a, float s) {
  return Vec4Set(out, a.x / s, a.y / s, a.z / s, a.w / s);
}
inline Vec4& Vec4Lerp(Vec4& out, const Vec4& a, const Vec4& b, float t) {
  return Vec4Set(out, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}
inline Vec4& VecAddY(Vec4& out, const Vec4& a, float d) { return Vec4Set(out, a.x, a.y + d, a.z, a.w); }
inline Vec4& Vec4SqrtX(Vec4& out, const Vec4& a) { return Vec4Set(out, SqrtFloat(a.x), 0, 0, 0); }
bool Vec4HasNaN(const Vec4& a);

// Three-component operations on the x, y, z of a Vec4.
inline float Vec3Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vec3LengthSq(const Vec4& a) { return Vec3Dot(a, a); }
float Vec3Length(const Vec4& a);
float Vec3Distance(const Vec4& a, const Vec4& b);
float Vec3DistanceSq(const Vec4& a, const Vec4& b);
// w is always 1.
Vec4& Vec3Cross(Vec4& out, const Vec4& a, const Vec4& b);
// (0,0,0) for a zero vector, NaNs for an infinite one; w kept from a.
Vec4& Vec3Normalize(Vec4& out, const Vec4& a);
inline Vec4& Vec3Scale(Vec4& out, const Vec4& a, float s) { return Vec4Set(out, a.x * s, a.y * s, a.z * s, a.w); }
// a turned about Y as by the Y rotation matrix; w kept.
Vec4& Vec3RotateY(Vec4& out, const Vec4& a, float angle);
// (a.x, a.y, a.z, 1) x M and (a.x, a.y, a.z, 0) x M, all four components.
Vec4& Vec3TransformPoint(Vec4& out, const Vec4& a, const Mat44& m);
Vec4& Vec3TransformNormal(Vec4& out, const Vec4& a, const Mat44& m);
// x, y and z exactly 0 (a NaN is not 0).
inline bool Vec3IsZero(const Vec4& a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }

// The smaller forms.
inline Vec3& Vec3Init(Vec3& out) {
  out = {0, 0, 0};
  return out;
}
inline Vec3& Vec3Construct(Vec3& out, float x, float y, float z) {
  out = {x, y, z};
  return out;
}
inline Vec3& Vec3Copy(Vec3& out, const Vec3& a) {
  out = a;
  return out;
}
inline Vec2& Vec2Init(Vec2& out) {
  out = {0, 0};
  return out;
}
inline Vec2& Vec2Set(Vec2& out, float x, float y) {
  out = {x, y};
  return out;
}
inline Vec2& Vec2Assign(Vec2& out, const Vec2& a) {
  out = a;
  return out;
}

inline float* FloatElement(float* p, int i) { return p + i; }
// 1 gives y, 2 gives z (Vec3 only); any other index gives x.
inline float* Vec3Component(Vec3& v, int i) { return i == 1 ? &v.y : i == 2 ? &v.z : &v.x; }
inline float* Vec2Component(Vec2& v, int i) { return i == 1 ? &v.y : &v.x; }
// Zero the first one or two consecutive Vec4 of an object.
inline void ClearLeadingVec4(void* object) { std::memset(object, 0, sizeof(Vec4)); }
inline void Vec4PairClear(void* object) { std::memset(object, 0, 2 * sizeof(Vec4)); }
// Zeroes the two vectors that follow a record's first 16 bytes (a text anchor:
// joint word and padding, then position and scale) and answers the record.
inline void* ClearVectorPair(void* record) {
  std::memset(static_cast<unsigned char*>(record) + sizeof(Vec4), 0, 2 * sizeof(Vec4));
  return record;
}

// ---------------------------------------------------------------------------
// Mat44

Mat44& Mat44SetIdentity(Mat44& out);
inline Mat44& MatInitIdentity(Mat44& out) { return Mat44SetIdentity(out); }
inline Mat44& Mat44SetIdentityCopy(Mat44& out) { return Mat44SetIdentity(out); }
inline Mat44 Mat44Identity() {
  Mat44 m;
  return Mat44SetIdentity(m);
}
inline Mat44& Mat44Assign(Mat44& out, const Mat44& a) {
  std::memmove(&out, &a, sizeof out);
  return out;
}
inline Mat44& Mat44Copy(Mat44& out, const Mat44& a) { return Mat44Assign(out, a); }
inline Mat44& Mat44CopyRet(Mat44& out, const Mat44& a) { return Mat44Assign(out, a); }
Mat44& Mat44FromFloats(Mat44& out, float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                       float m13, float m20, float m21, float m22, float m23, float m30, float m31, float m32,
                       float m33);

inline Vec4& Mat44GetRow(Vec4& out, const Mat44& m, int i) { return Vec4Assign(out, m.r[i]); }
inline Vec4* MatRowPtr(Mat44& m, int i) { return &m.r[i]; }
inline Vec4& Mat44CopyRow(Vec4& out, const Mat44& m, int i) { return Vec4Assign(out, m.r[i]); }
inline Mat44& Mat44SetRow(Mat44& m, int i, const Vec4& v) {
  Vec4Assign(m.r[i], v);
  return m;
}
inline Vec4& Mat44GetTranslation(Vec4& out, const Mat44& m) { return Vec4Assign(out, m.r[3]); }
inline Vec4& MatTranslationPoint(Vec4& out, const Mat44& m) { return Vec4Set(out, m.r[3].x, m.r[3].y, m.r[3].z, 1.0f); }
// Rows 0 to 2 of m, row 3 = v.
Mat44& Mat44SetRow3(Mat44& out, const Mat44& m, const Vec4& v);

Mat44& Mat44SetTranslation(Mat44& out, const Vec4& v);
Mat44& Mat44SetScaling(Mat44& out, const Vec4& v);
Mat44& Mat44SetRotationX(Mat44& out, float angle);
Mat44& Mat44SetRotationY(Mat44& out, float angle);
Mat44& Mat44SetRotationZ(Mat44& out, float angle);
// RotX(x) x RotY(y) x RotZ(z).
Mat44& Mat44SetRotationXYZ(Mat44& out, const Vec4& v);
Mat44& Mat44SetRotationXYZf(Mat44& out, float x, float y, float z);
// About the normalised axis; the identity for an axis of exactly (0, 0, 0).
Mat44& Mat44SetRotationAxis(Mat44& out, const Vec4& axis, float angle);

// out = a x b.
Mat44& Mat44Multiply(Mat44& out, const Mat44& a, const Mat44& b);
// out = b x m.
Mat44& MatPreMultiply(const Mat44& m, Mat44& out, const Mat44& b);
// a x translation(v), a x scaling(v).
Mat44& Mat44Translate(Mat44& out, const Mat44& a, const Vec4& v);
Mat44& Mat44Scale(Mat44& out, const Mat44& a, const Vec4& v);
// Cofactors over the determinant; a singular matrix gives non-finite elements.
Mat44& Mat44Inverse(Mat44& out, const Mat44& m);
// The inverse of a row-major 4x4, or the identity (and false) when the
// determinant's magnitude is below min_det.
bool Mat44InverseOrIdentity(float out[16], const float m[16], float min_det);
// The transformed point with w = 0.
Vec4& Mat44TransformPoint3(Vec4& out, const Mat44& m, const Vec4& p);
// (|r0|, |r1|, |r2|, 1) over x, y, z of each row.
Vec4& MatrixExtractScale(Vec4& out, const Mat44& m);

// The small builders the screens place their parts with. Rows 0 to 2 of m and
// row 3 = (m30 + o.x, m31 + o.y, m32 + o.z, 1): the w of the offset is ignored
// so the result is always a placement, whatever the matrix's w held.
Mat44& AddMatrixTranslation(Mat44& out, const Mat44& m, const Vec4& offset);
// Identity rotation with row 3 = (x, y, z, 1).
Mat44& MakeTranslationMatrixRows(Mat44& out, float x, float y, float z);
inline Mat44& MakeTranslationMatrix(Mat44& out, float x, float y, float z) {
  return MakeTranslationMatrixRows(out, x, y, z);
}
// m followed by the translation (x, y, z): m x T.
Mat44& TransformByTranslation(Mat44& out, const Mat44& m, float x, float y, float z);
// Scaling by s on x, y and z.
Mat44& MakeUniformScaleMatrix(Mat44& out, float s);
