/*
 * Checks vector, matrix, quaternion and rail code against hand-worked values or a second route to
 * the same answer. Points act as row vectors: translation sits in the last matrix row, and in a
 * product the left matrix acts first. The projection tests check depth from 0 at the near plane to
 * 1 at the far plane. The rail tests build a small binary block in memory, project positions onto
 * it and turn the resulting RailPosition back into world points, with bad indices and truncated
 * data at the end.
 */
#include "core/geometry.h"

#include <gtest/gtest.h>

#include "core/math_expect.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/log.h"

namespace {

using namespace math_expect;

// The projected point divided by its w.
Vec4 Project(const Mat44& m, float x, float y, float z) {
  // A perspective matrix puts -z into w, so a point at z = -101 has to be divided by 101 before it
  // compares with screen coordinates. For the orthographic matrices w stays 1.
  Vec4 r;
  Vec3TransformPoint(r, Vec4(x, y, z, 1), m);
  return Vec4(r.x / r.w, r.y / r.w, r.z / r.w, 1);
}

TEST(Geometry, AnglesAndSmallVectorOps) {
  struct Yaw {
    Vec4 v;
    float yaw;
  };
  // Yaw counts from +z towards +x and ignores y. A vector without a horizontal part gives 0, and
  // (-1, 0, -1) lands in the negative half at -135 degrees.
  const Yaw yaws[] = {{{0, 0, 1, 0}, 0},
                      {{1, 0, 0, 0}, kPi / 2},
                      {{0, 0, -1, 0}, kPi},
                      {{0, 5, 0, 0}, 0},
                      {{-1, 0, -1, 0}, -3 * kPi / 4}};
  for (const Yaw& y : yaws) EXPECT_NEAR(YawFromVector(y.v), y.yaw, 1e-6f);

  Vec4 r;
  ExpectVec(RotateAboutY(r, Vec4(1, 2, 0, 1), kPi / 2), 0, 2, -1, 0);
  Vec2 p;
  Rotate2D(p, Vec2{1, 0}, kPi / 2);
  EXPECT_NEAR(p.x, 0, kTol);
  EXPECT_NEAR(p.y, 1, kTol);
  ExpectVec(VecAbs(r, Vec4(-1, 2, -3, -4)), 1, 2, 3, 4);
  Vec4 c(1, 2, 3, 9);
  ExpectVec(Vec4ClearXYZ(c), 0, 0, 0, 9);

  struct Norm {
    Vec4 in;
    Vec4 out;
  };
  // The length comes from x, y and z alone: (3, 0, 4) has length 5 whatever w holds. A zero vector
  // stays zero instead of being divided by zero.
  const Norm norms[] = {{{3, 0, 4, 7}, {0.6f, 0, 0.8f, -1}}, {{0, 0, 0, 7}, {0, 0, 0, -1}}};
  for (const Norm& n : norms) {
    Vec4 out(9, 9, 9, -1);  // w of out is left alone
    ExpectVec(VecNormalizeXYZ(out, n.in), n.out.x, n.out.y, n.out.z, n.out.w);
  }
  Vec4 cross(0, 0, 0, 5);
  ExpectVec(VecCrossXYZ(cross, Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0)), 0, 0, 1, 5);

  Vec3 v;
  // This variant answers a zero vector with (1, 0, 0), so its result has unit length there too,
  // unlike VecNormalizeXYZ above.
  Vec3SafeNormalize(v, Vec3{0, 0, 0});
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y + v.z, 0);
  Vec3SafeNormalize(v, Vec3{0, 0, -4});
  EXPECT_NEAR(v.z, -1, kTol);
  Vec3PlainCross(v, Vec3{0, 1, 0}, Vec3{0, 0, 1});
  EXPECT_EQ(v.x, 1);

  // The point at x = 3 is exactly the radius 2 away and counts as inside. Its w differs from the
  // centre's by 1, which must not enter the distance.
  const BoundingSphere s{{1, 1, 1, 1}, 2};
  EXPECT_TRUE(SphereContainsPoint(Vec4(3, 1, 1, 0), s));  // on the surface
  EXPECT_FALSE(SphereContainsPoint(Vec4(3, 1, 1.01f, 0), s));
}

TEST(Geometry, MatrixRecordBuilders) {
  // Sixteen different values let a misplaced element be recognised by its number.
  const Mat44 m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Mat44 r;
  ExpectMat(Mat44WithTranslation(r, m, 7, 8, 9), Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 7, 8, 9, 16}), 0);
  ExpectMat(Mat44WithRow1(r, m, Vec4(0, 0, 0, 1)), Rows({1, 2, 3, 4, 0, 0, 0, 1, 9, 10, 11, 12, 13, 14, 15, 16}), 0);
  ExpectMat(Mat44WithRow0(r, m, Vec4(0, 0, 0, 1)), Rows({0, 0, 0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 0);
  // Row and column count from zero: 2 * 4 + 1 is index 9, which holds the value 10.
  EXPECT_EQ(*Mat44Element(r.data(), 2, 1), 10);
  std::uint32_t words[16];
  std::memcpy(words, m.data(), sizeof words);
  ExpectMat(Mat44FromWords(r, words), m, 0);
  ExpectMat(Mat44Zero(r), Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);

  // M x translation and M x RotZ, against the point moved step by step.
  Mat44 rx, t;
  Mat44SetRotationX(rx, kPi / 2);
  Vec4 p;
  // Rotation first turns (0, 1, 0) into (0, 0, 1), and the translation then gives (1, 2, 4). The
  // opposite order would end at (1, -3, 3).
  Vec3TransformPoint(p, Vec4(0, 1, 0, 1), Mat44TimesTranslation(t, rx, Vec4(1, 2, 3, 0)));
  ExpectVec(p, 1, 2, 4, 1);
  // After the X rotation the point lies on the z axis, where the Z rotation cannot move it. With
  // the order swapped it would end at (-1, 0, 0).
  Vec3TransformPoint(p, Vec4(0, 1, 0, 1), Mat44TimesRotationZ(t, rx, kPi / 2));
  ExpectVec(p, 0, 0, 1, 1);
  Vec3TransformPoint(p, Vec4(0, 0, 1, 1), Mat44TimesRotationZ(t, Mat44Identity(), kPi / 2));
  ExpectVec(p, 0, 0, 1, 1);
}

TEST(Geometry, EulerOrders) {
  // (0, 1, 0) with x = y = pi/2: X first gives (0,0,1) then Y gives (1,0,0);
  // Y first leaves it and X then gives (0,0,1).
  const Vec4 angles(kPi / 2, kPi / 2, 0, 0);
  Mat44 m;
  Vec4 p;
  Vec3TransformPoint(p, Vec4(0, 1, 0, 1), Mat44RotationFromVec(m, angles));
  ExpectVec(p, 1, 0, 0, 1);
  Vec3TransformPoint(p, Vec4(0, 1, 0, 1), Mat44FromEulerZYX(m, angles));
  ExpectVec(p, 0, 0, 1, 1);
}

TEST(Geometry, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
  Mat44 view;
  Mat44LookAtRH(view, Vec4(0, 0, 5, 1), Vec4(0, 0, 0, 1), Vec4(0, 1, 0, 0));
  ExpectMat(view, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}));
  Vec4 p;
  ExpectVec(Vec3TransformPoint(p, Vec4(0, 0, 0, 1), view), 0, 0, -5, 1);

  // An oblique eye: the target lies straight ahead at the eye's distance and
  // the plain-vector form, with a tilted up vector, agrees.
  const Vec4 eye(3, 4, 5, 1), target(1, 0, -1, 1);
  Mat44LookAtRH(view, eye, target, Vec4(0.2f, 1, 0, 0));
  ExpectVec(Vec3TransformPoint(p, eye, view), 0, 0, 0, 1);
  // Eye and target differ by 2, 4 and 6, so the target must appear straight ahead at the square
  // root of 56.
  const float dist = std::sqrt(4.0f + 16 + 36);
  ExpectVec(Vec3TransformPoint(p, target, view), 0, 0, -dist, 1);
  Mat44 plain;
  Vec3LookAtMatrix(plain, Vec3{3, 4, 5}, Vec3{1, 0, -1}, Vec3{0.2f, 1, 0});
  ExpectMat(plain, view);
}

TEST(Geometry, ProjectionsAgainstHandValues) {
  Mat44 proj;
  // Half of 90 degrees gives a y scale of 1, and the aspect of 2 halves it for x. Depth uses -101
  // / 100 = -1.01 twice: at z = -101 it is 102.01 - 1.01 = 101, which divided by w = 101 gives 1.
  Mat44PerspectiveFovRH(proj, kPi / 2, 2.0f, 1.0f, 101.0f);
  ExpectMat(proj, Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.01f, -1, 0, 0, -1.01f, 0}));
  ExpectVec(Project(proj, 0, 0, -1), 0, 0, 0, 1);    // near plane: depth 0
  ExpectVec(Project(proj, 0, 0, -101), 0, 0, 1, 1);  // far plane: depth 1
  ExpectVec(Project(proj, 2, 1, -1), 1, 1, 0, 1);    // corner of the 90-degree, 2:1 frustum

  // The box is 960 by 544 and 1000 deep, hence 2 / 960, 2 / 544 and -1 / 1000. The last row's
  // -0.001 moves the near plane at z = -1 to depth 0.
  Mat44OrthoOffCenterRH(proj, -480, 480, -272, 272, 1, 1001);
  ExpectMat(proj, Rows({2.0f / 960, 0, 0, 0, 0, 2.0f / 544, 0, 0, 0, 0, -0.001f, 0, 0, 0, -0.001f, 1}));
  ExpectVec(Project(proj, 480, 272, -1), 1, 1, 0, 1);
  ExpectVec(Project(proj, -480, -272, -1001), -1, -1, 1, 1);
  // Passing 544 as bottom and 0 as top flips y, so y = 0 maps to +1 at the upper edge.
  Mat44OrthoOffCenterRH(proj, 0, 960, 544, 0, 0, 1);  // top-left origin
  ExpectVec(Project(proj, 0, 0, 0), -1, 1, 0, 1);
  ExpectVec(Project(proj, 960, 544, -1), 1, -1, 1, 1);
}

TEST(Geometry, QuaternionsRoundTripThroughMatrices) {
  Vec4 q;
  ExpectVec(QuatFromMatrix(q, Mat44Identity()), 0, 0, 0, 1);
  Mat44 m;
  ExpectMat(Mat44FromQuaternion(m, Vec4(0, 0, 0, 1)), Mat44Identity(), 0);
  const float h = std::sqrt(0.5f);
  Mat44 ry;
  // A quaternion stores half the angle: 90 degrees about y gives sine and cosine of 45 degrees,
  // both equal to h.
  ExpectMat(Mat44FromQuaternion(m, Vec4(0, h, 0, h)), Mat44SetRotationY(ry, kPi / 2));

  // Each case makes a different component the largest, covering every branch.
  const Vec4 quats[] = {{0.1f, 0.2f, 0.3f, 0.9f},
                        {0.9f, 0.2f, 0.1f, 0.3f},
                        {0.2f, -0.9f, 0.3f, 0.1f},
                        {-0.3f, 0.1f, 0.9f, 0.2f},
                        {1, 0, 0, 0},
                        {0, 0, 1, 0}};
  for (Vec4 in : quats) {
    // The listed values are not unit length; the first has a squared length of 0.95. They are
    // normalised in place before the conversion to a matrix.
    const float len = std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z + in.w * in.w);
    Vec4DivideScalar(in, in, len);
    QuatFromMatrix(q, Mat44FromQuaternion(m, in));
    // A quaternion and its negative describe the same rotation, so the sign of their dot product
    // decides which of the two to expect.
    const float sign = (q.x * in.x + q.y * in.y + q.z * in.z + q.w * in.w) < 0 ? -1.0f : 1.0f;
    ExpectVec(q, sign * in.x, sign * in.y, sign * in.z, sign * in.w);
  }
}

TEST(Geometry, EulerQuaternionIsRollThenPitchThenYaw) {
  Vec4 q;
  const float h = std::sqrt(0.5f);
  ExpectVec(QuatFromEuler(q, Vec4(0, kPi / 2, 0, 0)), 0, h, 0, h);
  ExpectVec(QuatFromEuler(q, Vec4(kPi / 2, 0, 0, 0)), h, 0, 0, h);
  ExpectVec(QuatFromEuler(q, Vec4(0, 0, kPi / 2, 0)), 0, 0, h, h);
  // The last row goes beyond a full turn, and half of 7 and of -10 still lie outside plus or minus
  // pi, so the range reduction is exercised too.
  const Vec4 angles[] = {{0.3f, -0.8f, 1.2f, 0}, {2.5f, 1.0f, -2.9f, 0}, {7.0f, -10.0f, 4.0f, 0}};
  for (const Vec4& a : angles) {
    Mat44 rz, rx, ry, expected, got;
    Mat44Multiply(expected, Mat44SetRotationZ(rz, a.z), Mat44SetRotationX(rx, a.x));
    // The product is written over its own left operand, so this test also relies on Mat44Multiply
    // allowing that.
    Mat44Multiply(expected, expected, Mat44SetRotationY(ry, a.y));
    ExpectMat(Mat44FromQuaternion(got, QuatFromEuler(q, a)), expected, 2e-5f);
  }
  // The series stay close to the library functions after range reduction.
  for (float x : {-20.0f, -3.1f, -1.0f, 0.0f, 0.5f, 3.1f, 12.0f}) {
    EXPECT_NEAR(SeriesSin(x), std::sin(x), 2e-6f) << x;
    EXPECT_NEAR(SeriesCos(x), std::cos(x), 2e-6f) << x;
  }
}

// Rail block: header, rail table, point table. Rail 0 runs (0,0,0) ->
// (10,0,0) -> (10,0,10); rail 1 is the single point (5,5,5); rail 2 is empty.
class RailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first word of a rail entry is the index of its first point and the second its point
    // count. Rail 1 therefore takes one point from index 3. Three entries of 16 bytes put the
    // point table at byte 64.
    const std::int32_t rails[3][4] = {{0, 3, 0, 0}, {3, 1, 0, 0}, {4, 0, 0, 0}};
    const float points[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {5, 5, 5}};
    const std::uint32_t rail_off = 16, point_off = 16 + sizeof rails;
    data_.assign(point_off + 4 * kRailPointBytes, 0);
    std::memcpy(&data_[4], &rail_off, 4);
    std::memcpy(&data_[12], &point_off, 4);
    std::memcpy(&data_[rail_off], rails, sizeof rails);
    // Three floats fill the first 12 bytes of a point record; whatever remains of the record stays
    // zero.
    for (int i = 0; i < 4; ++i) std::memcpy(&data_[point_off + i * kRailPointBytes], points[i], 12);
    Mat44SetIdentity(rail_.placement);
    Mat44SetIdentity(rail_.inverse);
    // The rail keeps a bare pointer into the vector, so data_ must not be resized after this.
    rail_.data = data_.data();
    rail_.data_size = static_cast<std::uint32_t>(data_.size());
  }
  std::vector<std::uint8_t> data_;
  RailObject rail_;
};

TEST_F(RailTest, ProjectionPicksTheCloserNeighbouringSegment) {
  struct Case {
    Vec4 pos;
    int point;
    int segment;
    float t;
  };
  // In the second row, (12, 0, 5) is 2 away from the second segment at its middle, but about 5.4
  // from the first, whose nearest spot is its end at t = 1.
  const Case cases[] = {
      {{4, 3, 0, 1}, 0, 0, 0.4f},    // first point: only the following segment
      {{12, 0, 5, 1}, 1, 1, 0.5f},   // following segment closer
      {{5, 0, -1, 1}, 1, 0, 0.5f},   // preceding segment closer
      {{10, 0, 20, 1}, 2, 1, 1.0f},  // beyond the last point: last segment, t = 1
      {{-5, 0, 0, 1}, 0, 0, 0.0f},   // before the first point: t raised to 0
      {{10, 0, 0, 1}, 1, 0, 1.0f},   // on the shared point: equal distances favour the preceding
  };
  for (const Case& c : cases) {
    RailPosition pos;
    // The last argument is the point whose adjoining segments are compared.
    ASSERT_EQ(RailProject(rail_, &pos, c.pos, 0, c.point), 1);
    EXPECT_EQ(pos.segment, c.segment) << c.pos.x << "," << c.pos.z;
    EXPECT_NEAR(pos.t, c.t, kTol) << c.pos.x << "," << c.pos.z;
    EXPECT_EQ(pos.rail, &rail_);
    EXPECT_EQ(pos.words[2], 0);
  }
}

TEST_F(RailTest, NearestPointTakesTheFirstStrictlySmallest) {
  float d = -1;
  // Points 1 and 2 both lie at the square root of 4 + 25 from here, so the lower index has to win.
  EXPECT_EQ(RailNearestPoint(rail_, Vec4(12, 0, 5, 1), 0, &d), 1);  // ties with point 2
  EXPECT_NEAR(d, std::sqrt(29.0f), kTol);
  EXPECT_EQ(RailNearestPoint(rail_, Vec4(9, 0, 11, 1), 0, &d), 2);
  EXPECT_EQ(RailNearestPoint(rail_, Vec4(0, 0, 0, 1), 2, &d), -1);
}

TEST_F(RailTest, OnePointAndEmptyRails) {
  RailPosition pos;
  // A rail with one point has no segment, yet projecting succeeds with segment 0 and t = 0, which
  // evaluates to the point itself. The empty rail below returns 0 instead.
  ASSERT_EQ(RailProject(rail_, &pos, Vec4(0, 0, 0, 1), 1, 0), 1);
  EXPECT_EQ(pos.segment, 0);
  EXPECT_EQ(pos.t, 0.0f);
  Vec4 world;
  ASSERT_TRUE(RailEvaluate(rail_, pos, &world));
  ExpectVec(world, 5, 5, 5, 1);
  EXPECT_EQ(RailSnap(rail_, &pos, Vec4(50, 0, 0, 1), 1), 1);
  EXPECT_EQ(RailProject(rail_, &pos, Vec4(0, 0, 0, 1), 2, 0), 0);
  EXPECT_EQ(RailSnap(rail_, &pos, Vec4(0, 0, 0, 1), 2), 0);
}

TEST_F(RailTest, SnapAndEvaluateGoThroughThePlacement) {
  // Placement and inverse are separate fields and must be changed together. World x = 104 becomes
  // 4 on the rail, or t = 0.4 of its 10 units, and evaluating adds the 100 again. The height of 3
  // is lost because the rail lies at y = 0.
  Mat44SetTranslation(rail_.placement, Vec4(100, 0, 0, 1));
  Mat44SetTranslation(rail_.inverse, Vec4(-100, 0, 0, 1));
  RailPosition pos;
  ASSERT_EQ(RailSnap(rail_, &pos, Vec4(104, 3, 0, 1), 0), 1);
  EXPECT_EQ(pos.segment, 0);
  EXPECT_NEAR(pos.t, 0.4f, kTol);
  Vec4 world;
  ASSERT_TRUE(RailEvaluate(rail_, pos, &world));
  ExpectVec(world, 104, 0, 0, 1);
  pos.segment = 2;  // the last point starts no segment: the point itself
  pos.t = 0.7f;
  ASSERT_TRUE(RailEvaluate(rail_, pos, &world));
  ExpectVec(world, 110, 0, 10, 1);
}

TEST_F(RailTest, DataOutsideTheBlockIsRefused) {
  RailPosition pos;
  Vec4 world(7, 7, 7, 7);
  // Each of the six refused calls below must log one error, which the final count confirms.
  LogResetErrorCount();
  EXPECT_EQ(RailNearestPoint(rail_, Vec4(0, 0, 0, 1), 100, nullptr), -1);  // record past the block
  EXPECT_EQ(RailNearestPoint(rail_, Vec4(0, 0, 0, 1), -1, nullptr), -1);
  EXPECT_EQ(RailProject(rail_, &pos, Vec4(0, 0, 0, 1), 0, 3), 0);  // no point 3 on rail 0
  pos = RailPosition{};
  pos.segment = -1;
  EXPECT_FALSE(RailEvaluate(rail_, pos, &world));
  ExpectVec(world, 7, 7, 7, 7);
  // A point count running past the block, and a truncated block.
  const std::int32_t too_many = 5;
  // Byte 20 holds the point count of rail 0. Five points from index 0 do not fit a table of four.
  std::memcpy(&data_[16 + 4], &too_many, 4);
  EXPECT_EQ(RailSnap(rail_, &pos, Vec4(0, 0, 0, 1), 0), 0);
  // Twelve bytes end before the header's point table offset, which occupies bytes 12 to 15.
  rail_.data_size = 12;
  EXPECT_EQ(RailNearestPoint(rail_, Vec4(0, 0, 0, 1), 1, nullptr), -1);
  EXPECT_EQ(LogErrorCount(), 6u);
}

}  // namespace
