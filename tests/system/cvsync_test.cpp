#include "system/cvsync.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/demo_shader_bank.h"
#include "graphics/draw2d.h"
#include "system/recording_device.h"

using Lines = std::vector<std::string>;

TEST(FitRule, BarsOnlyOutsideTheToleranceAround16By9) {
  struct Case {
    float w, h;
    ScreenFitRect want;
  };
  const Case cases[] = {
      {1920, 1080, {0, 1, 0, 1}},
      {1366, 768, {0, 1, 0, 1}},
      {1800, 1000, {0, 1, 0, 1}},  // aspect 1.8: stretched, no bars
      {1024, 768, {0, 1, 0.125f, 0.875f}},
      {2560, 1080, {0.125f, 0.875f, 0, 1}},
      {1920, 1200, {0, 1, 0.05f, 0.95f}},
      {1727, 1000, {0, 1, 0.0142812f, 0.9857188f}},  // just narrower than the tolerance
      {1829, 1000, {0.0140028f, 0.9859972f, 0, 1}},  // just wider
  };
  for (const Case& c : cases) {
    ScreenFitRect r;
    EXPECT_EQ(ComputeLetterboxRect(&r, c.w, c.h), 1);
    EXPECT_NEAR(r.left, c.want.left, 1e-5) << c.w << "x" << c.h;
    EXPECT_NEAR(r.right, c.want.right, 1e-5) << c.w << "x" << c.h;
    EXPECT_NEAR(r.top, c.want.top, 1e-5) << c.w << "x" << c.h;
    EXPECT_NEAR(r.bottom, c.want.bottom, 1e-5) << c.w << "x" << c.h;
  }
  // Every configurable window size is 16:9 within the tolerance: no bars.
  const int sizes[10][2] = {{640, 360},  {720, 405},  {800, 450},  {1024, 576}, {1152, 648},
                            {1280, 720}, {1360, 765}, {1366, 768}, {1600, 900}, {1920, 1080}};
  for (const auto& s : sizes) {
    ScreenFitRect r;
    ComputeLetterboxRect(&r, static_cast<float>(s[0]), static_cast<float>(s[1]));
    EXPECT_EQ(r.left, 0.0f);
    EXPECT_EQ(r.right, 1.0f);
    EXPECT_EQ(r.top, 0.0f);
    EXPECT_EQ(r.bottom, 1.0f);
  }
  ScreenFitRect r;
  ComputeLetterboxRect(&r, 0, 0);
  EXPECT_EQ(r.bottom, 1.0f) << "an empty area keeps the whole target";
}

namespace {
// The injected clock: each read returns the time and moves it on by one microsecond,
// so that a busy-wait makes progress.
std::uint64_t g_now = 1000000;
int g_reads = 0;
std::uint64_t TestClock() {
  ++g_reads;
  return g_now++;
}
}  // namespace

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPacingClockForTest(TestClock);
    SelectFrameRate(0);
    ResetFrameWords();
    EXPECT_EQ(FramePace(), 0);  // the first call only resyncs
    EXPECT_EQ(GetFrameStepVec(), 1.0f);
  }
  void TearDown() override {
    SetPacingClockForTest(nullptr);
    SetFixedFrameStep(false);
  }
  // A frame whose work took `work` microseconds; returns how long the frame lasted.
  std::uint64_t Frame(std::uint64_t work) {
    const std::uint64_t start = g_now;
    g_now += work;
    FramePace();
    return g_now - start;
  }
};

TEST_F(Pacing, FrameStepIsTheFrameTimeOverThePeriodClamped) {
  struct Case {
    std::uint64_t work;
    float step;
    std::int32_t carry;
  };
  const Case cases[] = {
      {40000, 2.4f, 23334}, {100000, 3.0f, 49998},  // the step clamps at 3, the carry at three periods
  };
  for (const Case& c : cases) {
    ResetFrameWords();
    FramePace();
    Frame(c.work);
    EXPECT_NEAR(GetFrameStepVec(), c.step, 0.001f) << c.work;
    EXPECT_NEAR(GetPacingCarry(), c.carry, 2) << c.work;
  }
}

TEST_F(Pacing, ShortFrameWaitsForThePeriod) {
  const std::uint64_t lasted = Frame(5000);
  EXPECT_GE(lasted, 16667u);
  EXPECT_LE(lasted, 16670u);
  EXPECT_NEAR(GetFrameStepVec(), 1.0f, 0.001f);
}

TEST_F(Pacing, CarryShortensTheNextWaitAndIsDroppedAboveOnePeriod) {
  Frame(40000);
  EXPECT_NEAR(GetPacingCarry(), 23334, 2);
  // A carry of more than one period ends the next wait at once; the step clamps to 1.
  EXPECT_EQ(Frame(10000), 10001u);
  EXPECT_EQ(GetFrameStepVec(), 1.0f);
  EXPECT_EQ(GetPacingCarry(), 0);
  // An overrun of 3,334 shortens the next wait to about 13,333.
  Frame(20000);
  EXPECT_NEAR(GetPacingCarry(), 3334, 2);
  const std::uint64_t lasted = Frame(0);
  EXPECT_GE(lasted, 13332u);
  EXPECT_LE(lasted, 13336u);
}

TEST_F(Pacing, LowerFrameRatesUseLongerPeriods) {
  SelectFrameRate(1);
  EXPECT_EQ(GetTargetFps(), 30);
  const std::uint64_t lasted = Frame(0);
  EXPECT_GE(lasted, 33333u);
  EXPECT_LE(lasted, 33336u);
  SelectFrameRate(7);
  EXPECT_EQ(GetTargetFps(), 30) << "modes outside the table are ignored";
  SelectFrameRate(0);
}

TEST_F(Pacing, FixedFrameStepNeverWaits) {
  SetFixedFrameStep(true);
  g_reads = 0;
  for (int i = 0; i < 3; ++i) Frame(i == 1 ? 90000 : 10);
  EXPECT_EQ(GetFrameStepVec(), 1.0f);
  EXPECT_LE(g_reads, 3);
}

// The same arithmetic at every frame rate: an on-time frame waits one period, an
// overrun carries into the next wait, the step clamps to 1..3 and the carry to
// three periods, and a carry above one period ends the next wait at once.
TEST_F(Pacing, SequencesAtEveryFrameRate) {
  const int rates[4] = {60, 30, 20, 15};
  for (int mode = 0; mode < 4; ++mode) {
    SelectFrameRate(mode);
    ASSERT_EQ(GetTargetFps(), rates[mode]);
    ResetFrameWords();
    FramePace();
    const float period = 1000000.0f / static_cast<float>(rates[mode]);
    const auto p = static_cast<std::uint64_t>(period);
    const auto carry = static_cast<std::int64_t>(period);
    struct Step {
      std::uint64_t work;  // microseconds of work before the pacing
      std::uint64_t lasted;
      float step;
      std::int64_t carry;
    };
    const Step steps[] = {
        {0, p + 1, 1.0f, 0},                          // waits the whole period
        {p + p / 2, p + p / 2 + 1, 1.5f, carry / 2},  // overruns by half a period
        {0, p / 2, 1.0f, 0},                          // the carry shortens the wait
        {5 * p, 5 * p + 1, 3.0f, 3 * carry},          // clamped
        {0, 1, 1.0f, 0},                              // a carry above a period is dropped
        {p / 4, p + 1, 1.0f, 0},                      // back in step
    };
    int i = 0;
    for (const Step& st : steps) {
      const std::uint64_t lasted = Frame(st.work);
      EXPECT_NEAR(static_cast<double>(lasted), static_cast<double>(st.lasted), 3.0) << rates[mode] << " fps, " << i;
      EXPECT_NEAR(GetFrameStepVec(), st.step, 0.001f) << rates[mode] << " fps, " << i;
      EXPECT_NEAR(GetPacingCarry(), st.carry, 3) << rates[mode] << " fps, " << i;
      ++i;
    }
  }
  SelectFrameRate(0);
}

TEST_F(Pacing, ResyncCountsNoTimeAndNoCarry) {
  Frame(40000);
  ASSERT_GT(GetPacingCarry(), 0);
  ResetFrameWords();
  EXPECT_EQ(GetPacingCarry(), 0);
  // A long load between the reset and the next frame is not a frame time.
  g_reads = 0;
  EXPECT_EQ(Frame(2000000), 2000001u);
  EXPECT_EQ(g_reads, 1) << "the resync frame does not wait";
  EXPECT_EQ(GetFrameStepVec(), 1.0f);
  EXPECT_EQ(GetPacingCarry(), 0);
  const std::uint64_t lasted = Frame(0);
  EXPECT_GE(lasted, 16667u);
  EXPECT_LE(lasted, 16670u);
}

// On the real clock most of the wait is a sleep; a sleep that wakes late only
// makes the frame longer, never shorter than its deadline.
TEST(PacingRealClock, FrameNeverEndsBeforeItsDeadline) {
  SetPacingClockForTest(nullptr);
  for (int mode : {0, 2}) {
    SelectFrameRate(mode);
    const float period = 1000000.0f / static_cast<float>(GetTargetFps());
    ResetFrameWords();
    FramePace();
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t last = GetPacingLastTime();
      const std::int32_t carry = GetPacingCarry();
      if (i % 3 == 1) SleepUntilMicroTime(MicroTime() + 3000);  // some work
      FramePace();
      const std::uint64_t lasted = GetPacingLastTime() - last;
      EXPECT_GE(static_cast<float>(lasted) + static_cast<float>(carry), period) << "frame " << i;
    }
  }
  SelectFrameRate(0);
}

class Presentation : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
    Calls();
    SetPacingClockForTest(TestClock);
    SetFixedFrameStep(true);
  }
  void TearDown() override {
    SetPacingClockForTest(nullptr);
    SetFixedFrameStep(false);
    SetScreenFitForTest(false, false, 0, 0);
    ReleaseDemoShaderBank();
    RecordingDeviceTest::TearDown();
  }
  // The four vertices PresentOffscreen wrote into the ring, in clip space.
  std::vector<Vertex36> PresentedQuad() {
    gfx::VertexBuffer* vb = nullptr;
    VertexRingLock probe;
    LockVertexRing(0, probe);  // only reads the current buffer
    vb = probe.buffer;
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 4 * sizeof(Vertex36), &p, gfx::kLockReadOnly), gfx::kOk);
    std::vector<Vertex36> v(static_cast<Vertex36*>(p), static_cast<Vertex36*>(p) + 4);
    vb->Unlock();
    return v;
  }
};

TEST_F(Presentation, FrameDrawsTheGameTargetOntoTheBackBuffer) {
  FrameBegin();
  Lines calls = Calls();
  const std::string target = Id(GetGameTargetTexture()->texture);
  EXPECT_EQ(calls.front(), "BeginScene");
  EXPECT_TRUE(Has(calls, "SetRenderTarget 0 " + target + " 0"));
  EXPECT_TRUE(Has(calls, "SetDepthStencil " + Id(GetGameDepthTexture()->texture)));
  PresentOffscreen();
  FrameEndScene();
  calls = Calls();
  EXPECT_EQ(calls[0], "SetRenderTarget 0 backbuffer 0");
  EXPECT_TRUE(Has(calls, "Clear 1 00000000 1 0"));
  EXPECT_TRUE(Has(calls, "SetTexture 0 " + target));
  EXPECT_TRUE(Has(calls, "DrawIndexed 5 0 0 4 0 2"));
  EXPECT_EQ(calls.back(), "EndScene");
  const auto quad = PresentedQuad();
  EXPECT_EQ(quad[0].x, -1.0f);
  EXPECT_EQ(quad[0].y, 1.0f);
  EXPECT_EQ(quad[3].x, 1.0f);
  EXPECT_EQ(quad[3].y, -1.0f);
  EXPECT_EQ(FramePresent(), 0);
  calls = Calls();
  EXPECT_EQ(calls[0], "Present");
  EXPECT_EQ(GetVertexRingIndex(), 1);
  EXPECT_EQ(GetVertexRingOffset(), 0u);
}

TEST_F(Presentation, FitFlagPutsBarsAroundTheTarget) {
  SetScreenFitForTest(true, true, 1024, 768);
  FrameBegin();
  PresentOffscreen();
  FrameEndScene();
  const auto quad = PresentedQuad();
  EXPECT_NEAR(quad[0].y, 0.75f, 1e-6) << "top bar: the picture starts at 0.125";
  EXPECT_NEAR(quad[3].y, -0.75f, 1e-6);
  EXPECT_EQ(quad[0].x, -1.0f);
  EXPECT_EQ(quad[0].u, 0.0f);
  EXPECT_EQ(quad[3].v, 1.0f);
}

TEST_F(Presentation, DisabledPresentStillAdvancesAndALostDeviceStopsTheFrame) {
  SetPresentEnabled(0);
  FrameBegin();
  PresentOffscreen();
  FrameEndScene();
  Calls();
  EXPECT_EQ(FramePresent(), 0);
  EXPECT_FALSE(Has(Calls(), "Present"));
  EXPECT_EQ(GetVertexRingIndex(), 1);
  SetPresentEnabled(1);

  GetRenderDevice()->SimulateDeviceLoss(false);
  EXPECT_EQ(FramePresent(), -1);
  EXPECT_EQ(GetVertexRingIndex(), 1) << "a lost frame skips the ring advance";
}

TEST_F(Presentation, RestoreFrameTargetOncePerFrame) {
  EXPECT_EQ(RestoreFrameTarget(false), 0);
  const Lines calls = Calls();
  EXPECT_TRUE(Has(calls, "SetDepthStencil none"));
  EXPECT_EQ(RestoreFrameTarget(true), -1);
  EXPECT_FALSE(GetTargetRestoredDepth());
  ClearTargetRestored();
  EXPECT_EQ(RestoreFrameTarget(true), 0);
  EXPECT_TRUE(Has(Calls(), "SetDepthStencil " + Id(GetGameDepthTexture()->texture)));
  ClearTargetRestored();
}
