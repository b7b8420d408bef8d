/*
 * Checks the vector, matrix and scalar functions against values worked out by hand. The expected
 * numbers follow the row-vector convention: a point stands to the left of the matrix, translation
 * sits in row 3, and in a product a x b the effect of a comes first. Many of the functions write
 * their result to an output argument and also return it, so calls are nested inside the checks,
 * sometimes with an output that is an input too.
 */
#include "core/math.h"

#include <gtest/gtest.h>

#include "core/math_expect.h"

#include <cmath>
#include <numbers>

namespace {

using namespace math_expect;

// Returned by value, so the result can be stored in a case table or nested inside a product after
// m is gone.
Mat44 Translation(float x, float y, float z) {
  Mat44 m;
  return Mat44SetTranslation(m, Vec4(x, y, z, 1));
}

TEST(Vec4Ops, ComponentArithmetic) {
  const Vec4 a(1, 2, 3, 4), b(10, 20, 30, 40);
  Vec4 r;
  ExpectVec(Vec4Add(r, a, b), 11, 22, 33, 44);
  ExpectVec(Vec4Sub(r, b, a), 9, 18, 27, 36);
  ExpectVec(Vec4Multiply(r, a, b), 10, 40, 90, 160);
  ExpectVec(Vec4DivideScalar(r, b, 4), 2.5f, 5, 7.5f, 10);
  // A weight of 0.25 goes a quarter of the way from a to b: 1 + 9 * 0.25 = 3.25.
  ExpectVec(Vec4Lerp(r, a, b, 0.25f), 3.25f, 6.5f, 9.75f, 13);
  ExpectVec(VecAddY(r, a, 5), 1, 7, 3, 4);
  // The root is taken of x alone, and the other three components come back as 0 instead of being
  // copied.
  ExpectVec(Vec4SqrtX(r, Vec4(9, 2, 3, 4)), 3, 0, 0, 0);
  ExpectVec(Vec4LoadZ(a), 3, 0, 0, 0);
  Vec4 acc = a;
  ExpectVec(Vec4AddInPlace(acc, b), 11, 22, 33, 44);
  // Output aliasing an input.
  Vec4 c = a;
  // c is both the subtrahend and the output, so its old value has to be read before the store: 10
  // - 1 = 9.
  ExpectVec(Vec4Sub(c, b, c), 9, 18, 27, 36);
  EXPECT_FLOAT_EQ(Vec3Dot(a, b), 140);  // w ignored
  // The differences are 3 and 4, which give 5; the w values 0 and 9 would change the result if
  // they took part.
  EXPECT_FLOAT_EQ(Vec3Distance(Vec4(1, 1, 1, 0), Vec4(4, 5, 1, 9)), 5);
  EXPECT_FLOAT_EQ(Vec3DistanceSq(Vec4(1, 1, 1, 0), Vec4(4, 5, 1, 9)), 25);
  EXPECT_TRUE(Vec4HasNaN(Vec4(0, 0, 0, NAN)));
  EXPECT_FALSE(Vec4HasNaN(Vec4(INFINITY, 0, 0, 0)));
  // Negative zero compares equal to zero and w is left out, whereas a NaN in the next check
  // compares unequal and so is not zero.
  EXPECT_TRUE(Vec3IsZero(Vec4(0, -0.0f, 0, 5)));
  EXPECT_FALSE(Vec3IsZero(Vec4(0, NAN, 0, 0)));
}

TEST(Vec4Ops, NormalizeCrossAndRotate) {
  struct Case {
    Vec4 in;
    Vec4 out;
  };
  // A zero vector comes back unchanged, with no division by its length. Otherwise x, y and z are
  // divided by the length, 5 for (3, 0, 4), and w is carried over, so the 7 stays 7.
  const Case cases[] = {
      {{0, 0, 0, 1}, {0, 0, 0, 1}},
      {{3, 0, 4, 0}, {0.6f, 0, 0.8f, 0}},
      {{0, -2, 0, 7}, {0, -1, 0, 7}},
  };
  for (const Case& c : cases) {
    Vec4 r;
    Vec3Normalize(r, c.in);
    ExpectVec(r, c.out.x, c.out.y, c.out.z, c.out.w);
  }
  Vec4 r;
  // An infinite length is not treated like a zero one: x, y and z all turn into NaN, even those
  // that were 0, while w still passes through.
  Vec3Normalize(r, Vec4(INFINITY, 0, 0, 2));
  EXPECT_TRUE(std::isnan(r.x) && std::isnan(r.y) && std::isnan(r.z));
  EXPECT_EQ(r.w, 2);

  // The w of a cross product is 1 whatever the inputs hold, 0 here and 5 in the next check.
  ExpectVec(Vec3Cross(r, Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0)), 0, 0, 1, 1);
  ExpectVec(Vec3Cross(r, Vec4(0, 0, 1, 5), Vec4(1, 0, 0, 5)), 0, 1, 0, 1);
  ExpectVec(Vec3Scale(r, Vec4(1, 2, 3, 9), 2), 2, 4, 6, 9);

  Vec4 turned, moved;
  Vec3RotateY(turned, Vec4(1, 0, 0, 1), kPi / 2);
  ExpectVec(turned, 0, 0, -1, 1);
  // The direct rotation and the matrix built from the same angle must agree in direction, so the
  // matrix result is compared with turned.
  Mat44 ry;
  Vec3TransformPoint(moved, Vec4(1, 0, 0, 1), Mat44SetRotationY(ry, kPi / 2));
  ExpectVec(moved, turned.x, turned.y, turned.z, 1);
}

TEST(Vec4Ops, SmallFormsAndComponents) {
  Vec3 v3{1, 2, 3};
  Vec2 v2{4, 5};
  EXPECT_EQ(Vec3Component(v3, 1), &v3.y);
  EXPECT_EQ(Vec3Component(v3, 2), &v3.z);
  // An index outside the vector falls back to x instead of reaching past the end.
  EXPECT_EQ(Vec3Component(v3, 7), &v3.x);
  EXPECT_EQ(Vec2Component(v2, 1), &v2.y);
  EXPECT_EQ(Vec2Component(v2, 5), &v2.x);
  Vec3Init(v3);
  EXPECT_EQ(v3.x + v3.y + v3.z, 0);
  // c lies directly behind the pair that is cleared, so it shows a write that runs too far.
  struct Holder {
    Vec4 a, b, c;
  } h{{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
  Vec4PairClear(&h);
  ExpectVec(h.a, 0, 0, 0, 0);
  ExpectVec(h.b, 0, 0, 0, 0);
  ExpectVec(h.c, 3, 3, 3, 3);
  EXPECT_EQ(ColorRGBA().w, 1.0f);
  EXPECT_EQ(ColorRGBA().x, 1.0f);
}

TEST(Mat44Ops, MultiplyAgainstHandProducts) {
  struct Case {
    Mat44 a, b, product;
  };
  // The first entry of the first product is 1*1 + 2*5 + 3*9 + 4*13 = 90. The other two cases
  // multiply the same pair in opposite orders, so swapped operands give a visibly different
  // result.
  const Case cases[] = {
      {Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
       Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
       Rows({90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600})},
      {Rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1}),
       Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}),
       Rows({-2, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 6, 23, 35, 1})},
      {Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}),
       Rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1}),
       Rows({0, 1, 0, 0, -1, -2, 0, 0, 0, 0, 2, 0, 13, 44, 65, 1})},
  };
  // A tolerance of 0 works because the values are whole numbers small enough for float to hold
  // exactly.
  for (const Case& c : cases) {
    Mat44 r;
    ExpectMat(Mat44Multiply(r, c.a, c.b), c.product, 0);
    // The left operand is also the output here, so a row has to be read in full before its result
    // replaces it.
    Mat44 in_place = c.a;
    ExpectMat(Mat44Multiply(in_place, in_place, c.b), c.product, 0);
    Mat44 pre = c.b;
    ExpectMat(MatPreMultiply(c.b, pre, c.a), c.product, 0);  // a x b written over b
  }
}

TEST(Mat44Ops, RotationBuildersMoveHandPoints) {
  Mat44 m;
  struct Case {
    const char* name;
    Mat44 m;
    Vec4 in;
    Vec4 out;
  };
  // The calls share m as scratch space; this works because the list is evaluated in order and each
  // entry keeps its own copy. The z axis of length 2 turns points like a unit axis. A third of a
  // turn about (1, 1, 1) carries x to y, and a zero axis leaves points alone. In the last case the
  // origin moves to (1, 0, 0) and is then turned to (0, 1, 0), with m serving as both right
  // operand and output.
  const Case cases[] = {
      {"X", Mat44SetRotationX(m, kPi / 2), {0, 1, 0, 1}, {0, 0, 1, 1}},
      {"Y", Mat44SetRotationY(m, kPi / 2), {1, 0, 0, 1}, {0, 0, -1, 1}},
      {"Z", Mat44SetRotationZ(m, kPi / 2), {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"axis z", Mat44SetRotationAxis(m, Vec4(0, 0, 2, 0), kPi / 2), {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"axis 111", Mat44SetRotationAxis(m, Vec4(1, 1, 1, 0), 2 * kPi / 3), {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"zero axis", Mat44SetRotationAxis(m, Vec4(0, 0, 0, 1), 1.234f), {1, 2, 3, 1}, {1, 2, 3, 1}},
      // X first, then Y: (0,1,0) -> (0,0,1) -> (1,0,0).
      {"XYZ", Mat44SetRotationXYZf(m, kPi / 2, kPi / 2, 0), {0, 1, 0, 1}, {1, 0, 0, 1}},
      // Y first, then Z: (0,0,1) -> (1,0,0) -> (0,1,0).
      {"XYZ vec", Mat44SetRotationXYZ(m, Vec4(0, kPi / 2, kPi / 2, 0)), {0, 0, 1, 1}, {0, 1, 0, 1}},
      {"translate", Translation(10, 20, 30), {1, 2, 3, 1}, {11, 22, 33, 1}},
      {"scale", Mat44SetScaling(m, Vec4(2, 3, 4, 0)), {1, 1, 1, 1}, {2, 3, 4, 1}},
      {"T then Rz", Mat44Multiply(m, Translation(1, 0, 0), Mat44SetRotationZ(m, kPi / 2)), {0, 0, 0, 1}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    Vec4 r;
    Vec3TransformPoint(r, c.in, c.m);
    SCOPED_TRACE(c.name);
    ExpectVec(r, c.out.x, c.out.y, c.out.z, c.out.w);
  }
  Mat44 zero_axis;
  ExpectMat(Mat44SetRotationAxis(zero_axis, Vec4(0, 0, 0, 0), 3.0f), Mat44Identity(), 0);
}

TEST(Mat44Ops, TransformsTranslationRowAndScale) {
  const Mat44 t = Translation(10, 20, 30);
  Vec4 r;
  // The input w of 7 has no effect in these three calls. A point counts as w = 1 and picks up the
  // translation, 1 + 10 = 11, while a normal counts as w = 0 and does not. The third form moves
  // the point too but returns w = 0.
  ExpectVec(Vec3TransformPoint(r, Vec4(1, 2, 3, 7), t), 11, 22, 33, 1);
  ExpectVec(Vec3TransformNormal(r, Vec4(1, 2, 3, 7), t), 1, 2, 3, 0);
  ExpectVec(Mat44TransformPoint3(r, t, Vec4(1, 2, 3, 7)), 11, 22, 33, 0);
  // Both calls read row 3, but this one sets w to 1 and the next keeps the stored 9.
  ExpectVec(MatTranslationPoint(r, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 9})), 4, 5, 6, 1);
  ExpectVec(Mat44GetTranslation(r, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 9})), 4, 5, 6, 9);

  Mat44 m, rot;
  // Scaling comes before the rotation, so each of the first three rows is a unit row times its
  // factor and the row lengths are still 2, 3 and 4.
  Mat44Scale(m, Mat44Identity(), Vec4(2, 3, 4, 1));
  Mat44Multiply(m, m, Mat44SetRotationY(rot, 0.7f));
  Mat44Translate(m, m, Vec4(5, 6, 7, 1));
  ExpectVec(MatrixExtractScale(r, m), 2, 3, 4, 1);
  ExpectVec(m.r[3], 5, 6, 7, 1);
  // The whole row is replaced, w included, and the extracted scale must not notice.
  Mat44SetRow3(m, m, Vec4(1, 2, 3, 4));
  ExpectVec(m.r[3], 1, 2, 3, 4);
  ExpectVec(MatrixExtractScale(r, m), 2, 3, 4, 1);
}

// The small builders the screens place parts with, on a matrix whose rows
// are all different so a swapped or skipped element shows.
TEST(Mat44Ops, PlacementBuilders) {
  const Mat44 m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Mat44 out;
  AddMatrixTranslation(out, m, Vec4(100, 200, 300, 50));
  for (int i = 0; i < 3; ++i) ExpectVec(out.r[i], m.r[i].x, m.r[i].y, m.r[i].z, m.r[i].w);
  ExpectVec(out.r[3], 113, 214, 315, 1);  // w forced to 1, the offset's w ignored
  // The matrix is input and output at once; row 3 becomes 13 + 1 = 14 and so on, while row 0 must
  // survive.
  Mat44 same = m;
  ExpectVec(AddMatrixTranslation(same, same, Vec4(1, 1, 1, 1)).r[3], 14, 15, 16, 1);
  ExpectVec(same.r[0], 1, 2, 3, 4);

  ExpectMat(MakeTranslationMatrix(out, 1, 2, 3), Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
  ExpectMat(MakeTranslationMatrixRows(out, -4, 0, 8), Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, 0, 8, 1}));
  ExpectMat(MakeUniformScaleMatrix(out, 2.5f), Rows({2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 1}));

  // m followed by the translation: a point goes through m, then moves.
  const Mat44 rs = [] {
    Mat44 a, b;
    Mat44Multiply(a, Mat44SetScaling(a, Vec4(2, 2, 2, 1)), Mat44SetRotationZ(b, 0.5f));
    // Giving rs a translation of its own makes the added one sum with it: row 3 goes from (7, 8,
    // 9) to (17, 28, 39).
    a.r[3] = Vec4(7, 8, 9, 1);
    return a;
  }();
  TransformByTranslation(out, rs, 10, 20, 30);
  Vec4 p, q;
  Vec3TransformPoint(p, Vec4(1, 2, 3, 1), out);
  Vec3TransformPoint(q, Vec4(1, 2, 3, 1), rs);
  ExpectVec(p, q.x + 10, q.y + 20, q.z + 30, 1);
  ExpectVec(out.r[0], rs.r[0].x, rs.r[0].y, rs.r[0].z, 0);
}

TEST(Vec4Ops, ClearVectorPairZeroesTheTwoVectorsAfterTheFirst16Bytes) {
  // joint and pad fill bytes 0 to 15, so position starts at 16 and scale at 32. The fields on
  // either side show a clear that starts too early or ends too late.
  struct Anchor {
    std::int32_t joint;
    std::int32_t pad[3];
    Vec4 position, scale;
    char text[8];
  } a{7, {1, 2, 3}, Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8), "abc"};
  EXPECT_EQ(ClearVectorPair(&a), &a);
  EXPECT_EQ(a.joint, 7);
  EXPECT_EQ(a.pad[2], 3);
  ExpectVec(a.position, 0, 0, 0, 0);
  ExpectVec(a.scale, 0, 0, 0, 0);
  EXPECT_STREQ(a.text, "abc");
}

TEST(Mat44Ops, InverseUndoesTheTransform) {
  Mat44 r, s;
  struct Case {
    const char* name;
    Mat44 m;
  };
  // Scale, rotation and translation together, so the inverse has to undo all three in reverse
  // order.
  Mat44 composite;
  Mat44SetScaling(composite, Vec4(2, 3, 4, 1));
  Mat44Multiply(composite, composite, Mat44SetRotationXYZf(r, 0.3f, 0.5f, 0.7f));
  Mat44Translate(composite, composite, Vec4(5, -6, 7, 1));
  // The dense case has a last column of (0, 0, 1, 5), so a shortcut that assumes (0, 0, 0, 1)
  // there would fail.
  const Case cases[] = {
      {"translation", Translation(1, 2, 3)},
      {"scaling", Mat44SetScaling(s, Vec4(2, 4, 8, 1))},
      {"composite", composite},
      {"dense", Rows({2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 1, 1, 0, 1, 5})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat44 inv, product;
    Mat44Inverse(inv, c.m);
    ExpectMat(Mat44Multiply(product, c.m, inv), Mat44Identity(), 1e-5f);
    ExpectMat(Mat44Multiply(product, inv, c.m), Mat44Identity(), 1e-5f);
  }
  Mat44 inv;
  ExpectMat(Mat44Inverse(inv, Translation(1, 2, 3)), Translation(-1, -2, -3), 0);
  // The factors are powers of two, so reciprocals such as 1 / 8 = 0.125 are exact and the
  // tolerance can be 0.
  ExpectVec(Mat44Inverse(inv, Mat44SetScaling(s, Vec4(2, 4, 8, 1))).r[2], 0, 0, 0.125f, 0, 0);
  // Row 1 is twice row 0, which makes the determinant 0.
  Mat44 singular = Rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
  Mat44 guarded;
  EXPECT_FALSE(Mat44InverseOrIdentity(guarded.data(), singular.data(), 1e-6f));
  ExpectMat(guarded, Mat44Identity(), 0);
  // A regular matrix whose determinant is below the bound still gives the identity.
  EXPECT_FALSE(
      Mat44InverseOrIdentity(guarded.data(), Mat44SetScaling(s, Vec4(0.005f, 0.005f, 0.005f, 1)).data(), 1e-6f));
  // The determinant is 0.005 cubed, about 1.25e-7, and the bound is 1e-6.
  ExpectMat(guarded, Mat44Identity(), 0);
  EXPECT_TRUE(Mat44InverseOrIdentity(guarded.data(), cases[3].m.data(), 1e-6f));
  ExpectMat(guarded, Mat44Inverse(inv, cases[3].m), 0);
  // The plain inverse has no such guard, so a zero determinant leaves values that are not finite.
  Mat44Inverse(singular, singular);
  EXPECT_FALSE(std::isfinite(singular(0, 0)));
}

TEST(Scalars, TrigAndIntervals) {
  EXPECT_EQ(CosFloat(0), 1.0f);
  EXPECT_NEAR(CosFloat(kPi), -1.0f, 1e-6f);
  EXPECT_NEAR(SinFloat(kPi / 6), 0.5f, 1e-6f);
  EXPECT_NEAR(TanFloat(kPi / 4), 1.0f, 1e-6f);
  EXPECT_NEAR(Atan2Float(1, 0), kPi / 2, 1e-6f);
  EXPECT_NEAR(AcosFloat(0), kPi / 2, 1e-6f);
  EXPECT_EQ(SqrtFloat(16), 4.0f);
  EXPECT_EQ(AbsFloat(-2.5f), 2.5f);
  struct Case {
    float a, b, c, d;
    bool overlap;
  };
  // Ends that merely touch count as overlapping, as with 0..1 and 1..2. The two ends may come in
  // either order: {1, 0} and {2, 0.5} mean 0..1 and 0.5..2, which overlap, while {5, 3} and {0,
  // 2.9} leave a gap. An interval of zero length overlaps itself.
  const Case cases[] = {
      {0, 1, 1, 2, true},     {0, 1, 1.5f, 2, false}, {1, 0, 2, 0.5f, true},
      {5, 3, 0, 2.9f, false}, {0, 10, 3, 4, true},    {2, 2, 2, 2, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IntervalsOverlap(c.a, c.b, c.c, c.d), c.overlap) << c.a << c.b << c.c << c.d;
}

}  // namespace
