/*
 * Checks the hit counter and the combo damage panel by setting hit and damage counts, stepping
 * updates of one frame and reading the shared display record. Updates move the two slides and the
 * hold timer, while the draw calls turn the record's fields into quads. The drawing tests
 * therefore write those fields by hand and run no update. The record and the quest counters are
 * global, so the fixture clears both before a test.
 */
#include "hud/combo_display.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/timer.h"
#include "hud/hud_neighbours.h"
#include "hud/quest_counters.h"

namespace {

class ComboDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFrameStep(1.0f);
    ResetQuestCounters();
    // Needed besides ResetComboDisplay, which keeps counterSlide: a slide left by an earlier test
    // would carry over.
    GetComboDisplay() = ComboDisplay{};
    ResetComboDisplay();
  }
  void TearDown() override { ResetQuestCounters(); }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) UpdateComboDisplay();
  }
  ComboDisplay& c_ = GetComboDisplay();
};

TEST_F(ComboDisplayTest, CounterSlidesInHoldsAndSlidesOut) {
  SetQuestHitCount(3);
  SetQuestComboDamage(250);
  Frames(1);
  EXPECT_TRUE(c_.counterVisible);
  EXPECT_TRUE(c_.running);
  EXPECT_EQ(c_.shownHits, 3);
  EXPECT_EQ(c_.counterSlide, 1.0f);
  EXPECT_EQ(c_.shownDamage, 250);
  EXPECT_EQ(c_.holdTimer, 359.0f) << "armed to 360, then one step off";
  // The slide stops at 20, although 1 + 30 steps would make 31. The hold timer is armed again
  // while hits last, so it still reads 359 when the combo ends.
  Frames(30);
  EXPECT_EQ(c_.counterSlide, 20.0f);
  EXPECT_EQ(c_.damageSlide, 20.0f);
  // The combo ends: the counter slides out over 20 frames and hides.
  SetQuestHitCount(0);
  Frames(20);
  EXPECT_TRUE(c_.counterVisible);
  EXPECT_EQ(c_.counterSlide, 0.0f);
  Frames(1);
  EXPECT_FALSE(c_.counterVisible);
  EXPECT_EQ(c_.shownHits, 0);
  // The damage panel stays until its 360 frames have run out, then slides out.
  EXPECT_EQ(c_.damageSlide, 20.0f);
  // From 359 the 20 and 1 frames above leave 338, and 337 more leave 1. The next frame reaches 0,
  // and the panel starts to slide on the one after.
  Frames(337);
  EXPECT_GT(c_.holdTimer, 0.0f);
  Frames(1);
  EXPECT_LE(c_.holdTimer, 0.0f);
  Frames(1);
  EXPECT_EQ(c_.damageSlide, 19.0f);
  Frames(25);
  EXPECT_EQ(c_.damageSlide, 0.0f);
}

TEST_F(ComboDisplayTest, ResetKeepsTheCounterSlide) {
  SetQuestHitCount(5);
  Frames(8);
  SetQuestHitCount(0);
  Frames(2);
  ResetComboDisplay();
  EXPECT_EQ(c_.counterSlide, 6.0f);
  EXPECT_FALSE(c_.counterVisible);
  EXPECT_EQ(c_.damageSlide, 0.0f);
  Frames(1);
  EXPECT_FALSE(c_.counterVisible) << "hidden until a new hit";
  EXPECT_EQ(c_.counterSlide, 5.0f);
}

TEST_F(ComboDisplayTest, HitCounterDigitsClampAndSlide) {
  struct Case {
    std::int32_t hits;
    int digits;
  };
  const Case cases[] = {{1, 1}, {10, 2}, {999, 3}, {1000, 4}, {10000, 4}, {123456, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hits);
    c_ = ComboDisplay{};
    c_.counterVisible = true;
    c_.shownHits = k.hits;
    c_.counterSlide = 10.0f;  // halfway: 60 units to the right
    DrawHitCounter();
    ASSERT_EQ(c_.counterVertexCount, 4 * (k.digits + 1));
    EXPECT_FLOAT_EQ(c_.counterQuads[0].x, (893.0f + 60) / 960);
    EXPECT_FLOAT_EQ(c_.counterQuads[3].x, (960.0f + 60) / 960);
    // Ones first at 927 + o; each further place 25 units to the left.
    EXPECT_FLOAT_EQ(c_.counterQuads[4].x, (927.0f + 60) / 960);
    // Quad 0 is the label, so the leftmost digit is quad number digits. For 1000 its left edge is
    // 927 - 75 + 60 = 912.
    const Vertex36* last = &c_.counterQuads[k.digits * 4];
    EXPECT_FLOAT_EQ(last->x, (927.0f - 25 * (k.digits - 1) + 60) / 960);
    if (k.hits >= 10000) {
      EXPECT_FLOAT_EQ(last->u, 0.609375f) << "9999";
    }
  }
  c_ = ComboDisplay{};
  DrawHitCounter();
  EXPECT_EQ(c_.counterVertexCount, 0) << "hidden";
}

TEST_F(ComboDisplayTest, DamageGlyphsWithThousandsSeparators) {
  struct Case {
    std::int32_t damage;
    std::vector<int> glyphs;
  };
  // Glyphs run from the ones upward, and 10 is the separator, placed after three digits only when
  // more follow. Amounts are held between 0 and 9999999, so 50000000 gives seven nines.
  const Case cases[] = {
      {0, {0}},
      {7, {7}},
      {100, {0, 0, 1}},
      {1000, {0, 0, 0, 10, 1}},
      {1234567, {7, 6, 5, 10, 4, 3, 2, 10, 1}},
      {50000000, {9, 9, 9, 10, 9, 9, 9, 10, 9}},
      {-3, {0}},
  };
  for (const Case& k : cases) {
    int out[kComboDamageGlyphs];
    const int n = ComboDamageGlyphs(k.damage, out);
    EXPECT_EQ(std::vector<int>(out, out + n), k.glyphs) << k.damage;
  }
}

TEST_F(ComboDisplayTest, DamageGlyphsStandStillWhileTheLabelSlides) {
  c_.shownDamage = 1000;
  c_.damageSlide = 1.0f;
  DrawComboDamage();
  ASSERT_EQ(c_.damageVertexCount, 4 * 6);
  // The label starts 152 units to the right on the first frame.
  EXPECT_FLOAT_EQ(c_.damageQuads[0].x, (772.0f + 152) / 960);
  // Right to left: 0 933-952, 0 914-933, 0 895-914, separator 886-895, 1 872-886.
  const float edges[5][2] = {{933, 952}, {914, 933}, {895, 914}, {886, 895}, {872, 886}};
  for (int i = 0; i < 5; ++i) {
    const Vertex36* q = &c_.damageQuads[(i + 1) * 4];
    EXPECT_FLOAT_EQ(q[0].x * 960, edges[i][0]) << i;
    EXPECT_FLOAT_EQ(q[1].x * 960, edges[i][1]) << i;
    EXPECT_FLOAT_EQ(q[0].y * 544, 254.0f);
    EXPECT_FLOAT_EQ(q[2].y * 544, 282.0f);
  }
  EXPECT_FLOAT_EQ(c_.damageQuads[16].u, 0.746094f) << "the separator's cell";
  // A slide of 0 draws nothing, even though shownDamage is still 1000.
  c_.damageSlide = 0.0f;
  DrawComboDamage();
  EXPECT_EQ(c_.damageVertexCount, 0);
}

}  // namespace
