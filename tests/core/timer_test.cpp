/*
 * Drives the timing helpers of core/timer.h through settable inputs and compares what they report.
 * The CalendarTimers tests read a fake clock held in g_now, so time moves only where a test
 * changes it. The scale and frame-rate tests write shared settings instead, and finish on scale 1
 * and mode 0 so that later tests start from those values.
 */
#include "core/timer.h"

#include <gtest/gtest.h>

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

class CalendarTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    SetCalendarClock(FakeClock);
  }
  void TearDown() override { SetCalendarClock(nullptr); }
};

TEST_F(CalendarTimers, StopwatchExpiresPastItsLimitAndStaysExpired) {
  Stopwatch w;
  w.Init();
  w.SetLimit(10);
  g_now += 100;
  EXPECT_FALSE(w.Update());  // never started: never expires
  w.Start();
  g_now += 10;
  EXPECT_FALSE(w.Update());  // exactly the limit
  g_now += 1;
  EXPECT_TRUE(w.Update());
  // The clock falls to 1061, before the start at 1100, so expiry has to be remembered and not
  // worked out anew.
  g_now -= 50;
  EXPECT_TRUE(w.Update());  // expired until the next start
  w.Start();
  EXPECT_FALSE(w.Update());
  EXPECT_EQ(w.GetElapsed(), 0);
}

TEST_F(CalendarTimers, ElapsedClockCountsOnlyRunningSeconds) {
  ElapsedClock c;
  c.Restart();
  g_now += 3;
  c.Update();
  EXPECT_EQ(c.GetSeconds(), 3u);
  c.Pause();
  g_now += 2;
  c.Update();
  // Resume takes 1005 as its new base, so the gap since 1003 is dropped.
  c.Resume();
  c.Update();
  EXPECT_EQ(c.GetSeconds(), 3u);  // the paused seconds are not counted
  g_now += 1;
  c.Resume();  // already running: changes nothing
  c.Update();
  EXPECT_EQ(c.GetMilliseconds(), 4000u);
  EXPECT_TRUE(c.HasReached(4000));
  EXPECT_FALSE(c.HasReached(4001));
  g_now -= 100;  // the system clock was set back
  c.Update();
  EXPECT_EQ(c.GetSeconds(), 4u);
  g_now += 2;  // and counting goes on from the new time
  c.Update();
  EXPECT_EQ(c.GetSeconds(), 6u);

  c.Reset();
  EXPECT_FALSE(c.IsRunning());
  g_now += 5;
  c.Update();
  EXPECT_EQ(c.GetSeconds(), 0u);
}

TEST(TimeScale, ScaledStepFollowsTheScale) {
  SetTimeScale(0.25f);
  EXPECT_FLOAT_EQ(GetScaledFrameStep(), 0.25f);
  SetTimeScale(1.0f);
  SetTimeScale2(3.0f);
  EXPECT_FLOAT_EQ(GetTimeScale2(), 3.0f);
  // The second scale, still 3 here, does not enter this step.
  EXPECT_FLOAT_EQ(GetScaledFrameStep(), 1.0f);
  SetTimeScale2(1.0f);
}

TEST(FrameRate, StepIn60thsFollowsTheTargetRate) {
  SetFrameRateMode(0);
  EXPECT_FLOAT_EQ(GetTargetFpsF(), 60.0f);
  EXPECT_FLOAT_EQ(GetFrameStep60(), GetFrameStep());
  SetFrameRateMode(1);
  EXPECT_FLOAT_EQ(GetTargetFpsF(), 30.0f);
  // At 30 frames a second each frame lasts two 60ths, hence the factor 2.
  EXPECT_FLOAT_EQ(GetFrameStep60(), GetFrameStep() * 2.0f);
  SetFrameRateMode(0);
}

TEST(LocalDate, FieldsAreInRange) {
  LocalDateTime t{};
  EXPECT_EQ(GetLocalDateTime(&t), 1);
  EXPECT_GE(t.year, 2000);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_TRUE(t.day >= 1 && t.day <= 31);
  EXPECT_LE(t.hour, 23);
  EXPECT_EQ(t.reserved, 0u);
}

}  // namespace
