// The procedural face animation and its controls, on the demo rig with a
// scripted random source: easing and blink curves, blinks, sway and gaze
// jitter, the oscillator and the automatic expressions, transitions, presets,
// properties and the update's refusal of old times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "core/random.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_draw.h"
#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::WriteFaceModel;

// Values handed out in order; afterwards a fixed value.
std::deque<int> g_script;
int g_after = 0;
int ScriptedRand() {
  if (g_script.empty()) return g_after;
  const int v = g_script.front();
  g_script.pop_front();
  return v;
}

std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

class FaceAnimTest : public FaceRigFixture {
 protected:
  void SetUp() override {
    FaceRigFixture::SetUp();
    g_script.clear();
    g_after = 0;
    FaceRigSetRandomSource(ScriptedRand);
  }
  void TearDown() override {
    FreeFaceRigModel(model_);
    FaceRigSetRandomSource(nullptr);
    FaceRigFixture::TearDown();
  }
  void Build(FaceModelSource source) {
    model_ = Load(WriteFaceModel(source));
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(FaceRigSetup(model_), 1);
    FaceRigGetError();
  }
  // The default state (not the model's settings) with sway, blink and jitter
  // off, so that only the consumers a test turns on draw random numbers.
  void Quiet() {
    ASSERT_EQ(FaceRigInitAnimState(model_), 1);
    for (int p : {0, 1, 2, 9, 12}) FaceRigSetAnimSwitch(model_, p, 0);
  }
  FaceAnimState& State() { return *model_->animState; }
  const float* Final() const { return model_->expressionArrays[0]; }
  FaceRigModel* model_ = nullptr;
};

TEST(FaceAnimCurves, EasesAndBlinkCurvesFollowTheirPieces) {
  const FaceRigConfig config{10, 10, 0};
  ASSERT_EQ(FaceRigInit(nullptr, &config), 1);
  struct Ease {
    float x, once, twice;
  };
  for (const Ease& e : std::vector<Ease>{{-1.0f, 0.0f, 0.0f},
                                         {0.0f, 0.0f, 0.0f},
                                         {0.25f, 0.1464466f, 0.0519905f},
                                         {0.5f, 0.5f, 0.5f},
                                         {1.0f, 1.0f, 1.0f},
                                         {2.0f, 1.0f, 1.0f}}) {
    EXPECT_NEAR(SineEase(e.x), e.once, 1e-6f) << e.x;
    EXPECT_NEAR(SineEase2(e.x), e.twice, 1e-6f) << e.x;
  }
  struct Point {
    int kind, ms;
    float value;
  };
  const float e1 = std::exp(-1.0f);
  for (const Point& p :
       std::vector<Point>{{0, 0, 0.0f},   {0, 40, 0.5f},  {0, 85, 1.0f},
                          {0, 90, 1.0f},  {0, 210, e1},   {0, 489, std::exp(-std::pow(399.0f / 120.0f, 2.0f))},
                          {0, 490, 0.0f}, {1, 50, 0.2f},  {1, 100, 0.4f},
                          {1, 399, 0.4f}, {1, 450, 0.2f}, {1, 500, 0.0f},
                          {2, 40, 0.35f}, {2, 80, 0.7f},  {2, 120, 0.35f},
                          {2, 200, 0.4f}, {2, 245, 0.8f}, {2, 370, 0.8f * e1},
                          {2, 650, 0.0f}, {2, 1023, 0.0f}})
    EXPECT_NEAR(FaceBlinkCurve(p.kind)[p.ms], p.value, 1e-5f) << p.kind << " at " << p.ms;
  FaceRigShutdown();
  EXPECT_EQ(FaceBlinkCurve(0), nullptr);
}

TEST(FaceAnimCurves, BlinkSamplesTakeFourInstantsSinceTheLastUpdate) {
  const FaceRigConfig config{10, 10, 0};
  ASSERT_EQ(FaceRigInit(nullptr, &config), 1);
  const float* normal = FaceBlinkCurve(0);
  const float* half = FaceBlinkCurve(1);
  struct Case {
    int kind;
    float depth;
    std::uint32_t last, now;  // the blink started at 1000
    float lookDown;
    float closure[4];
  };
  for (const Case& c : std::vector<Case>{
           // 0 to 85 ms: the curve at 21, 42, 63 and 85 ms.
           {0, 1.0f, 1000, 1085, 0.0f, {normal[21], normal[42], normal[63], 1.0f}},
           // The depth scales only the normal blink.
           {0, 0.5f, 1000, 1085, 0.0f, {0.5f * normal[21], 0.5f * normal[42], 0.5f * normal[63], 0.5f}},
           // A previous update before the blink's start counts as its start.
           {0, 1.0f, 990, 1040, 0.0f, {normal[10], normal[20], normal[30], normal[40]}},
           // The half blink holds 0.4 from 200 to 1000 ms and then opens.
           {1, 0.1f, 1500, 1900, 0.0f, {0.4f, 0.4f, 0.4f, 0.4f}},
           {1, 1.0f, 2100, 2300, 0.0f, {half[350], half[400], half[450], half[500]}},
           // Looking down keeps every closure at least at its value.
           {2, 1.0f, 1000, 1040, 0.3f, {0.3f, 0.3f, 0.3f, 0.35f}},
       }) {
    FaceBlinkSample s{};
    s.kind = c.kind;
    s.depth = c.depth;
    SampleBlink(c.now, 1000, c.last, &s, c.lookDown);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(s.closure[i], c.closure[i], 1e-6f) << c.kind << " " << c.now << " closure " << i;
    EXPECT_FLOAT_EQ(s.weight[3], 0.343f);
  }
  FaceRigShutdown();
}

TEST_F(FaceAnimTest, BlinksPickDepthIntervalKindAndEyeJump) {
  Build(DemoSource());
  struct Case {
    int q;
    int kind;
  };
  // Weights 5, 1, 1: q % 7 below 5 is a normal blink, 5 a half, 6 a double.
  for (const Case& c : std::vector<Case>{{4, 0}, {5, 1}, {6, 2}, {7, 0}, {12, 1}}) {
    Quiet();
    FaceRigSetAnimSwitch(model_, 9, 1);
    FaceRigSetAnimParam(model_, 10, 2.0f);
    // Depth, interval, kind; then the forced blink's first update draws one.
    g_script = {16383, 49, c.q, 0};
    ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
    EXPECT_TRUE(g_script.empty());
    EXPECT_NEAR(State().blink.sample.depth, 16383.0f / 32767.0f * 0.8f + 0.5f, 1e-6f);
    EXPECT_EQ(State().blink.interval, 2 * (49 * 30 + 1200));
    EXPECT_EQ(State().blink.sample.kind, c.kind) << c.q;
    float closures[4], weights[4];
    FaceRigGetEyelids(model_, 1, closures, weights);
    EXPECT_FLOAT_EQ(weights[0], 1.0f);
    EXPECT_FLOAT_EQ(weights[1], 0.7f);
    EXPECT_FLOAT_EQ(weights[2], 0.49f);
    EXPECT_FLOAT_EQ(weights[3], 0.343f);
  }
  // Without a half-blink weight the depth starts at 0.8; at most 1.
  const std::int32_t noHalf[3] = {1, 0, 1};
  Quiet();
  FaceRigSetAnimSwitch(model_, 9, 1);
  FaceRigSetBlinkWeights(model_, 11, noHalf);
  g_script = {32767, 0, 0, 0};
  FaceRigUpdate(model_, 1000);
  EXPECT_FLOAT_EQ(State().blink.sample.depth, 1.0f);
}

TEST_F(FaceAnimTest, AHalfBlinkHoldsTheGazeDownAndLookingDownNarrowsTheLids) {
  Build(DemoSource());
  Quiet();
  FaceRigSetAnimSwitch(model_, 9, 1);
  FaceRigSetAnimSwitch(model_, 12, 1);
  const std::int32_t halfOnly[3] = {0, 1, 0};
  FaceRigSetBlinkWeights(model_, 11, halfOnly);
  // Blink: depth, interval (1200 + 30 x 49 = 2670 ms), kind; every later draw
  // gives the jitter steps of 0.
  g_script = {0, 49, 1};
  g_after = 10;
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  ASSERT_EQ(State().blink.sample.kind, 1);
  for (std::uint32_t t = 1030; t <= 2100; t += 30) ASSERT_EQ(FaceRigUpdate(model_, t), 1);
  // Closed at 0.4 from 100 ms on: the eyes look down by 0.07 x 0.4.
  float x, y;
  FaceRigGetGaze(model_, 0, &x, &y);
  EXPECT_NEAR(y, -0.028f, 1e-6f);
  float closures[4], weights[4];
  FaceRigGetEyelids(model_, 0, closures, weights);
  EXPECT_NEAR(closures[3], 0.4f, 1e-6f);

  // Looking down (pitch -8) with the default factor: every closure at least 0.3.
  Quiet();
  FaceRigLookAt(model_, 0, 0.5f, 0.0f, 1.0f);
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  float angles[3];
  FaceRigGetHeadAngles(model_, angles);
  EXPECT_FLOAT_EQ(angles[0], -8.0f);
  FaceRigGetEyelids(model_, 1, closures, weights);
  for (float c : closures) EXPECT_NEAR(c, 0.3f, 1e-6f);
}

TEST_F(FaceAnimTest, SwayAndGazeJitterStayWithinTheirLimits) {
  Build(DemoSource());
  FaceRigSetRandomSource(nullptr);
  GameSrand(12345);
  float previousX = 0.0f;
  for (std::uint32_t t = 1000; t < 61000; t += 16) {
    ASSERT_EQ(FaceRigUpdate(model_, t), 1);
    for (const FaceSwayChannel& c : State().sway) ASSERT_LE(std::fabs(c.value), c.amplitude + 1e-5f) << t;
    const auto& j = State().jitter;
    ASSERT_LE(std::fabs(j.x), j.xLimit + 1e-6f) << t;
    ASSERT_LE(std::fabs(j.y), j.yLimit + 1e-6f) << t;
    ASSERT_LE(std::fabs(j.x - previousX), 0.02f + 1e-6f) << t;
    previousX = j.x;
    float closures[4], weights[4];
    FaceRigGetEyelids(model_, 0, closures, weights);
    for (float c : closures) ASSERT_TRUE(c >= 0.0f && c <= 1.0f) << t;
  }
  // A minute of the demo's settings moves the head and blinks.
  EXPECT_NE(State().sway[0].to, 0.0f);
  EXPECT_GT(State().blink.interval, 0);
}

TEST_F(FaceAnimTest, SwayStartsEachStretchWithTwoDraws) {
  Build(DemoSource());
  Quiet();
  FaceRigSetAnimSwitch(model_, 1, 1);  // yaw only
  FaceRigSetAnimParam(model_, 4, 0.5f);
  FaceRigSetAnimParam(model_, 7, 4.0f);
  // Duration 0.5 x (30 x 10 + 600); target (75 x 0.01 - 0.5) x 2 x 4 = 2; the
  // forced blink's draw follows.
  g_script = {10, 75, 0};
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  EXPECT_EQ(State().sway[1].duration, 450);
  EXPECT_FLOAT_EQ(State().sway[1].to, 2.0f);
  // The yaw channel eases with SineEase: halfway at 225 ms.
  ASSERT_EQ(FaceRigUpdate(model_, 1225), 1);
  float angles[3];
  FaceRigGetHeadAngles(model_, angles);
  EXPECT_NEAR(angles[1], 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(angles[0], 0.0f);
}

TEST_F(FaceAnimTest, OscillatorBreathesAndWrapsItsPhases) {
  Build(DemoSource());
  Quiet();
  const float idle[8] = {};
  FaceRigBlendExpressions(model_, 1, idle, 0.0f);  // idle amount 0
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  ASSERT_EQ(FaceRigUpdate(model_, 1030), 1);
  // Phase 0 starts at -90: no breath yet; it advances 3.5 degrees per 30 ms.
  EXPECT_FLOAT_EQ(Final()[4], 0.0f);
  std::uint32_t t = 1030;
  for (int k = 0; k < 129; ++k) ASSERT_EQ(FaceRigUpdate(model_, t += 30), 1);
  EXPECT_FLOAT_EQ(State().expr[0].phase, -90.0f + 3.5f * 130 - 360.0f);
  for (int i = 0; i < 7; ++i) {
    EXPECT_GE(State().expr[i].phase, -90.0f) << i;
    EXPECT_LT(State().expr[i].phase, 360.0f) << i;
  }
  const float p0 = State().expr[0].phase;
  ASSERT_EQ(FaceRigUpdate(model_, t += 30), 1);
  // Breathing ignores the idle amount; the others are scaled by it.
  EXPECT_NEAR(Final()[4], 0.5f * std::sin(p0 * kFacePi / 180.0f) + 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(Final()[0], 0.0f);
  // With the idle amount 1 the outputs show, scaled by their factors.
  FaceRigBlendExpressions(model_, 1, idle, 1.0f);
  const float factors[8] = {0.0f, 0.5f, 1, 1, 1, 1, 1, 1};
  FaceRigSetOscillatorFactors(model_, 19, factors);
  const float p3 = State().expr[3].phase;
  ASSERT_EQ(FaceRigUpdate(model_, t += 30), 1);
  ASSERT_EQ(FaceRigUpdate(model_, t += 30), 1);
  EXPECT_FLOAT_EQ(Final()[0], 0.0f);
  const float p3now = p3 + 2.3f * 1.0f;  // one advance of phase 3 between the two
  EXPECT_NEAR(Final()[1], (0.3f * std::sin(p3now * kFacePi / 180.0f) + 0.3f) * 0.5f, 1e-4f);
  // Phase 0 off: expression 4 takes the idle-scaled output like the rest.
  FaceRigSetAnimSwitch(model_, 20, 0);
  FaceRigSetAnimSwitch(model_, 16, 0);
  const float frozen = State().expr[0].phase;
  ASSERT_EQ(FaceRigUpdate(model_, t += 30), 1);
  EXPECT_FLOAT_EQ(State().expr[0].phase, frozen);
}

TEST_F(FaceAnimTest, AutomaticExpressionRunsATriangleWaveAndStops) {
  Build(DemoSource());
  Quiet();
  // The oscillator turns phases 5 and 6 as well: off, so that only the
  // automatic expression moves phase 5.
  FaceRigSetAnimSwitch(model_, 16, 0);
  FaceRigSetAnimSwitch(model_, 20, 0);
  FaceRigSetAutoExpression(model_, 5, 500, 6.0f, 1.0f, 1);
  FaceRigResetExpressionPhase(model_, 5);
  FaceRigStartAutoExpressions(model_, 1000);
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  std::vector<float> values;  // final weight of expression 5 every 30 ms
  for (std::uint32_t t = 1030; t <= 3330; t += 30) {
    ASSERT_EQ(FaceRigUpdate(model_, t), 1);
    values.push_back(Final()[5]);
  }
  auto at = [&](std::uint32_t t) { return values[(t - 1030) / 30]; };
  EXPECT_FLOAT_EQ(at(1480), 0.0f);  // the delay: no advance until past 500 ms
  EXPECT_NEAR(at(1510), 6.0f / 180.0f, 1e-5f);
  EXPECT_NEAR(at(2380), 1.0f, 1e-4f);  // phase 180 after 900 ms of advance
  EXPECT_NEAR(at(2830), 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(at(3280), 0.0f);  // phase 360 wraps to 0
  // A fade time of 0 stops at once.
  ASSERT_EQ(FaceRigUpdate(model_, 3400), 1);
  EXPECT_GT(Final()[5], 0.0f);
  FaceRigStopAutoExpressions(model_, 0);
  ASSERT_EQ(FaceRigUpdate(model_, 3430), 1);
  EXPECT_FLOAT_EQ(Final()[5], 0.0f);
  EXPECT_EQ(State().autoExpr.running, 0);
  EXPECT_FLOAT_EQ(State().expr[5].phase, 0.0f);
  // Stopping again while stopped changes nothing.
  FaceRigStopAutoExpressions(model_, 100);
  EXPECT_EQ(State().autoExpr.stopRequested, 0);

  // A fade of 300 ms: full amplitude until it has passed, then 0.
  FaceRigStartAutoExpressions(model_, 3430);
  for (std::uint32_t t = 3460; t <= 4060; t += 30) FaceRigUpdate(model_, t);
  FaceRigStopAutoExpressions(model_, 300);
  ASSERT_EQ(FaceRigUpdate(model_, 4090), 1);
  EXPECT_GT(Final()[5], 0.0f);
  ASSERT_EQ(FaceRigUpdate(model_, 4390), 1);
  EXPECT_FLOAT_EQ(Final()[5], 0.0f);
  EXPECT_EQ(State().autoExpr.running, 0);
}

TEST_F(FaceAnimTest, TransitionsRunLinearOrEasedAndADurationOfZeroJumps) {
  Build(DemoSource());
  Quiet();
  FaceRigLookAt(model_, 1000, 1.0f, 0.5f, 1.0f);
  FaceRigTurnHead(model_, 1000, 4.0f, 0.0f, 0.0f, 1.0f);
  FaceRigMoveHead(model_, 1000, 0.2f, 0.0f, 0.0f, 0.0f);
  ASSERT_EQ(FaceRigUpdate(model_, 5000), 1);  // the transitions start here
  ASSERT_EQ(FaceRigUpdate(model_, 5250), 1);
  float angles[3], offset[3], x, y;
  FaceRigGetHeadAngles(model_, angles);
  FaceRigGetHeadOffset(model_, offset);
  FaceRigGetGaze(model_, 0, &x, &y);
  const float eased = SineEase(0.25f);
  EXPECT_NEAR(x, 0.25f * 0.07f, 1e-6f);          // linear, limited to 0.07
  EXPECT_NEAR(angles[1], 0.25f * -8.0f, 1e-5f);  // linear yaw, limited to -8
  EXPECT_NEAR(angles[0], eased * 4.0f, 1e-5f);   // eased head turn
  EXPECT_NEAR(offset[0], eased * 0.2f, 1e-6f);   // eased head move
  ASSERT_EQ(FaceRigUpdate(model_, 7000), 1);
  FaceRigGetHeadAngles(model_, angles);
  FaceRigGetGaze(model_, 1, &x, &y);
  EXPECT_FLOAT_EQ(x, 0.07f);
  EXPECT_FLOAT_EQ(angles[0], 4.0f);
  EXPECT_FLOAT_EQ(angles[1], -8.0f);

  // 0 ms: at the next update.
  FaceRigLookAt(model_, 0, 0.0f, 0.5f, 1.0f);
  ASSERT_EQ(FaceRigUpdate(model_, 7001), 1);
  FaceRigGetGaze(model_, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, -0.07f);
  // Negative times are refused and change nothing.
  FaceRigLookAt(model_, -1, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  FaceRigSetLidOffsetTarget(model_, 0, 0.5f);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  ASSERT_EQ(FaceRigUpdate(model_, 7002), 1);
  FaceRigGetGaze(model_, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, -0.07f);
  EXPECT_FLOAT_EQ(FaceRigGetLidOffset(model_, 0), 0.0f);
}

TEST_F(FaceAnimTest, AnUpdateAtATimeNotLaterThanTheLastChangesNothing) {
  Build(DemoSource());
  FaceRigSetRandomSource(nullptr);
  ASSERT_EQ(FaceRigUpdate(model_, 0), 0);
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  ASSERT_EQ(FaceRigUpdate(model_, 1300), 1);
  const FaceAnimOutput before = model_->anim;
  const std::vector<float> weights(Final(), Final() + model_->expressionCount);
  for (std::uint32_t t : {1300u, 1299u, 5u}) {
    EXPECT_EQ(FaceRigUpdate(model_, t), 0) << t;
    EXPECT_EQ(std::memcmp(&before, &model_->anim, sizeof before), 0) << t;
    EXPECT_EQ(std::vector<float>(Final(), Final() + model_->expressionCount), weights) << t;
    EXPECT_EQ(State().last, 1300u);
  }
}

TEST_F(FaceAnimTest, ControlsRefuseBadValuesAndKeepTheOld) {
  Build(DemoSource());
  // Floats that must not be 0, and those that may.
  FaceRigSetAnimParam(model_, 10, 0.0f);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_FLOAT_EQ(FaceRigGetAnimParam(model_, 10), 1.0f);
  FaceRigSetAnimParam(model_, 6, 0.0f);
  EXPECT_EQ(FaceRigGetError(), kFaceRigOk);
  EXPECT_FLOAT_EQ(FaceRigGetAnimParam(model_, 6), 0.0f);
  EXPECT_FLOAT_EQ(FaceRigGetAnimParam(model_, 11), 0.0f);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_EQ(FaceRigGetAnimSwitch(model_, 3), -1);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);

  struct Weights {
    std::int32_t w[3];
    bool stored;
  };
  for (const Weights& c : std::vector<Weights>{{{5, -1, 1}, false}, {{0, 0, 0}, false}, {{0, 1, 0}, true}}) {
    FaceRigSetBlinkWeights(model_, 11, c.w);
    EXPECT_EQ(FaceRigGetError(), c.stored ? kFaceRigOk : kFaceRigBadArgument) << c.w[0] << c.w[1] << c.w[2];
    std::int32_t now[3];
    FaceRigGetBlinkWeights(model_, 11, now);
    const std::int32_t want[3] = {c.stored ? c.w[0] : 5, c.stored ? c.w[1] : 1, c.stored ? c.w[2] : 1};
    EXPECT_EQ(std::vector<std::int32_t>(now, now + 3), std::vector<std::int32_t>(want, want + 3));
  }
  // The parameter block: a zero scale is refused alone, the rest is stored.
  std::uint32_t block[kFaceAnimParamWords];
  SetFaceAnimParamDefaults(block);
  block[10] = Bits(0.0f);
  block[7] = Bits(2.5f);
  block[9] = 0;
  FaceRigApplyAnimParams(model_, block);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_FLOAT_EQ(FaceRigGetAnimParam(model_, 7), 2.5f);
  EXPECT_EQ(FaceRigGetAnimSwitch(model_, 9), 0);

  // Look limits, read back in their order; the look clamps to them.
  Quiet();
  FaceRigSetLookLimits(model_, 0.03f, -0.01f, 0.02f, -0.02f, 5.0f, -2.0f, -0.05f);
  float l[7];
  FaceRigGetLookLimits(model_, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6]);
  EXPECT_EQ(std::vector<float>(l, l + 7), (std::vector<float>{0.03f, -0.01f, 0.02f, -0.02f, 5.0f, -2.0f, -0.05f}));
  FaceRigLookAt(model_, 0, 0.0f, 1.0f, 2.0f);
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  float x, y, angles[3];
  FaceRigGetGaze(model_, 0, &x, &y);
  FaceRigGetHeadAngles(model_, angles);
  EXPECT_FLOAT_EQ(x, -0.01f);
  EXPECT_FLOAT_EQ(y, 0.02f);
  EXPECT_FLOAT_EQ(angles[0], 5.0f);  // gain limited to 1
  EXPECT_FLOAT_EQ(angles[1], 5.0f);

  // Eye numbers other than 0 and 1.
  FaceRigSetGaze(model_, 2, 1.0f, 1.0f);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_FLOAT_EQ(FaceRigGetLidOffset(model_, -1), -1.0f);
  FaceRigBlinkNow(model_, 3, 1.0f);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_EQ(State().forced.enabled, 0);
}

TEST_F(FaceAnimTest, ExpressionBlendStateAndTheEyeTargetsHold) {
  Build(DemoSource());
  Quiet();
  const float weights[8] = {0, 0, 0, 0, 0, 0, 0, 2.0f};
  FaceRigBlendExpressions(model_, 0, weights, 1.0f);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  FaceRigBlendExpressions(model_, 400, weights, 1.0f);
  // Before the next update the transition counts from time 0.
  EXPECT_EQ(FaceRigExpressionBlendState(model_, 400), 0);
  EXPECT_EQ(FaceRigExpressionBlendState(model_, 401), 2);
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  struct State {
    std::uint32_t time;
    int state;
  };
  for (const auto& c : std::vector<State>{{999, 0}, {1000, 1}, {1399, 1}, {1400, 0}, {1401, 2}})
    EXPECT_EQ(FaceRigExpressionBlendState(model_, c.time), c.state) << c.time;
  ASSERT_EQ(FaceRigUpdate(model_, 1400), 1);
  EXPECT_FLOAT_EQ(Final()[7], 1.0f);  // limited to 1

  // Without hold the eyes follow the target while it runs, then go back.
  float x, y;
  FaceRigSetEyeTarget(model_, 300, 1.0f, 0.0f, 1.0f, 0);
  ASSERT_EQ(FaceRigUpdate(model_, 1500), 1);
  ASSERT_EQ(FaceRigUpdate(model_, 1650), 1);
  FaceRigGetGaze(model_, 0, &x, &y);
  EXPECT_NEAR(x, 0.05f, 1e-6f);
  EXPECT_NEAR(y, -0.035f, 1e-6f);
  ASSERT_EQ(FaceRigUpdate(model_, 1801), 1);
  FaceRigGetGaze(model_, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, 0.0f);
  // With hold they stay, moved by the head.
  FaceRigSetEyeTarget(model_, 0, 1.0f, 0.0f, 1.0f, 1);
  FaceRigTurnHead(model_, 0, 2.0f, 5.0f, 0.0f, 1.0f);
  ASSERT_EQ(FaceRigUpdate(model_, 1900), 1);
  ASSERT_EQ(FaceRigUpdate(model_, 2500), 1);
  FaceRigGetGaze(model_, 1, &x, &y);
  EXPECT_NEAR(x, 0.1f + 5.0f * 0.004f, 1e-6f);
  EXPECT_NEAR(y, -0.07f - 2.0f * 0.001f, 1e-6f);
}

// A source with presets: preset 0 sets expression 1 to 0.8 over 200 ms; the
// second lists an index past the expressions and more entries than fit.
FaceModelSource PresetSource() {
  FaceModelSource s = DemoSource();
  facerig_tools::PresetSource a, b;
  a.params[3] = Bits(0.25f);
  a.params[4] = 200;
  a.arrays1 = {std::vector<std::uint32_t>{1}, {Bits(0.8f)}, {Bits(0.3f)}};
  b.params[3] = Bits(1.0f);
  b.params[4] = 0;
  b.arrays1 = {std::vector<std::uint32_t>{2, 99, 0xFFFFFFFFu}, {Bits(0.5f), Bits(1.0f), Bits(1.0f)}, {0, 0, 0}};
  s.presets = {a, b};
  return s;
}

TEST_F(FaceAnimTest, PresetsBlendToTheirBasePoseWithinTheExpressions) {
  Build(PresetSource());
  Quiet();
  EXPECT_EQ(FaceRigApplyPreset(model_, -2), 2);
  EXPECT_EQ(FaceRigApplyPreset(model_, 2), -1);
  EXPECT_EQ(FaceRigApplyPreset(model_, 0), 1);
  EXPECT_EQ(State().presetActive, 1);
  ASSERT_EQ(FaceRigUpdate(model_, 1000), 1);
  ASSERT_EQ(FaceRigUpdate(model_, 1200), 1);
  EXPECT_FLOAT_EQ(State().expr[1].weight.current, 0.8f);
  EXPECT_FLOAT_EQ(State().idle.current, 0.25f);
  // Indices outside the expressions are passed over.
  EXPECT_EQ(FaceRigApplyPreset(model_, 1), 1);
  ASSERT_EQ(FaceRigUpdate(model_, 1201), 1);
  EXPECT_FLOAT_EQ(State().expr[2].weight.current, 0.5f);
  EXPECT_FLOAT_EQ(State().expr[1].weight.current, 0.0f);
  // -1: every weight and the idle amount to 0 over 500 ms; the preset ends.
  EXPECT_EQ(FaceRigApplyPreset(model_, -1), 1);
  EXPECT_EQ(State().presetActive, 0);
  EXPECT_EQ(State().exprClock.duration, 500);
  ASSERT_EQ(FaceRigUpdate(model_, 1300), 1);
  ASSERT_EQ(FaceRigUpdate(model_, 1800), 1);
  EXPECT_FLOAT_EQ(State().expr[2].weight.current, 0.0f);
  EXPECT_FLOAT_EQ(State().idle.current, 0.0f);
  // A model without presets.
  FreeFaceRigModel(model_);
  model_ = nullptr;
  FaceModelSource none = DemoSource();
  none.presets.clear();
  Build(none);
  EXPECT_EQ(FaceRigApplyPreset(model_, -2), -1);
  EXPECT_EQ(FaceRigApplyPreset(model_, 0), -1);
}

TEST_F(FaceAnimTest, FewExpressionsAreWrittenOnlyWithinTheirCount) {
  FaceModelSource s = DemoSource();
  s.expressions.resize(3);
  s.poses.resize(3);
  s.byteBlocks.clear();
  Build(s);
  FaceRigSetRandomSource(nullptr);
  // The oscillator's outputs 3 and 4 and the mouth would lie past the arrays.
  FaceRigSetMouthExpressions(model_, 5, 6, 7);
  for (std::uint32_t t = 1000; t < 4000; t += 30) ASSERT_EQ(FaceRigUpdate(model_, t), 1);
  EXPECT_EQ(State().capacity, 7);
  EXPECT_TRUE(std::isfinite(Final()[2]));
}

TEST_F(FaceAnimTest, TheSetUpFailsWhenTheAnimationStateCannotBeMade) {
  const Bytes data = WriteFaceModel(DemoSource());
  for (long k = 0;; ++k) {
    model_ = Load(data);
    ASSERT_NE(model_, nullptr);
    Hooks().failAfter = Hooks().allocations + k;
    const int rc = FaceRigSetup(model_);
    Hooks().failAfter = -1;
    if (rc == 1) break;
    EXPECT_EQ(FaceRigGetError(), kFaceRigNoMemory) << k;
    FreeFaceRigModel(model_);
    model_ = nullptr;
    ASSERT_LT(k, 500);
  }
  EXPECT_NE(model_->animState, nullptr);
}

}  // namespace
