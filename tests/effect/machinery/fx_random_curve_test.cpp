#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_random.h"

namespace {

TEST(FxRandom, SeedsAndStepsAsTheGeneratorDefines) {
  FxRandom r;
  r.Seed(0);
  EXPECT_EQ(r.x, 0u);
  EXPECT_EQ(r.y, 1u);
  EXPECT_EQ(r.z, 0x15430925u);
  EXPECT_EQ(r.w, 0xb12b8d12u);
  FxRandom copy = r;
  EXPECT_EQ(r.Next(), 0xb12b9b37u);
  EXPECT_EQ(r.Next(), 0xb12b851bu);
  EXPECT_FLOAT_EQ(copy.Float(), 0.69207156f);

  r.Seed(1);
  EXPECT_EQ(r.x, 0x15430923u);
  EXPECT_EQ(r.y, 0x86a57acau);
  EXPECT_EQ(r.z, 0xc448d15au);
  EXPECT_EQ(r.w, 0x7c9bc02eu);
  EXPECT_EQ(r.Next(), 0x719cd48fu);
}

TEST(FxRandom, DrawsStayInTheirRanges) {
  FxRandom a, b;
  a.Seed(77);
  b.Seed(77);
  for (int i = 0; i < 2000; ++i) {
    const float u = a.Float();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    const float v = a.Range(5.0f, 2.0f);
    ASSERT_GE(v, 3.0f);
    ASSERT_LT(v, 7.0f);
    ASSERT_LT(a.Below(3), 3u);
    EXPECT_EQ(a.Below(0), 0u);
    b.Float(), b.Range(5.0f, 2.0f), b.Below(3), b.Below(0);
  }
  EXPECT_EQ(a.w, b.w) << "the same seed gives the same sequence";
  // The largest and smallest patterns map inside [0, 1).
  EXPECT_LT(FxRandom::FxRandomBitsToFloat(0xFFFFFFFFu), 1.0f);
  EXPECT_EQ(FxRandom::FxRandomBitsToFloat(0u), 0.0f);
}

std::vector<std::uint8_t> Keys(const std::vector<FxCurveKey>& keys) {
  std::vector<std::uint8_t> b(keys.size() * sizeof(FxCurveKey));
  if (!keys.empty()) std::memcpy(b.data(), keys.data(), b.size());
  return b;
}
FxCurveView View(const std::vector<std::uint8_t>& keys, std::uint32_t size, std::uint32_t offset = 0x1000) {
  return {keys.empty() ? nullptr : keys.data(), static_cast<std::uint32_t>(keys.size() / size), offset};
}

TEST(FxCurve, ScalarEvaluationAtAndBetweenKeys) {
  const auto keys = Keys({
      {1, 0, 0, 2.0f, 0.2f},   // linear
      {0, 0, 0, 6.0f, 0.6f},   // step
      {2, 1, 0, 10.0f, 0.8f},  // Hermite, outgoing tangent 1
      {5, 0, 3, 4.0f, 1.0f},   // incoming tangent 3
  });
  const FxCurveView c = View(keys, 20);
  const struct {
    float t, want;
  } cases[] = {
      {-1.0f, 2.0f}, {0.2f, 2.0f},  // clamped before and at the first key
      {0.4f, 4.0f},                 // linear halfway
      {0.6f, 6.0f},                 // exactly on an inner key: f = 1 of the segment ending there
      {0.7f, 6.0f},                 // step holds the earlier value
      {0.8f, 10.0f},                // step at f = 1 takes the later value
      {0.9f, 6.75f},                // Hermite: 0.5*10 + 0.5*4 + 0.125*1 - 0.125*3
      {1.0f, 4.0f},  {3.0f, 4.0f},  // clamped at and after the last key
  };
  for (const auto& k : cases) EXPECT_NEAR(FxCurveEval(c, k.t), k.want, 1e-5f) << "t = " << k.t;
}

TEST(FxCurve, DegenerateCurves) {
  EXPECT_EQ(FxCurveEval(FxCurveView{nullptr, 0, 0}, 0.5f), 0.0f);
  const auto one = Keys({{1, 0, 0, 3.5f, 0.5f}});
  for (float t : {-1.0f, 0.5f, 0.7f, 2.0f}) EXPECT_EQ(FxCurveEval(View(one, 20), t), 3.5f);
  // An unknown interpolation code yields 0 inside its segment; the ends still clamp.
  const auto unknown = Keys({{5, 0, 0, 1.0f, 0.0f}, {1, 0, 0, 3.0f, 1.0f}});
  EXPECT_EQ(FxCurveEval(View(unknown, 20), 0.5f), 0.0f);
  EXPECT_EQ(FxCurveEval(View(unknown, 20), 0.0f), 1.0f);
  EXPECT_EQ(FxCurveEval(View(unknown, 20), 1.0f), 3.0f);
  // Keys closer than 1e-6: the segment between them reads f = 0.
  const auto close = Keys({{1, 0, 0, 1.0f, 0.5f}, {1, 0, 0, 9.0f, 0.5000005f}, {1, 0, 0, 9.0f, 1.0f}});
  EXPECT_EQ(FxCurveEval(View(close, 20), 0.5000002f), 1.0f);
  // A first key time that is not a number leaves the key search at key 0: the curve holds its
  // first key rather than reading before it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto no_time = Keys({{1, 0, 0, 3.0f, nan}, {1, 0, 0, 7.0f, 1.0f}});
  EXPECT_EQ(FxCurveEval(View(no_time, 20), 0.5f), 3.0f);
}

std::vector<std::uint8_t> Keys3(const std::vector<FxCurveKey3>& keys) {
  std::vector<std::uint8_t> b(keys.size() * sizeof(FxCurveKey3));
  std::memcpy(b.data(), keys.data(), b.size());
  return b;
}

TEST(FxCurve, VectorComponentsInterpolateByTheirOwnCodes) {
  FxCurveKey3 a{{1, 2, 0}, {0, 4, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f};
  FxCurveKey3 b{{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {10, 10, 10}, 1.0f};
  const auto keys = Keys3({a, b});
  const FxCurveView c = View(keys, 52);
  const FxVec3 v = FxCurveEvalVec3(c, 0.5f);
  EXPECT_FLOAT_EQ(v.x, 5.0f);                      // linear
  EXPECT_FLOAT_EQ(v.y, 0.5f * 10 + 0.125f * 4);    // Hermite with outgoing tangent 4
  EXPECT_FLOAT_EQ(v.z, 0.0f);                      // step
  EXPECT_FLOAT_EQ(FxCurveEvalWide(c, 0.5f), v.x);  // the x component alone
  const FxVec3 end = FxCurveEvalVec3(c, 2.0f);
  EXPECT_EQ(end.x, 10.0f);
  EXPECT_EQ(end.z, 10.0f);
  const FxVec3 none = FxCurveEvalVec3(FxCurveView{nullptr, 0, 0}, 0.3f);
  EXPECT_EQ(none.x, 0.0f);
}

TEST(FxCurve, VarianceIsStablePerElementAndKeyAndDiffersBetweenThem) {
  const auto flat = Keys({{1, 0, 0, 0.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}});
  const FxCurveView c = View(flat, 20);
  // Zero variance is the plain curve.
  EXPECT_EQ(FxCurveEvalRand(c, 0.5f, 7, 0.0f), 0.0f);
  const float first = FxCurveEvalRand(c, 0.0f, 7, 1.0f);
  EXPECT_EQ(FxCurveEvalRand(c, 0.0f, 7, 1.0f), first) << "stable over the element's life";
  EXPECT_NE(FxCurveEvalRand(c, 1.0f, 7, 1.0f), first) << "each key has its own offset";
  EXPECT_NE(FxCurveEvalRand(c, 0.0f, 8, 1.0f), first) << "each element has its own offsets";
  // Between the keys the offsets interpolate like the values.
  const float last = FxCurveEvalRand(c, 1.0f, 7, 1.0f);
  EXPECT_NEAR(FxCurveEvalRand(c, 0.5f, 7, 1.0f), 0.5f * (first + last), 1e-6f);
  // Neighbouring slots and neighbouring keys do not collide.
  EXPECT_NE(FxVarianceSeed(20, 0x1000), FxVarianceSeed(0, 0x1000 + 20));
  for (float t : {0.0f, 1.0f}) {
    const float o = FxCurveEvalRand(c, t, 3, 2.0f);
    EXPECT_GE(o, -2.0f);
    EXPECT_LT(o, 2.0f);
  }
}

TEST(FxCurve, VarianceFormsOfVectorCurves) {
  FxCurveKey3 k{{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 0.0f};
  const auto keys = Keys3({k});
  const FxCurveView c = View(keys, 52);
  // One shared factor: (1 + f, 1 + 2f, 1) with f in [-1, 1).
  const FxVec3 u = FxCurveEvalVec3RandUniform(c, 0.3f, 11, {1, 2, 0});
  const float f = u.x - 1.0f;
  EXPECT_GE(f, -1.0f);
  EXPECT_LT(f, 1.0f);
  EXPECT_NEAR(u.y, 1.0f + 2.0f * f, 1e-6f);
  EXPECT_EQ(u.z, 1.0f);
  // Per component: independent offsets.
  const FxVec3 p = FxCurveEvalVec3Rand(c, 0.3f, 11, {1, 1, 1});
  EXPECT_NE(p.x, p.y);
  EXPECT_NE(p.y, p.z);
  // Without keys the forms return the pure offsets of the element's seed.
  FxRandom r;
  r.Seed(FxVarianceSeed(11, 0));
  const float pure = r.Float() * 4.0f - 2.0f;
  EXPECT_FLOAT_EQ(FxCurveEvalRand(FxCurveView{nullptr, 0, 0}, 0.5f, 11, 2.0f), pure);
  EXPECT_FLOAT_EQ(FxCurveEvalRandWide(FxCurveView{nullptr, 0, 0}, 0.5f, 11, 2.0f), pure);
}

}  // namespace
