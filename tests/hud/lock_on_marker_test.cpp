#include "hud/lock_on_marker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hud/hud_controller.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;

class LockOnMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHudStageMatrices(Mat44Identity(), Mat44Identity());
    marker_ = LockOnMarker{};
    marker_.SetActive(true);
    // Identity matrices: (0.5, -0.25) is the screen point (720, 408).
    marker_.SetTargetPos(Vec4(0.5f, -0.5f, 0.5f, 1.0f));
  }
  LockOnMarker marker_;
};

TEST_F(LockOnMarkerTest, FollowsTheProjectedTargetAndTurnsOncePerDrawnFrame) {
  marker_.Update();
  ASSERT_TRUE(marker_.Shown());
  EXPECT_FLOAT_EQ(marker_.ScreenX(), 720.0f);
  EXPECT_FLOAT_EQ(marker_.ScreenY(), 408.0f);
  EXPECT_FLOAT_EQ(marker_.LabelX(), 776.0f);
  EXPECT_FLOAT_EQ(marker_.LabelY(), 408.0f - 72.2f);
  EXPECT_FLOAT_EQ(marker_.AngleA(), 0.05f);
  EXPECT_FLOAT_EQ(marker_.AngleB(), kTwoPi - 0.05f);
  for (int i = 1; i < 126; ++i) marker_.Update();
  // 126 turns of 0.05 pass 2 pi once: both angles wrap back into 0 to 2 pi.
  EXPECT_NEAR(marker_.AngleA(), 126 * 0.05f - kTwoPi, 1e-4f);
  EXPECT_NEAR(marker_.AngleB(), kTwoPi - (126 * 0.05f - kTwoPi), 1e-4f);
}

TEST_F(LockOnMarkerTest, DepthOutsideTheViewHidesWithoutClearingOrTurning) {
  marker_.Update();
  const float depths[] = {0.0f, -0.5f, 1.0f, 2.0f};
  for (float d : depths) {
    marker_.SetTargetPos(Vec4(0, 0, d, 1));
    marker_.Update();
    EXPECT_FALSE(marker_.Shown()) << d;
    EXPECT_TRUE(marker_.Active());
    EXPECT_FLOAT_EQ(marker_.AngleA(), 0.05f) << "the rings stand still while hidden";
  }
  // Off to the side but in depth range: still shown (only the depth is tested).
  marker_.SetTargetPos(Vec4(3, 0, 0.999f, 1));
  marker_.Update();
  EXPECT_TRUE(marker_.Shown());
  marker_.SetActive(false);
  marker_.Update();
  EXPECT_FALSE(marker_.Shown());
  marker_.SetActive(true);
  marker_.Clear();
  EXPECT_FALSE(marker_.Active());
}

TEST(LockOnGauge, FillsTheFanInStepsOfAnEighth) {
  struct Case {
    float ratio;
    int vertices;
  };
  const Case cases[] = {{0.0f, 0},   {-1.0f, 0}, {0.125f, 3}, {0.5f, 12}, {0.0625f, 3},
                        {0.99f, 24}, {1.0f, 24}, {7.0f, 24},  {0.004f, 0}};
  for (const Case& c : cases) {
    Vertex36 v[kLockOnVertices] = {};
    EXPECT_EQ(LockOnMarker::BuildGauge(c.ratio, 0, 0, v), c.vertices) << c.ratio;
  }
}

TEST(LockOnGauge, CutsTheLastTriangleInProportion) {
  Vertex36 v[kLockOnVertices] = {};
  // 0.0625: n = 12 of 25; the third vertex 12/25 of the way from the top
  // middle (0, -64) to the upper-left corner (-64, -64).
  ASSERT_EQ(LockOnMarker::BuildGauge(0.0625f, 100, 200, v), 3);
  EXPECT_FLOAT_EQ(v[0].x, 100.0f / 960);
  EXPECT_FLOAT_EQ(v[0].y, 200.0f / 544);
  EXPECT_FLOAT_EQ(v[1].x, 100.0f / 960);
  EXPECT_FLOAT_EQ(v[1].y, 136.0f / 544);
  EXPECT_FLOAT_EQ(v[2].x, (100.0f - 64 * 0.48f) / 960);
  EXPECT_FLOAT_EQ(v[2].y, 136.0f / 544);
  // Its texture corner is blended the same way from corner 1 to corner 2.
  EXPECT_FLOAT_EQ(v[2].u, 0.996094f + (0.496094f - 0.996094f) * 0.48f);
  EXPECT_FLOAT_EQ(v[2].v, 0.396875f);
  // Half: the four triangles of the upper-left and lower-left quarters,
  // whole; the fourth ends at the bottom middle.
  ASSERT_EQ(LockOnMarker::BuildGauge(0.5f, 0, 0, v), 12);
  EXPECT_FLOAT_EQ(v[11].x, 0.0f);
  EXPECT_FLOAT_EQ(v[11].y, 64.0f / 544);
  // Odd triangles take corners 0, 2, 3.
  EXPECT_FLOAT_EQ(v[4].u, 0.496094f);
  EXPECT_FLOAT_EQ(v[5].v, 0.796875f);
}

TEST(LockOnName, KeepsWholeCharactersWithinFortySevenBytes) {
  LockOnMarker m;
  // Ten double-byte characters: a middle piece of 18 x 10 units.
  std::string sjis;
  for (int i = 0; i < 10; ++i) sjis += "\x82\xa0";
  m.SetTargetName(sjis.c_str());
  EXPECT_EQ(std::strlen(m.Name()), 20u);
  EXPECT_FLOAT_EQ(m.PlateMiddleWidth(), 180.0f);
  // One byte then 30 double-byte characters: the 24th would end at byte 48.
  std::string longName = "A";
  for (int i = 0; i < 30; ++i) longName += "\x82\xa0";
  m.SetTargetName(longName.c_str());
  EXPECT_EQ(std::strlen(m.Name()), 47u);
  std::string even;
  for (int i = 0; i < 30; ++i) even += "\x82\xa0";
  m.SetTargetName(even.c_str());
  EXPECT_EQ(std::strlen(m.Name()), 46u) << "no half character at the end";
  m.SetTargetName(std::string(80, 'x').c_str());
  EXPECT_EQ(std::strlen(m.Name()), 47u);
  m.SetTargetName(nullptr);
  EXPECT_STREQ(m.Name(), "");
}

}  // namespace
