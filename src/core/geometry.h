#pragma once
// Geometry helpers over the shared maths: angle functions, small vector
// operations, right-handed view and projection builders, Euler and
// quaternion conversions, and points on rail paths. Single precision,
// radians, row-vector matrices (translation in row 3, A x B applies A first).
#include <cstdint>

#include "core/math.h"

// ---------------------------------------------------------------------------
// Angles and planar operations

// atan2(v.x, v.z); 0 when x and z are both 0.
float YawFromVector(const Vec4& v);
// (z s + x c, y, z c - x s, 0): w is cleared, unlike Vec3RotateY.
Vec4& RotateAboutY(Vec4& out, const Vec4& v, float angle);
Vec2& Rotate2D(Vec2& out, const Vec2& p, float angle);
inline Vec2& Vec2AddXY(Vec2& out, const Vec2& a, const Vec2& b) { return Vec2Set(out, a.x + b.x, a.y + b.y); }
inline Vec2& Vec2SubXY(Vec2& out, const Vec2& a, const Vec2& b) { return Vec2Set(out, a.x - b.x, a.y - b.y); }
inline Vec4& Vec4ClearXYZ(Vec4& v) {
  v.x = v.y = v.z = 0.0f;
  return v;
}
Vec4& VecAbs(Vec4& out, const Vec4& v);

struct BoundingSphere {
  Vec4 centre;  // x, y, z
  float radius;
};
// Squared distance from the centre at most the squared radius.
bool SphereContainsPoint(const Vec4& p, const BoundingSphere& sphere);

// x, y, z of a Vec4.
inline float VecDotXYZ(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float VecLengthXYZ(const Vec4& a);
// Writes x, y, z of a x b; out's w is left.
Vec4& VecCrossXYZ(Vec4& out, const Vec4& a, const Vec4& b);
// Writes x, y, z of a / |a| (0 when the length is not above 0); out's w is left.
Vec4& VecNormalizeXYZ(Vec4& out, const Vec4& a);

// Plain three-float vectors.
inline Vec3& Vec3Clear(Vec3& out) { return Vec3Init(out); }
inline Vec3& Vec3Set(Vec3& out, float x, float y, float z) { return Vec3Construct(out, x, y, z); }
inline float Vec3PlainDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vec3PlainLengthSq(const Vec3& a) { return Vec3PlainDot(a, a); }
float Vec3PlainLength(const Vec3& a);
inline Vec3& Vec3PlainSub(Vec3& out, const Vec3& a, const Vec3& b) {
  return Vec3Set(out, a.x - b.x, a.y - b.y, a.z - b.z);
}
Vec3& Vec3PlainCross(Vec3& out, const Vec3& a, const Vec3& b);
// (1, 0, 0) when |a| is below 0.000001.
Vec3& Vec3SafeNormalize(Vec3& out, const Vec3& a);

// ---------------------------------------------------------------------------
// Matrix builders and 64-byte matrix records

Mat44& Mat44Zero(Mat44& out);
inline Mat44& Mat44Clear(Mat44& out) { return Mat44Zero(out); }
Mat44& Mat44FromWords(Mat44& out, const std::uint32_t words[16]);
Mat44& Mat44CopyWords(Mat44& out, const Mat44& m);
inline float* Mat44Element(float* array, int row, int column) { return array + row * 4 + column; }
Mat44& Mat44FromFloatArray(Mat44& out, const float* array);
// RotX(v.x) x RotY(v.y) x RotZ(v.z), as the transform builder makes it.
Mat44& Mat44RotationFromVec(Mat44& out, const Vec4& v);
// RotZ(v.z) x RotY(v.y) x RotX(v.x).
Mat44& Mat44FromEulerZYX(Mat44& out, const Vec4& v);
// Rows 0 to 2 of m; row 3 = (x, y, z, m33).
Mat44& Mat44WithTranslation(Mat44& out, const Mat44& m, float x, float y, float z);
Mat44& Mat44WithRow0(Mat44& out, const Mat44& m, const Vec4& v);
Mat44& Mat44WithRow1(Mat44& out, const Mat44& m, const Vec4& v);
// Identity with row 3 = (v.x, v.y, v.z, 1).
Mat44& Mat44TranslationFromVec(Mat44& out, const Vec4& v);
Mat44& Mat44TimesTranslation(Mat44& out, const Mat44& m, const Vec4& v);
Mat44& Mat44TimesRotationZ(Mat44& out, const Mat44& m, float angle);

// Right-handed view: z = normalise(eye - target), x = normalise(up x z), y = z x x.
Mat44& Mat44LookAtRH(Mat44& out, const Vec4& eye, const Vec4& target, const Vec4& up);
Mat44& Vec3LookAtMatrix(Mat44& out, const Vec3& eye, const Vec3& target, const Vec3& up);
// Right-handed projections with depth 0 at the near plane and 1 at the far plane.
Mat44& Mat44PerspectiveFovRH(Mat44& out, float fov_y, float aspect, float near_z, float far_z);
Mat44& Mat44OrthoOffCenterRH(Mat44& out, float left, float right, float bottom, float top, float near_z, float far_z);

// ---------------------------------------------------------------------------
// Quaternions (x, y, z, w) with w the scalar part

Mat44& Mat44FromQuaternion(Mat44& out, const Vec4& q);
Vec4& QuatFromMatrix(Vec4& out, const Mat44& m);
// Pitch v.x, yaw v.y, roll v.z: the rotation RotZ(roll) x RotX(pitch) x RotY(yaw).
Vec4& QuatFromEuler(Vec4& out, const Vec4& v);
// The sine and cosine series behind QuatFromEuler: the angle reduced to
// [-pi, pi], then the Taylor series to x^23/23! and x^22/22!.
float SeriesSin(float angle);
float SeriesCos(float angle);

// ---------------------------------------------------------------------------
// Angle function objects kept for the effect runtime's tables.

class clsTblTri {
 public:
  virtual ~clsTblTri() = default;
  virtual int Query() const { return 0; }

 protected:
  const float* table_ = nullptr;
  int count_ = 0;
};
class clsTblSin : public clsTblTri {
 public:
  float Value(float angle) const { return SinFloat(angle); }
};
class clsTblCos : public clsTblTri {
 public:
  float Value(float angle) const { return CosFloat(angle); }
};
class clsTblTan : public clsTblTri {
 public:
  float Value(float angle) const { return TanFloat(angle); }
};
extern const clsTblSin g_TblSin;
extern const clsTblCos g_TblCos;
extern const clsTblTan g_TblTan;

// ---------------------------------------------------------------------------
// Rail paths
//
// Rail data block: 32-bit offset of the rail table at byte 4 and of the point
// table at byte 12, both from the block start. A rail record is 16 bytes
// {first point index, point count, two further words}; a point record is 48
// bytes starting with its position x, y, z.

inline constexpr int kRailRecordBytes = 16;
inline constexpr int kRailPointBytes = 48;

struct RailObject {
  Mat44 placement;  // rail space to world
  Mat44 inverse;    // world to rail space
  const std::uint8_t* data = nullptr;
  std::uint32_t data_size = 0;
};

struct RailPosition {
  const RailObject* rail = nullptr;
  std::int32_t rail_index = 0;
  std::int32_t segment = 0;  // the point at the start of the segment
  float t = 0.0f;            // 0..1 along the segment
  Vec3 a{};
  Vec3 b{};
  std::int32_t words[3] = {};
};

// Index of the rail's nearest point (the first with the strictly smallest
// distance) and that distance; -1 for an empty rail or bad rail data.
int RailNearestPoint(const RailObject& rail, const Vec4& position, int rail_index, float* out_distance);
// Projects onto the segment after or before `point`. 1 when done, 0 for an
// empty rail or bad data. A one-point rail gives segment 0 with t = 0.
int RailProject(const RailObject& rail, RailPosition* out, const Vec4& position, int rail_index, int point);
// World position to rail position; 1 when done, else 0.
int RailSnap(const RailObject& rail, RailPosition* out, const Vec4& world_position, int rail_index);
// The world point of a rail position; false (out untouched) for bad data.
bool RailEvaluate(const RailObject& rail, const RailPosition& position, Vec4* out_world);
