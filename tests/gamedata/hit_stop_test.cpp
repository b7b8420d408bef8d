/*
 * Checks the global hit-stop, which slows objects for a number of frames except those that caused
 * it. Starting a stop sets the scale and duration and adds its causer to an exclusion list;
 * updates count the duration down, and the end clears the list. Each test resets this shared state
 * before and after.
 */
#include "chara/hit_stop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/timer.h"

namespace {

class HitStopTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHitStop(); }
  void TearDown() override { ResetHitStop(); }
  int objects_[10] = {};
};

}  // namespace

TEST_F(HitStopTest, SlowsEveryObjectButItsCausersUntilTheFramesRunOut) {
  EXPECT_FLOAT_EQ(GetObjectTimeScale(&objects_[0]), 1.0f) << "no hit-stop";
  StartHitStop(&objects_[0], 0.25f, 2.0f);
  StartHitStop(&objects_[1], 0.1f, 3.0f);  // replaces the first, keeps its causer
  EXPECT_TRUE(IsHitStopActive());
  const struct {
    const void* object;
    float scale;
  } cases[] = {{&objects_[0], 1.0f}, {&objects_[1], 1.0f}, {&objects_[2], 0.1f}, {nullptr, 0.1f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(GetObjectTimeScale(c.object), c.scale);
    EXPECT_FLOAT_EQ(GetPlainObjectTimeScale(c.object), c.scale);
  }
  const float step = GetFrameStep();
  ASSERT_GT(step, 0.0f);
  int updates = 0;
  while (IsHitStopActive() && updates < 1000) {
    UpdateHitStop();
    ++updates;
  }
  // The second start sets the length anew, so 3 frames are counted and not 2 + 3; a partial last
  // step still takes a whole update.
  EXPECT_EQ(updates, static_cast<int>(std::ceil(3.0f / step)));
  EXPECT_FALSE(IsHitStopExcluded(&objects_[0])) << "the causers are forgotten at the end";
  EXPECT_FLOAT_EQ(GetObjectTimeScale(&objects_[2]), GetGameTimeScale());
}

TEST_F(HitStopTest, ExclusionsHoldEightObjectsOnceEach) {
  StartHitStop(&objects_[0], 0.5f, 0.0f);
  StartHitStop(&objects_[0], 0.5f, 0.0f);
  // Object 0 was added twice but takes one entry, so objects 1 to 7 bring the list to exactly
  // eight.
  for (int i = 1; i < 8; ++i) AddHitStopExclusion(&objects_[i]);
  StartHitStop(&objects_[8], 0.5f, 0.0f);  // no room: slowed like any other
  EXPECT_TRUE(IsHitStopActive());
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(IsHitStopExcluded(&objects_[i])) << i;
  EXPECT_FALSE(IsHitStopExcluded(&objects_[8]));
  EXPECT_FLOAT_EQ(GetObjectTimeScale(&objects_[8]), 0.5f);
  // Zero frames: the countdown never runs, only an explicit end stops it.
  for (int i = 0; i < 5; ++i) UpdateHitStop();
  EXPECT_TRUE(IsHitStopActive());
  EndHitStop();
  EXPECT_FALSE(IsHitStopActive());
  EXPECT_FALSE(IsHitStopExcluded(&objects_[0]));
}
