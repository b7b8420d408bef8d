/*
 * Supplies vector, matrix and quaternion arithmetic and follows rail paths stored as points in a
 * binary block. The view matrices keep their translation in the last row, for points multiplied
 * from the left as row vectors. RailSnap takes a world position into rail space, finds the nearest
 * point and projects onto the segments beside it, giving a segment and a fraction t; RailEvaluate
 * turns such a pair back into a world position. ViewRail checks the block's offsets before points
 * are read, and PointAt relies on that.
 */
#include "core/geometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/log.h"

namespace {

constexpr const char* kTag = "geometry";
constexpr float kTwoPi = 6.283185307179586f;

}  // namespace

const clsTblSin g_TblSin;
const clsTblCos g_TblCos;
const clsTblTan g_TblTan;

float YawFromVector(const Vec4& v) {
  // A vector with no horizontal part has no heading; it is answered with 0.
  if (v.x == 0.0f && v.z == 0.0f) return 0.0f;
  return Atan2Float(v.x, v.z);
}

// A quarter turn takes (0, 0, 1) to (1, 0, 0). The result's w is 0 whatever v.w was.
Vec4& RotateAboutY(Vec4& out, const Vec4& v, float angle) {
  const float c = CosFloat(angle), s = SinFloat(angle);
  return Vec4Set(out, v.z * s + v.x * c, v.y, v.z * c - v.x * s, 0.0f);
}

// A quarter turn takes (1, 0) to (0, 1).
Vec2& Rotate2D(Vec2& out, const Vec2& p, float angle) {
  const float c = CosFloat(angle), s = SinFloat(angle);
  return Vec2Set(out, p.x * c - p.y * s, p.x * s + p.y * c);
}

Vec4& VecAbs(Vec4& out, const Vec4& v) {
  return Vec4Set(out, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w));
}

bool SphereContainsPoint(const Vec4& p, const BoundingSphere& sphere) {
  // Comparing squares saves the square root; a point exactly on the surface counts as inside.
  return Vec3DistanceSq(p, sphere.centre) <= sphere.radius * sphere.radius;
}

float VecLengthXYZ(const Vec4& a) { return std::sqrt(VecDotXYZ(a, a)); }

Vec4& VecCrossXYZ(Vec4& out, const Vec4& a, const Vec4& b) {
  // The results go through locals so that out may be a or b; out.w is left as it was.
  const float x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x;
  out.x = x;
  out.y = y;
  out.z = z;
  return out;
}

Vec4& VecNormalizeXYZ(Vec4& out, const Vec4& a) {
  const float len = VecLengthXYZ(a);
  // A zero vector gets the factor 0 and comes out as zeros instead of dividing by zero. As in the
  // cross product, w is untouched.
  const float k = len > 0.0f ? 1.0f / len : 0.0f;
  const float x = a.x * k, y = a.y * k, z = a.z * k;
  out.x = x;
  out.y = y;
  out.z = z;
  return out;
}

float Vec3PlainLength(const Vec3& a) { return std::sqrt(Vec3PlainLengthSq(a)); }

Vec3& Vec3PlainCross(Vec3& out, const Vec3& a, const Vec3& b) {
  return Vec3Set(out, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vec3& Vec3SafeNormalize(Vec3& out, const Vec3& a) {
  const float len = Vec3PlainLength(a);
  // Unlike VecNormalizeXYZ, this answers a vector too short to have a direction with the x axis,
  // so the result always has unit length for finite input. Otherwise (3, 0, 4) gives (0.6, 0,
  // 0.8).
  if (len < 0.000001f) return Vec3Set(out, 1.0f, 0.0f, 0.0f);
  return Vec3Set(out, a.x / len, a.y / len, a.z / len);
}

// ---------------------------------------------------------------------------

Mat44& Mat44Zero(Mat44& out) {
  std::memset(&out, 0, sizeof out);
  return out;
}

Mat44& Mat44FromWords(Mat44& out, const std::uint32_t words[16]) {
  // Copies the bits unchanged; memmove allows the source to overlap out.
  std::memmove(&out, words, sizeof out);
  return out;
}

Mat44& Mat44CopyWords(Mat44& out, const Mat44& m) { return Mat44Assign(out, m); }

Mat44& Mat44FromFloatArray(Mat44& out, const float* array) {
  std::memmove(&out, array, sizeof out);
  return out;
}

Mat44& Mat44RotationFromVec(Mat44& out, const Vec4& v) { return Mat44SetRotationXYZ(out, v); }

// Builds Rz * Ry * Rx. The first product is stored back into rz, so Mat44Multiply has to accept
// its output as an input.
Mat44& Mat44FromEulerZYX(Mat44& out, const Vec4& v) {
  Mat44 rz, ry, rx;
  Mat44SetRotationZ(rz, v.z);
  Mat44SetRotationY(ry, v.y);
  Mat44SetRotationX(rx, v.x);
  Mat44Multiply(rz, rz, ry);
  return Mat44Multiply(out, rz, rx);
}

Mat44& Mat44WithTranslation(Mat44& out, const Mat44& m, float x, float y, float z) {
  return Mat44SetRow3(out, m, Vec4(x, y, z, m.r[3].w));
}

Mat44& Mat44WithRow0(Mat44& out, const Mat44& m, const Vec4& v) {
  // The row is copied first because v may be a row of out, which the assignment below would
  // overwrite.
  const Vec4 row = v;
  if (&out != &m) Mat44Assign(out, m);
  out.r[0] = row;
  return out;
}

Mat44& Mat44WithRow1(Mat44& out, const Mat44& m, const Vec4& v) {
  const Vec4 row = v;
  if (&out != &m) Mat44Assign(out, m);
  out.r[1] = row;
  return out;
}

Mat44& Mat44TranslationFromVec(Mat44& out, const Vec4& v) { return Mat44SetTranslation(out, v); }

Mat44& Mat44TimesTranslation(Mat44& out, const Mat44& m, const Vec4& v) { return Mat44Translate(out, m, v); }

Mat44& Mat44TimesRotationZ(Mat44& out, const Mat44& m, float angle) {
  Mat44 rz;
  return Mat44Multiply(out, m, Mat44SetRotationZ(rz, angle));
}

namespace {

// The axes form the columns, which undoes the camera's rotation, and the last row moves the eye to
// the origin: its x becomes dot(x, eye) - dot(x, eye) = 0.
Mat44& ViewFromAxes(Mat44& out, const Vec4& x, const Vec4& y, const Vec4& z, const Vec4& eye) {
  return Mat44FromFloats(out, x.x, y.x, z.x, 0,  //
                         x.y, y.y, z.y, 0,       //
                         x.z, y.z, z.z, 0,       //
                         -VecDotXYZ(x, eye), -VecDotXYZ(y, eye), -VecDotXYZ(z, eye), 1);
}

Vec4 FromPlain(const Vec3& v) { return Vec4(v.x, v.y, v.z, 0.0f); }

}  // namespace

Mat44& Mat44LookAtRH(Mat44& out, const Vec4& eye, const Vec4& target, const Vec4& up) {
  Vec4 x, y, z;
  // z points from the target back to the eye, so the camera looks along its own -z. The order of
  // the steps is fixed: x needs z, and y needs both.
  Vec3Normalize(z, Vec4Sub(z, eye, target));
  Vec3Normalize(x, Vec3Cross(x, up, z));
  // z and x are perpendicular unit vectors here, so their cross product needs no normalizing.
  Vec3Cross(y, z, x);
  return ViewFromAxes(out, x, y, z, eye);
}

Mat44& Vec3LookAtMatrix(Mat44& out, const Vec3& eye, const Vec3& target, const Vec3& up) {
  Vec3 d, x, y, z;
  Vec3SafeNormalize(z, Vec3PlainSub(d, eye, target));
  // If up is parallel to the view direction the cross product vanishes and x becomes (1, 0, 0)
  // through Vec3SafeNormalize. With eye (0, 0, 5), target at the origin and up (0, 1, 0), the axes
  // come out as the plain x, y and z.
  Vec3SafeNormalize(x, Vec3PlainCross(d, up, z));
  Vec3SafeNormalize(y, Vec3PlainCross(d, z, x));
  return ViewFromAxes(out, FromPlain(x), FromPlain(y), FromPlain(z), FromPlain(eye));
}

Mat44& Mat44PerspectiveFovRH(Mat44& out, float fov_y, float aspect, float near_z, float far_z) {
  const float s = SinFloat(fov_y * 0.5f), c = CosFloat(fov_y * 0.5f);
  const float h = c / s;
  // Depth runs from 0 to 1: at z = -near_z the two depth terms cancel to 0, and at z = -far_z they
  // give far_z, which the divide by w = far_z turns into 1. near_z and far_z must differ, and
  // neither aspect nor the field of view may be 0.
  const float r = far_z / (near_z - far_z);
  return Mat44FromFloats(out, h / aspect, 0, 0, 0,  //
                         0, h, 0, 0,                //
                         0, 0, r, -1,               //
                         0, 0, r * near_z, 0);
}

Mat44& Mat44OrthoOffCenterRH(Mat44& out, float left, float right, float bottom, float top, float near_z, float far_z) {
  // Maps left to -1 and right to 1, bottom to -1 and top to 1, and depths -near_z to 0 and -far_z
  // to 1. Each pair of limits must differ, or the division fails.
  const float w = 1.0f / (right - left), h = 1.0f / (top - bottom), r = 1.0f / (near_z - far_z);
  return Mat44FromFloats(out, 2 * w, 0, 0, 0,  //
                         0, 2 * h, 0, 0,       //
                         0, 0, r, 0,           //
                         -(left + right) * w, -(top + bottom) * h, r * near_z, 1);
}

// ---------------------------------------------------------------------------

Mat44& Mat44FromQuaternion(Mat44& out, const Vec4& q) {
  // q must have unit length, or the matrix also scales. For (0, 0, 0.7071, 0.7071) the first row
  // is about (0, 1, 0): the x axis turns onto y.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return Mat44FromFloats(out, 1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0,  //
                         2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0,       //
                         2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0,       //
                         0, 0, 0, 1);
}

Vec4& QuatFromMatrix(Vec4& out, const Mat44& m) {
  const float m00 = m(0, 0), m11 = m(1, 1), m22 = m(2, 2);
  // For a pure rotation these are four times the squares of w, x, y and z and add up to 4, so the
  // largest is at least 1. Picking it keeps big at 0.5 or more and the division below well away
  // from zero.
  const float cand[4] = {1 + m00 + m11 + m22, 1 + m00 - m11 - m22, 1 - m00 + m11 - m22, 1 - m00 - m11 + m22};
  int pick = 0;  // w, x, y, z
  for (int i = 1; i < 4; ++i)
    if (cand[i] > cand[pick]) pick = i;
  const float big = 0.5f * std::sqrt(cand[pick]);
  // Sums and differences of mirrored elements equal four times a product of two components; times
  // 0.25 / big they leave the other component. A half turn about y gives the candidates 0, 0, 4,
  // 0, so y = 1 and the rest are 0.
  const float k = 0.25f / big;
  float x, y, z, w;
  switch (pick) {
    case 0:
      w = big;
      x = (m(1, 2) - m(2, 1)) * k;
      y = (m(2, 0) - m(0, 2)) * k;
      z = (m(0, 1) - m(1, 0)) * k;
      break;
    case 1:
      x = big;
      w = (m(1, 2) - m(2, 1)) * k;
      y = (m(0, 1) + m(1, 0)) * k;
      z = (m(0, 2) + m(2, 0)) * k;
      break;
    case 2:
      y = big;
      w = (m(2, 0) - m(0, 2)) * k;
      x = (m(0, 1) + m(1, 0)) * k;
      z = (m(1, 2) + m(2, 1)) * k;
      break;
    default:
      z = big;
      w = (m(0, 1) - m(1, 0)) * k;
      x = (m(0, 2) + m(2, 0)) * k;
      y = (m(1, 2) + m(2, 1)) * k;
      break;
  }
  return Vec4Set(out, x, y, z, w);
}

namespace {

// Takes off the nearest whole number of turns, leaving about -pi to pi, where the series below
// converge quickly: 7.0 becomes about 0.717 and 4.0 about -2.283.
float Reduce(float angle) { return angle - kTwoPi * std::nearbyint(angle / kTwoPi); }

}  // namespace

float SeriesSin(float angle) {
  const float x = Reduce(angle), x2 = x * x;
  // x - x^3/3! + ... + x^23/23!, evaluated from the highest term down.
  float sum = 1.0f;
  // Each step folds in the ratio of neighbouring terms, x^2 / (n * (n - 1)), so no large power or
  // factorial is formed. The last step, n = 3, gives 1 - x^2 / 6 * sum.
  for (int n = 23; n >= 3; n -= 2) sum = 1.0f - x2 / static_cast<float>(n * (n - 1)) * sum;
  return x * sum;
}

float SeriesCos(float angle) {
  const float x = Reduce(angle), x2 = x * x;
  float sum = 1.0f;
  // The same nesting with even n: the last step, n = 2, gives 1 - x^2 / 2 * sum.
  for (int n = 22; n >= 2; n -= 2) sum = 1.0f - x2 / static_cast<float>(n * (n - 1)) * sum;
  return sum;
}

// Combines half-angle turns about the fixed axes: z first, then x, then y. With only v.y set it
// reduces to (0, sin(y/2), 0, cos(y/2)).
Vec4& QuatFromEuler(Vec4& out, const Vec4& v) {
  const float sp = SeriesSin(v.x * 0.5f), cp = SeriesCos(v.x * 0.5f);
  const float sy = SeriesSin(v.y * 0.5f), cy = SeriesCos(v.y * 0.5f);
  const float sr = SeriesSin(v.z * 0.5f), cr = SeriesCos(v.z * 0.5f);
  return Vec4Set(out, cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy, sr * cp * cy - cr * sp * sy,
                 cr * cp * cy + sr * sp * sy);
}

// ---------------------------------------------------------------------------
// Rail paths

namespace {

// Points into the rail's own data block, so it is good only while that block stays in place.
struct RailView {
  const std::uint8_t* points;
  std::int32_t count;
};

std::uint32_t ReadU32(const std::uint8_t* p) {
  // memcpy lets the word sit at any address, aligned or not.
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The points of one rail, checked against the size of the rail data.
bool ViewRail(const RailObject& obj, int rail_index, RailView* out) {
  // 16 bytes cover the two header words read below, at offsets 4 and 12.
  if (!obj.data || obj.data_size < 16 || rail_index < 0) {
    LOG_ERROR(kTag, "rail data: no block or rail %d", rail_index);
    return false;
  }
  // The offsets are widened to 64 bits so that the sums and products below cannot wrap and slip
  // past the size checks.
  const std::uint64_t rails = ReadU32(obj.data + 4);
  const std::uint64_t points = ReadU32(obj.data + 12);
  const std::uint64_t rec = rails + std::uint64_t(rail_index) * kRailRecordBytes;
  if (rec + kRailRecordBytes > obj.data_size) {
    LOG_ERROR(kTag, "rail data: rail %d lies outside the %u-byte block", rail_index, obj.data_size);
    return false;
  }
  // A rail record begins with the index of its first point and its number of points; all rails
  // share one point array.
  std::int32_t first, count;
  std::memcpy(&first, obj.data + rec, 4);
  std::memcpy(&count, obj.data + rec + 4, 4);
  if (first < 0 || count < 0 ||
      points + (std::uint64_t(first) + std::uint64_t(count)) * kRailPointBytes > obj.data_size) {
    LOG_ERROR(kTag, "rail data: rail %d points (%d, %d) outside the block", rail_index, first, count);
    return false;
  }
  out->points = obj.data + points + std::uint64_t(first) * kRailPointBytes;
  out->count = count;
  return true;
}

// i is not checked here; callers keep it within 0 and count - 1.
Vec4 PointAt(const RailView& r, int i) {
  float xyz[3];
  std::memcpy(xyz, r.points + std::size_t(i) * kRailPointBytes, sizeof xyz);
  return Vec4(xyz[0], xyz[1], xyz[2], 1.0f);
}

// Parameter of pos projected on the line from p towards q, raised to 0, and
// the distance from pos to that point of the line.
float ProjectOnto(const Vec4& p, const Vec4& q, const Vec4& pos, float* distance) {
  Vec4 d, rel, at;
  Vec4Sub(d, q, p);
  Vec4Sub(rel, pos, p);
  const float len2 = Vec3LengthSq(d);
  // With p = (0, 0, 0), q = (4, 0, 0) and pos = (1, 3, 0), t is 4 / 16 = 0.25 and the distance 3.
  // Two equal points give t = 0. Values above 1 are left for RailProject to cut.
  float t = len2 > 0.0f ? Vec3Dot(d, rel) / len2 : 0.0f;
  if (t < 0.0f) t = 0.0f;
  *distance = Vec3Distance(pos, Vec4Lerp(at, p, q, t));
  return t;
}

}  // namespace

// Tests every point of the rail; position must already be in rail space. The first of equally near
// points wins, and an empty rail gives -1 with out_distance untouched.
int RailNearestPoint(const RailObject& rail, const Vec4& position, int rail_index, float* out_distance) {
  RailView r;
  if (!ViewRail(rail, rail_index, &r)) return -1;
  int best = -1;
  float best_d = 0.0f;
  for (int i = 0; i < r.count; ++i) {
    const float d = Vec3Distance(position, PointAt(r, i));
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  if (best >= 0 && out_distance) *out_distance = best_d;
  return best;
}

int RailProject(const RailObject& rail, RailPosition* out, const Vec4& position, int rail_index, int point) {
  RailView r;
  if (!out || !ViewRail(rail, rail_index, &r) || r.count == 0) return 0;
  if (point < 0 || point >= r.count) {
    LOG_ERROR(kTag, "rail %d has no point %d", rail_index, point);
    return 0;
  }
  int segment = point;
  float t = 0.0f;
  if (r.count > 1) {
    const Vec4 pb = PointAt(r, point);
    // A missing neighbour keeps its distance at FLT_MAX, so at either end of the rail the existing
    // side is chosen.
    float da = FLT_MAX, db = FLT_MAX, t1 = 0.0f, t2 = 0.0f;
    if (point + 1 < r.count) t1 = ProjectOnto(pb, PointAt(r, point + 1), position, &da);
    if (point > 0) t2 = ProjectOnto(pb, PointAt(r, point - 1), position, &db);
    if (db > da) {
      t = t1;
    } else {
      // t2 was measured backwards from the point, so it is turned round for the segment that
      // starts one point earlier: 0.3 back from point 5 is segment 4 with t = 0.7. A position
      // exactly on an inner point ties and lands here too, as t = 1.
      segment = point - 1;
      t = 1.0f - t2;
    }
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  }
  *out = RailPosition{};
  // Only the address is stored, so the rail must outlive the position.
  out->rail = &rail;
  out->rail_index = rail_index;
  out->segment = segment;
  out->t = t;
  return 1;
}

int RailSnap(const RailObject& rail, RailPosition* out, const Vec4& world_position, int rail_index) {
  Vec4 local;
  // The points are stored in rail space, so the search needs the position there as well;
  // RailEvaluate goes back through placement.
  Vec3TransformPoint(local, world_position, rail.inverse);
  const int nearest = RailNearestPoint(rail, local, rail_index, nullptr);
  if (nearest < 0) return 0;
  if (!RailProject(rail, out, local, rail_index, nearest)) return 0;
  out->words[2] = 0;
  return 1;
}

bool RailEvaluate(const RailObject& rail, const RailPosition& position, Vec4* out_world) {
  RailView r;
  if (!out_world || !ViewRail(rail, position.rail_index, &r)) return false;
  if (position.segment < 0 || position.segment >= r.count) {
    LOG_ERROR(kTag, "rail %d has no segment %d", position.rail_index, position.segment);
    return false;
  }
  Vec4 local = PointAt(r, position.segment);
  // The last point has no following one, so t is ignored there and the point itself is the answer.
  if (position.segment + 1 < r.count) Vec4Lerp(local, local, PointAt(r, position.segment + 1), position.t);
  local.w = 1.0f;
  Vec3TransformPoint(*out_world, local, rail.placement);
  return true;
}
