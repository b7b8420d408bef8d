// Screen fades, fade instances, the hit blur and the wipe: timing in frames
// times the step, and what a device reset does to the captures.
#include <gtest/gtest.h>

#include <cmath>

#include "../system/recording_device.h"
#include "graphics/screen_blur.h"
#include "graphics/screen_fade.h"
#include "graphics/screen_wipe.h"

namespace {

class ScreenFadeTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    InitScreenFade();
  }
  void TearDown() override {
    ReleaseScreenFade();
    RecordingDeviceTest::TearDown();
  }
  static const ScreenFadeState& F() { return GetScreenFadeState(); }
};

TEST_F(ScreenFadeTest, FadesRunForTheirFramesTimesTheStep) {
  struct Case {
    bool out;
    float frames, step;
    int updates_to_end;  // the update after which the mode is idle again
  };
  const Case cases[] = {
      {true, 16, 1, 16},    {true, 8, 2, 4},
      {false, 10, 2.5f, 4}, {true, 10, 4, 3},      // the last step overshoots and is held at the end
      {true, 0, 1, 1},      {false, 0, 0.25f, 1},  // no frames: over at the first update
      {false, 32, 4, 8},
  };
  for (const Case& c : cases) {
    ClearScreenFade();
    c.out ? StartFadeOut(c.frames, 0.5f) : StartFadeIn(c.frames, 0.5f);
    EXPECT_EQ(F().alpha, c.out ? 0.0f : 1.0f);
    EXPECT_TRUE(IsScreenFadeRunning());
    int n = 0;
    while (F().mode != kFadeIdle && n < 100) {
      UpdateScreenFade(c.step);
      ++n;
    }
    EXPECT_EQ(n, c.updates_to_end) << c.frames << " frames, step " << c.step;
    EXPECT_EQ(F().alpha, c.out ? 1.0f : 0.0f);
    EXPECT_EQ(F().maximum, 0.5f);
    EXPECT_TRUE(IsScreenFadeDone());
  }
}

TEST_F(ScreenFadeTest, RestartsAndReversals) {
  StartFadeOut(10, 1);
  UpdateScreenFade(3);
  EXPECT_NEAR(F().alpha, 0.3f, 1e-6);
  // Asking again for the fade that runs changes nothing.
  StartFadeOut(100, 1);
  EXPECT_NEAR(F().alpha, 0.3f, 1e-6);
  EXPECT_EQ(F().duration, 10.0f);
  EXPECT_TRUE(IsScreenFadingOut());
  EXPECT_FALSE(IsScreenFadeCovered());
  // A fade-in during the fade-out starts from covered.
  StartFadeIn(4, 1);
  EXPECT_EQ(F().alpha, 1.0f);
  EXPECT_TRUE(IsScreenFadingIn());
  UpdateScreenFade(1);
  EXPECT_NEAR(F().alpha, 0.75f, 1e-6);
  // Steps of 0 or less and a switched-off fade do not move it.
  UpdateScreenFade(0);
  UpdateScreenFade(-2);
  EXPECT_NEAR(F().alpha, 0.75f, 1e-6);
  ReleaseScreenFade();
  EXPECT_TRUE(IsScreenFadeSuppressed());
  UpdateScreenFade(1);
  EXPECT_NEAR(F().alpha, 0.75f, 1e-6);
  InitScreenFade();
  EXPECT_FALSE(IsScreenFadeSuppressed());
  // Idle: covered and clear at once, whatever alpha holds.
  ClearScreenFade();
  EXPECT_TRUE(IsScreenFadeCovered());
  EXPECT_TRUE(IsScreenFadeClear());
  StartFadeInDefault();
  EXPECT_EQ(F().duration, 15.0f);
  StartFadeOutDefault();
  EXPECT_EQ(F().duration, 15.0f);
  EXPECT_EQ(F().r, 0.0f);
}

TEST_F(ScreenFadeTest, CrossFadeIsNotWaitedOnAndCapturesAgainAfterAReset) {
  StartFadeOut(10, 1);
  UpdateScreenFade(5);
  StartCrossFade(20, 0.8f);
  EXPECT_FALSE(IsScreenFadeRunning()) << "scenes do not wait for a cross-fade";
  EXPECT_TRUE(IsScreenFadingIn());
  EXPECT_EQ(F().alpha, 1.0f);
  EXPECT_EQ(F().r, 1.0f);
  EXPECT_EQ(F().cross_fade, 1);
  EXPECT_EQ(F().captured, 0);
  // The first draw captures the frame and draws nothing; the overlay fade
  // stays out of the way of a cross-fade.
  Calls();
  DrawCrossFade();
  EXPECT_EQ(F().captured, 1);
  const auto capture = Calls();
  EXPECT_TRUE(std::any_of(capture.begin(), capture.end(), [](const std::string& l) {
    return l.rfind("SetRenderTarget 0", 0) == 0;
  })) << "the capture draws into the fade's target";
  DrawScreenFade();
  // A cross-fade started again captures again.
  StartCrossFade(20, 0.8f);
  EXPECT_EQ(F().captured, 0);
  DrawCrossFade();
  // The device reset loses the picture: the captured flag goes with it.
  ASSERT_NE(GetDeviceLayerHooks().afterReset, nullptr);
  GetDeviceLayerHooks().afterReset();
  EXPECT_EQ(F().captured, 0);
  // Once the cross-fade is clear nothing is captured or drawn.
  while (!IsScreenFadeClear()) UpdateScreenFade(1);
  DrawCrossFade();
  EXPECT_EQ(F().captured, 0);
}

TEST(FadeInst, FadesAndTheirZeroFrameEnds) {
  CFadeInst fade;
  EXPECT_EQ(fade.mode(), 0) << "constructed zeroed";
  EXPECT_FALSE(fade.enabled());
  fade.Reset();
  EXPECT_TRUE(fade.IsIdle());
  EXPECT_EQ(fade.maximum(), 1.0f);
  struct Case {
    int (CFadeInst::*start)(float, float);
    float shade;
    bool out;
  };
  const Case cases[] = {{&CFadeInst::FadeOut, 0, true},
                        {&CFadeInst::FadeOutWhite, 1, true},
                        {&CFadeInst::FadeIn, 0, false},
                        {&CFadeInst::FadeInWhite, 1, false}};
  for (const Case& c : cases) {
    fade.Reset();
    // Zero frames: at the end at once, idle.
    EXPECT_EQ((fade.*c.start)(0, 0.5f), 1);
    EXPECT_TRUE(fade.IsIdle());
    EXPECT_EQ(fade.alpha(), c.out ? 1.0f : 0.0f);
    EXPECT_EQ(fade.red(), c.shade);
    // With frames it runs by step / frames.
    fade.Reset();
    (fade.*c.start)(8, 0.5f);
    EXPECT_EQ(c.out ? fade.IsFadingOut() : fade.IsFadingIn(), true);
    fade.Update(2);
    EXPECT_NEAR(fade.alpha(), c.out ? 0.25f : 0.75f, 1e-6);
    // Asked again in the same direction: nothing changes.
    (fade.*c.start)(100, 1.0f);
    EXPECT_EQ(fade.duration(), 8.0f);
    for (int i = 0; i < 4; ++i) fade.Update(2);
    EXPECT_TRUE(fade.IsIdle());
    EXPECT_EQ(fade.alpha(), c.out ? 1.0f : 0.0f);
  }
  fade.FadeOut(10, 1);
  fade.Disable();
  fade.Update(5);
  EXPECT_EQ(fade.alpha(), 0.0f) << "a disabled fade does not move";
}

TEST(ScreenEffectRecord, SetCopiesFourVectorsAndNoneClears) {
  ScreenEffectSource source{7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  SetScreenEffectRecord(&source);
  const ScreenEffectRecord& r = GetScreenEffectRecord();
  EXPECT_EQ(r.word, 7);
  EXPECT_EQ(r.vectors[2][0], 7.0f);
  EXPECT_EQ(r.vectors[3][2], 12.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.vectors[i][3], 1.0f);
  SetScreenEffectRecord(nullptr);
  const ScreenEffectRecord zero{};
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof zero), 0);
}

class BlurTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    blur_.Init();
  }
  void TearDown() override {
    blur_.Release();
    RecordingDeviceTest::TearDown();
  }
  CBlur blur_;
};

TEST_F(BlurTest, StrengthFallsPerCallWhileTheSpreadFollowsElapsedTime) {
  ASSERT_EQ(blur_.Start(8, 0.4f, 1.0f, 1.0f, 4, 0), 1);
  EXPECT_EQ(blur_.Start(5, 0, 1, 1, 1, 0), 0) << "refused while running";
  EXPECT_EQ(blur_.decay(), 0.125f);
  EXPECT_EQ(blur_.EffectiveSpread(), 0.0f) << "no spread at the start";
  // Steps of 2: half way through the time after two calls, largest spread.
  blur_.Update(2);
  blur_.Update(2);
  EXPECT_EQ(blur_.elapsed(), 4.0f);
  EXPECT_NEAR(blur_.EffectiveSpread(), 0.4f, 1e-6);
  EXPECT_EQ(blur_.strength(), 0.75f);
  // The strength runs out after the given number of calls, not frames: at
  // 0 after eight, below it (stopped) at the ninth.
  int calls = 2;
  while (blur_.running() && calls < 100) {
    blur_.Update(2);
    ++calls;
  }
  EXPECT_EQ(calls, 9);
}

TEST_F(BlurTest, PassesDurationsAndColour) {
  struct Case {
    float duration;
    int passes;
    int want_passes;
    float want_duration;
  };
  const Case cases[] = {{10, 0, 1, 10}, {10, -3, 1, 10}, {10, 3, 3, 10}, {-4, 2, 2, 1}, {0, 2, 2, 0}};
  for (const Case& c : cases) {
    blur_.Stop();
    ASSERT_EQ(blur_.Start(c.duration, 0.5f, 1.0f, 1.0f, c.passes, 0), 1);
    EXPECT_EQ(blur_.passes(), c.want_passes);
    EXPECT_EQ(blur_.duration(), c.want_duration);
    EXPECT_TRUE(std::isfinite(blur_.decay())) << c.duration;
    EXPECT_TRUE(std::isfinite(blur_.EffectiveSpread())) << c.duration;
  }
  // A blur of no duration fades within two updates instead of dividing by zero.
  blur_.Update(1);
  blur_.Update(1);
  EXPECT_FALSE(blur_.running());
  ColorRGBA red(1, 0, 0, 1);
  blur_.SetColor(&red);
  blur_.SetColor(nullptr);
}

TEST_F(BlurTest, DrawCapturesOnceOrEveryFrameAndAgainAfterAReset) {
  blur_.Draw();
  EXPECT_FALSE(blur_.captured()) << "nothing while not running";
  blur_.Start(10, 0.5f, 1, 1, 2, 0);
  blur_.Draw();
  EXPECT_TRUE(blur_.captured());
  Calls();
  blur_.Draw();
  auto count_targets = [](const std::vector<std::string>& calls) {
    return std::count_if(calls.begin(), calls.end(),
                         [](const std::string& l) { return l.rfind("SetRenderTarget 0", 0) == 0; });
  };
  EXPECT_EQ(count_targets(Calls()), 0) << "captured once";
  blur_.ForgetCapture();
  blur_.Draw();
  EXPECT_GT(count_targets(Calls()), 0) << "a lost capture is taken again";
  blur_.Stop();
  blur_.Start(10, 0.5f, 1, 1, 2, 1);
  blur_.Draw();
  Calls();
  blur_.Draw();
  EXPECT_GT(count_targets(Calls()), 0) << "capture every frame";
}

TEST(ScreenWipe, KindsAndStates) {
  struct Case {
    int kind, state;
    float first, second, speed;
    int updates;  // until it ends
    int end_state;
    float end_first, end_second;
  };
  const Case cases[] = {
      {0, kWipeClosing, -2, 0, 0.5f, 4, kWipeClosed, 0, 0},
      {1, kWipeClosing, 2, 0, 0.5f, 4, kWipeClosed, 0, 0},
      {2, kWipeClosing, 0, 2, 0.3f, 7, kWipeClosed, 0, 0},
      {3, kWipeClosing, 0, -2, 1.0f, 2, kWipeClosed, 0, 0},
      {4, kWipeClosing, -2, 2, 0.5f, 4, kWipeClosed, 0, 0},
      {5, kWipeClosing, -1, -2, 0.5f, 4, kWipeClosed, 0, 0},  // ends when both have crossed
      {6, kWipeClosing, 2, 2, 1.5f, 2, kWipeClosed, 0, 0},
      {7, kWipeClosing, 2, -2, 0.5f, 4, kWipeClosed, 0, 0},
      {0, kWipeOpening, 0, 0, 0.3f, 7, kWipeNone, 2, 0},
      {1, kWipeOpening, 0, 0, 0.5f, 4, kWipeNone, -2, 0},
      {4, kWipeOpening, 0, 0, 0.7f, 3, kWipeNone, 2, -2},
      {6, kWipeOpening, 0, 0, 1.0f, 2, kWipeNone, -2, -2},
      {7, kWipeOpening, 0.5f, 0, 1.0f, 3, kWipeNone, -2, 2},  // ends when the slower has crossed
  };
  for (const Case& c : cases) {
    CWipe wipe;
    wipe.Set(c.kind, c.state, c.first, c.second, c.speed);
    int n = 0;
    while (wipe.kind() != kWipeNone && n < 100) {
      wipe.Update(1);
      ++n;
    }
    EXPECT_EQ(n, c.updates) << "kind " << c.kind << " state " << c.state;
    EXPECT_EQ(wipe.state(), c.end_state);
    EXPECT_EQ(wipe.first(), c.end_first) << "kind " << c.kind;
    EXPECT_EQ(wipe.second(), c.end_second) << "kind " << c.kind;
  }
  // Closed, or without a kind, nothing moves.
  CWipe closed;
  closed.Set(0, kWipeClosed, 0, 0, 1);
  closed.Update(1);
  EXPECT_EQ(closed.first(), 0.0f);
  closed.Set(9, kWipeClosing, -2, 0, 1);
  closed.Update(1);
  EXPECT_EQ(closed.first(), -2.0f);
  ResetScreenWipe();
  EXPECT_EQ(GetScreenWipe().kind(), kWipeNone);
  EXPECT_EQ(GetScreenWipe().state(), kWipeNone);
  EXPECT_EQ(GetScreenWipe().colour(), 0xFFFFFFFFu);
}

}  // namespace
