/*
 * Checks how floating damage numbers are requested, built, animated and removed. Request queues a
 * hit for an owner and returns 0 or -1; Update ages the live records and then creates the queued
 * numbers. Create builds one record directly and returns its index: it projects the world point,
 * jitters the position and lays the digit quads about the number's own centre. An owner that
 * already has a number gets that one rebuilt. The set, the generator and the stage matrices are
 * global, so the fixture sets them again before a test.
 */
#include "hud/damage_numbers.h"

#include <gtest/gtest.h>

#include "core/random.h"
#include "core/timer.h"
#include "hud/hud_controller.h"
#include "system/csystem.h"

namespace {

// With identity matrices a world point (x, y, z) lands at the screen
// fractions (x / 2 + 0.5, 0.5 - y / 2) with depth z.
Vec4 OnScreen(float fx, float fy, float depth = 0.5f) { return Vec4(fx * 2.0f - 1.0f, 1.0f - fy * 2.0f, depth, 1.0f); }

class DamageNumbersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackBufferSize(960, 544);
    SetFrameStep(1.0f);
    SetHudStageMatrices(Mat44Identity(), Mat44Identity());
    // The position jitter draws from this shared generator, so a fixed seed makes the runs repeat.
    GetRandomGen().Seed(1234);
    set_.Reset();
  }
  DamageNumberSet& set_ = GetDamageNumberSet();
  const int a_ = 0, b_ = 0;  // owners, by address
};

TEST_F(DamageNumbersTest, DigitSplitCentresTheNumberOnItsGlyphs) {
  struct Case {
    std::int32_t amount;
    int digits;
    float width;  // of the shown glyphs, in picture pixels
    int first;    // the leftmost digit
  };
  // The glyph of 1 is 20 pixels wide and the others used here 32, so 111 gives 60 and 10000 gives
  // 148. 123456 is shown as 99999, though the record keeps the full amount.
  const Case cases[] = {
      {7, 1, 32, 7}, {111, 3, 60, 1}, {10000, 5, 20 + 4 * 32, 1}, {123456, 5, 20 + 4 * 32 + 0, 9},
      {0, 0, 0, 0},  {-40, 0, 0, 0},  // a negative amount shows as 0: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    set_.Reset();
    ASSERT_EQ(set_.Create(3, OnScreen(0.5f, 0.5f), c.amount, kDamageNumberPlain, &a_), 3);
    const DamageNumber& n = set_.Record(3);
    EXPECT_TRUE(n.live);
    EXPECT_EQ(n.amount, c.amount);
    ASSERT_EQ(n.digitCount, c.digits);
    // A number without digits still takes its record and is live, but it has no quads to check.
    if (c.digits == 0) continue;
    const float width = c.amount > 99999 ? 5 * 32.0f : c.width;  // 99999: five full glyphs
    const Vertex36* q = n.vertices[0];
    // Glyph pixels are enlarged by 1.25 and divided by the screen size, with 0 at the number's
    // centre. For 7 the left edge is -16 * 1.25 = -20 pixels.
    EXPECT_FLOAT_EQ(q[0].x, -width / 2 * 1.25f / 960);
    const DamageDigitGlyph& g = GetDamageDigitGlyph(c.first);
    EXPECT_FLOAT_EQ(q[1].x, (-width / 2 + g.w) * 1.25f / 960);
    EXPECT_FLOAT_EQ(q[0].y, -16 * 1.25f / 544);
    EXPECT_FLOAT_EQ(q[2].y, 16 * 1.25f / 544);
    EXPECT_FLOAT_EQ(q[0].u, g.x / 352);
    EXPECT_FLOAT_EQ(q[3].u, (g.x + g.w) / 352);
    EXPECT_FLOAT_EQ(q[0].v, 0.5f);
    EXPECT_FLOAT_EQ(q[2].v, 0.0f);
    EXPECT_FLOAT_EQ(q[0].z, 1.0f);
    const Vertex36* last = n.vertices[c.digits - 1];
    EXPECT_NEAR(last[1].x, width / 2 * 1.25f / 960, 1e-6f) << "the glyphs end at the centre's mirror";
  }
}

TEST_F(DamageNumbersTest, LowerRowStyleTakesTheGlyphsHalfAPictureDown) {
  ASSERT_EQ(set_.Create(0, OnScreen(0.5f, 0.5f), 1234, kDamageNumberLowerRow, &a_), 0);
  const DamageNumber& n = set_.Record(0);
  ASSERT_EQ(n.digitCount, 4);
  for (int i = 0; i < 4; ++i) {
    // Both v values lie 0.5 above those of the plain style, which are 0.5 and 0.0.
    EXPECT_FLOAT_EQ(n.vertices[i][0].v, 1.0f);
    EXPECT_FLOAT_EQ(n.vertices[i][2].v, 0.5f);
  }
}

TEST_F(DamageNumbersTest, PositionIsTheProjectedPointJitteredByTheSharedGenerator) {
  RandomGen copy;
  // The copy goes on from the shared generator's present state and so foretells its next two
  // values. It has to be taken before Create draws them.
  copy.Seed(GetRandomGen().State());
  const float rx = copy.RangeF(-25, 25), ry = copy.RangeF(-25, 25);
  ASSERT_EQ(set_.Create(0, OnScreen(0.25f, 0.75f), 50, kDamageNumberPlain, &a_), 0);
  const DamageNumber& n = set_.Record(0);
  // The point alone gives 0.25 * 960 = 240 and 0.75 * 544 = 408; the jitter, up to 25 pixels
  // either way, is added to that.
  EXPECT_FLOAT_EQ(n.position.x, 240 + rx);
  EXPECT_FLOAT_EQ(n.position.y, 408 + ry);
  EXPECT_EQ(GetRandomGen().State(), copy.State()) << "two draws of the generator, x first";
}

TEST_F(DamageNumbersTest, PointsOffScreenOrOutsideTheDepthRangeFreeTheRecord) {
  // A fraction of 0 is already off screen while 1 is still on it, and the depth has to lie
  // strictly between 0 and 1.
  const Vec4 points[] = {OnScreen(0.0f, 0.5f),       OnScreen(0.5f, 0.0f),       OnScreen(1.01f, 0.5f),
                         OnScreen(0.5f, 1.01f),      OnScreen(0.5f, 0.5f, 0.0f), OnScreen(0.5f, 0.5f, 1.0f),
                         OnScreen(0.5f, 0.5f, -3.0f)};
  for (const Vec4& p : points) {
    set_.Reset();
    // The owner first gets a live number, so that the second request has one to remove. Request
    // accepts the bad point too; the record is freed only when Update tries to create the number.
    ASSERT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 10, 0, &a_), 0);
    set_.Update();
    ASSERT_TRUE(set_.Record(0).live);
    ASSERT_EQ(set_.Request(p, 20, 0, &a_), 0);
    set_.Update();
    EXPECT_FALSE(set_.Record(0).live) << "the number the owner had is removed";
    EXPECT_FALSE(set_.Record(0).reserved);
    EXPECT_EQ(set_.Record(0).amount, 0);
  }
  // Edges: a fraction of exactly 1 and depths just inside are on screen.
  EXPECT_EQ(set_.Create(1, OnScreen(1.0f, 1.0f, 0.999f), 5, 0, &a_), 1);
}

TEST_F(DamageNumbersTest, RequestsShareTheOwnersRecordAndRefuseWhenFull) {
  // Two requests of an owner without a number take two records.
  EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 1, 0, &a_), 0);
  EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 2, 0, &a_), 0);
  set_.Update();
  EXPECT_TRUE(set_.Record(0).live);
  EXPECT_TRUE(set_.Record(1).live);
  EXPECT_EQ(set_.RequestCount(), 0);
  // Once it has one, later requests map to the first record it owns, and the
  // last one created wins.
  EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 30, 0, &a_), 0);
  EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 40, 0, &a_), 0);
  // Records 0 and 1 both belong to the first owner, so the second owner lands in record 2.
  EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 50, 0, &b_), 0);
  set_.Update();
  EXPECT_EQ(set_.Record(0).amount, 40);
  EXPECT_EQ(set_.Record(0).age, 0.0f) << "rebuilt from scratch";
  EXPECT_EQ(set_.Record(2).amount, 50);
  EXPECT_EQ(set_.Record(2).owner, &b_);

  // The 101st request before an update is refused.
  set_.Reset();
  // The elements serve only as distinct owner addresses, so they stay unset.
  int owners[kDamageNumberSlots];
  for (int i = 0; i < kDamageNumberSlots; ++i) EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), i, 0, &owners[i]), 0);
  EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 1, 0, &a_), -1);
  EXPECT_EQ(set_.RequestCount(), kDamageNumberSlots);
  set_.Update();
  // All records reserved: a stranger is refused, an owner keeps its own.
  EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 1, 0, &a_), -1);
  // The requests were served in order, so owners[42] holds record 42 and needs no free one.
  EXPECT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 77, 0, &owners[42]), 0);
  set_.Update();
  EXPECT_EQ(set_.Record(42).amount, 77);
}

TEST_F(DamageNumbersTest, TracksOverFortySteps) {
  ASSERT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 99, 0, &a_), 0);
  set_.Update();  // created at the end of this step
  const DamageNumber& n = set_.Record(0);
  ASSERT_TRUE(n.live);
  EXPECT_EQ(n.age, 0.0f);
  struct Expect {
    float age;
    Vec2 scale, offset;
    float opacity;
  };
  // Rows have to stand in rising age, because e moves on only when its row matches. Near the end
  // opacity falls by 0.1 a step, from 0.9 at age 31 to 0.1 at 39.
  const Expect expect[] = {
      {1, {0.93f, 1.4f}, {0, 0}, 1},        {5, {0.89f, 1.1f}, {0, 0}, 1},
      {20, {0.85f, 0.85f}, {0, 0}, 1},      {25, {0.85f, 0.85f}, {0, 0}, 1},
      {31, {0.85f, 0.85f}, {0, -10}, 0.9f}, {39, {0.85f, 0.85f}, {0, -23.333334f}, 0.1f},
  };
  int e = 0;
  for (int step = 1; step <= 39; ++step) {
    set_.Update();
    ASSERT_TRUE(n.live) << step;
    if (e < 6 && expect[e].age == static_cast<float>(step)) {
      SCOPED_TRACE(step);
      EXPECT_NEAR(n.scale.x, expect[e].scale.x, 1e-5f);
      EXPECT_NEAR(n.scale.y, expect[e].scale.y, 1e-5f);
      EXPECT_NEAR(n.offset.y, expect[e].offset.y, 1e-4f);
      EXPECT_NEAR(n.opacity, expect[e].opacity, 1e-5f);
      for (int d = 0; d < n.digitCount; ++d) EXPECT_NEAR(n.vertices[d][3].a, expect[e].opacity, 1e-5f);
      ++e;
    }
  }
  // Catches a row whose age was never met and which therefore went unchecked.
  EXPECT_EQ(e, 6);
  // The step that reaches 40 removes it: the last keys are never drawn.
  set_.Update();
  EXPECT_FALSE(n.live);
  EXPECT_FALSE(n.reserved);
  EXPECT_EQ(n.owner, nullptr);
}

TEST_F(DamageNumbersTest, ConsecutiveHitsRestartOneNumber) {
  ASSERT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 12, 0, &a_), 0);
  set_.Update();
  for (int i = 0; i < 10; ++i) set_.Update();
  ASSERT_EQ(set_.Record(0).age, 10.0f);
  ASSERT_EQ(set_.Request(OnScreen(0.5f, 0.5f), 345, 0, &a_), 0);
  set_.Update();
  EXPECT_EQ(set_.Record(0).amount, 345);
  EXPECT_EQ(set_.Record(0).digitCount, 3);
  EXPECT_EQ(set_.Record(0).age, 0.0f);
  // Still free, because the second hit reused the owner's record 0 instead of taking another.
  EXPECT_FALSE(set_.Record(1).reserved);
}

}  // namespace
