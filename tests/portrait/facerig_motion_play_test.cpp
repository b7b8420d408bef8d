// Motion playback on the demo rig with a quiet procedural animation: frame
// sampling, the end of a motion, loops, replaying, cross-fades and the keep
// factors that leave the procedural animation in place.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/face_motion_writer.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_motion.h"
#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::FaceMotionSource;
using facerig_tools::FaceMotionTracks;
using facerig_tools::WriteFaceMotion;

constexpr int kWidth = 4, kDirect = 3;
// Tracks run 12 head, kWidth values, kDirect direct values, then placement, so dx is track 12 + 4
// + 3 = 19 and the scale is 21.
constexpr int kPlacementTrack = 12 + kWidth + kDirect;  // dx; dy, scale follow

// A version-5 motion whose head pitch track counts the frames; the other
// tracks are 0 but the scale (1) and the keep factors.
FaceMotionSource Counting(int frames, float rate, float keep = 0.0f) {
  FaceMotionSource s;
  s.version = 5;
  s.frameRate = rate;
  s.frames = frames;
  s.width = kWidth;
  s.direct = kDirect;
  s.loopStart = 0;
  s.loopEnd = frames - 1;
  const int count = FaceMotionTracks(s);
  s.tracks.resize(static_cast<std::size_t>(count));
  // Frame f holds f, so the sampled pitch reads as the frame position: 15.48 is 48 % of the way
  // from frame 15 to 16.
  for (int f = 0; f < frames; ++f) s.tracks[0].push_back(static_cast<float>(f));
  s.tracks[kPlacementTrack + 2] = {1.0f};
  // The last four tracks are the keep factors of the angles, gaze, lids and expressions. At 0 the
  // pitch is the motion's own; at 1 the procedural pose stays.
  for (int k = count - 4; k < count; ++k) s.tracks[k] = {keep};
  // The procedural animation stays quiet under the motion's block.
  s.hasBlock = true;
  // The defaults go in first because the call would overwrite the zeros set next, among them word
  // 9, the blink switch.
  SetFaceAnimParamDefaults(s.block.data());
  for (int w : {0, 1, 2, 9, 14, 18, 19}) s.block[w] = 0;
  return s;
}

// Owns the models and motions of a test and steps model_ with millisecond times that the test
// chooses instead of reading a clock.
class FaceMotionPlayTest : public FaceRigFixture {
 protected:
  void SetUp() override {
    FaceRigFixture::SetUp();
    // A constant random source gives model_ and twin_ the same draws, which comparing the two
    // depends on.
    FaceRigSetRandomSource([] { return 0; });
    model_ = NewModel();
  }
  void TearDown() override {
    for (FaceMotion* m : motions_) FreeFaceMotion(m);
    FreeFaceRigModel(model_);
    FreeFaceRigModel(twin_);
    FaceRigSetRandomSource(nullptr);
    FaceRigFixture::TearDown();
  }
  FaceRigModel* NewModel() {
    FaceRigModel* m = Load(WriteFaceModel(DemoSource()));
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    EXPECT_EQ(FaceRigSetup(m), 1);
    for (int p : {0, 1, 2, 9, 12}) FaceRigSetAnimSwitch(m, p, 0);
    FaceRigGetError();
    return m;
  }
  FaceMotion* Make(const FaceMotionSource& s) {
    // The encoded bytes live only until this method returns, so the motion is played without them.
    const Bytes data = WriteFaceMotion(s);
    FaceMotion* m = BuildFaceMotion(data.data(), data.size());
    EXPECT_NE(m, nullptr);
    motions_.push_back(m);
    return m;
  }
  // Gives 1 while a motion plays, 0 once it has ended and -1 for a time before the fade start.
  int Step(std::uint32_t t) { return FaceRigMotionStep(model_, t, &dx_, &dy_, &scale_); }
  float Pitch() const { return model_->anim.headAngles[0]; }
  FaceRigModel* model_ = nullptr;
  FaceRigModel* twin_ = nullptr;
  std::vector<FaceMotion*> motions_;
  float dx_ = 0, dy_ = 0, scale_ = 0;
};

TEST_F(FaceMotionPlayTest, FramesAreSampledAtTheFrameRateAndBlendedWithTheNext) {
  FaceMotion* m = Make(Counting(30, 30.0f));
  ASSERT_EQ(FaceRigPlayMotion(model_, m, 1000, 0, 0), 1);
  struct At {
    std::uint32_t t;
    float pitch;
  };
  // The position is elapsed ms x rate / 1000: at 1516 it is 516 x 30 / 1000 = 15.48, or 0.52 x 15
  // + 0.48 x 16.
  for (const At& a : std::vector<At>{{1000, 0.0f}, {1500, 15.0f}, {1516, 15.48f}, {1900, 27.0f}}) {
    ASSERT_EQ(Step(a.t), 1) << a.t;
    EXPECT_NEAR(Pitch(), a.pitch, 1e-3f) << a.t;
    EXPECT_FLOAT_EQ(scale_, 1.0f) << a.t;
  }
  EXPECT_EQ(model_->playback.current, m);
  EXPECT_EQ(model_->playback.fading, 0);
}

TEST_F(FaceMotionPlayTest, AMotionEndsWhenItsFramePositionReachesTheLastButOne) {
  FaceMotion* m = Make(Counting(10, 10.0f));
  ASSERT_EQ(FaceRigPlayMotion(model_, m, 1000, 0, 0), 1);
  ASSERT_EQ(Step(1000), 1);
  // 790 ms at 10 frames a second is position 7.9, or 0.1 x 7 + 0.9 x 8. At 800 ms the position is
  // 8 and the motion ends without showing frame 9.
  ASSERT_EQ(Step(1790), 1);
  EXPECT_NEAR(Pitch(), 7.9f, 1e-3f);  // the last pair is 7 and 8
  EXPECT_EQ(FaceRigMotionState(model_), 2);
  EXPECT_EQ(Step(1800), 0);
  EXPECT_EQ(model_->playback.current, nullptr);
}

TEST_F(FaceMotionPlayTest, ALoopingMotionWrapsToItsLoopStartAndCountsItsLoops) {
  FaceMotionSource s = Counting(10, 10.0f);
  s.loopStart = 2;
  s.loopEnd = 6;  // frames 2 to 5
  FaceMotion* m = Make(s);
  // The last argument asks for looping. The first wrap comes at 600 ms, then one every 400 ms. At
  // 5950 the motion has run 4950 ms: (4950 - 600) / 400 = 10.875, so 11 wraps and position 2 +
  // 0.875 x 4 = 5.5, held at frame 5. The one step from 2000 has to count nine wraps.
  ASSERT_EQ(FaceRigPlayMotion(model_, m, 1000, 0, 1), 1);
  struct At {
    std::uint32_t t;
    float pitch;
    int loops;
  };
  // Frame 5 holds until the wrap instead of blending into frame 6.
  for (const At& a : std::vector<At>{
           {1000, 0.0f, 0}, {1550, 5.0f, 0}, {1600, 2.0f, 1}, {1650, 2.5f, 1}, {2000, 2.0f, 2}, {5950, 5.0f, 11}}) {
    ASSERT_EQ(Step(a.t), 1) << a.t;
    EXPECT_NEAR(Pitch(), a.pitch, 1e-3f) << a.t;
    EXPECT_EQ(m->loopCount, a.loops) << a.t;
  }
  EXPECT_EQ(FaceRigMotionState(model_), 1);
  // Asked to finish, it plays out the frames after the loop (6 to 8, each
  // blending into the one after it) and ends.
  FaceRigFinishMotionLoop(model_);
  // The position was 5.5 at 5950, so it now reaches 6 instead of wrapping to 2. A motion played
  // once ends at position 8; this one runs on to 9, reached at 6300.
  ASSERT_EQ(Step(6000), 1);
  EXPECT_NEAR(Pitch(), 6.0f, 1e-3f);
  ASSERT_EQ(Step(6150), 1);
  EXPECT_NEAR(Pitch(), 7.5f, 1e-3f);
  ASSERT_EQ(Step(6250), 1);
  EXPECT_NEAR(Pitch(), 8.5f, 1e-3f) << "frame 8 pairs with frame 9";
  EXPECT_EQ(Step(6300), 0);
}

TEST_F(FaceMotionPlayTest, ReplayingTheCurrentMotionChangesNothingAndTheIncomingOneRestarts) {
  FaceMotion* a = Make(Counting(30, 30.0f));
  FaceMotion* b = Make(Counting(30, 30.0f));
  ASSERT_EQ(FaceRigPlayMotion(model_, a, 1000, 0, 0), 1);
  ASSERT_EQ(Step(1000), 1);
  EXPECT_EQ(FaceRigPlayMotion(model_, a, 1200, 300, 0), 0);
  EXPECT_EQ(a->startTime, 1000u);
  EXPECT_EQ(model_->playback.fading, 0);

  ASSERT_EQ(FaceRigPlayMotion(model_, b, 1300, 300, 0), 1);
  ASSERT_EQ(Step(1400), 1);
  EXPECT_EQ(FaceRigPlayMotion(model_, a, 1450, 300, 0), 0) << "the fade into b goes on";
  EXPECT_EQ(model_->playback.next, b);
  EXPECT_EQ(model_->playback.fadeStart, 1300u);
  // Playing the incoming motion again is accepted and moves both its own start and the fade's
  // start to 1500.
  ASSERT_EQ(FaceRigPlayMotion(model_, b, 1500, 300, 0), 1);
  EXPECT_EQ(model_->playback.fadeStart, 1500u);
  EXPECT_EQ(b->startTime, 1500u);
  ASSERT_EQ(Step(1650), 1);
  // 150 of the 300 ms have passed. a has run 650 ms since 1000, b 150 ms since its restart; the
  // mixed pitch is 12.
  EXPECT_NEAR(model_->playback.w, 0.5f, 1e-6f);
  // Half of a at frame 19.5, half of b at frame 4.5.
  EXPECT_NEAR(Pitch(), 0.5f * 19.5f + 0.5f * 4.5f, 1e-3f);
  ASSERT_EQ(Step(1801), 1);
  EXPECT_EQ(model_->playback.current, b);
  EXPECT_EQ(model_->playback.next, nullptr);
}

TEST_F(FaceMotionPlayTest, IntegerSettingsSwitchHalfwayThroughTheFadeAndAZeroFadeAtOnce) {
  FaceMotionSource on = Counting(60, 30.0f);
  on.block[9] = 1;  // blinking on
  FaceMotionSource off = Counting(60, 30.0f);
  off.block[9] = 0;
  // Block words are 32-bit integers, so the float goes in by its bits; an assignment would store
  // the integer 2.
  float sway = 2.0f;
  std::memcpy(&off.block[6], &sway, 4);
  FaceMotion* a = Make(on);
  FaceMotion* b = Make(off);
  ASSERT_EQ(FaceRigPlayMotion(model_, a, 1000, 0, 0), 1);
  ASSERT_EQ(Step(1000), 1);
  ASSERT_EQ(Step(1010), 1);
  EXPECT_EQ(model_->animState->blink.enabled, 1);
  const float swayA = model_->animState->sway[0].amplitude;
  ASSERT_EQ(FaceRigPlayMotion(model_, b, 1100, 300, 0), 1);
  // 1250 is exactly half of the 300 ms fade and still takes a's blink switch; one millisecond
  // later b's applies.
  ASSERT_EQ(Step(1250), 1);
  EXPECT_EQ(model_->animState->blink.enabled, 1);
  EXPECT_NEAR(model_->animState->sway[0].amplitude, 0.5f * swayA + 0.5f * sway, 1e-5f) << "floats blend";
  ASSERT_EQ(Step(1251), 1);
  EXPECT_EQ(model_->animState->blink.enabled, 0);

  ASSERT_EQ(Step(1450), 1);
  EXPECT_EQ(model_->playback.current, b);
  ASSERT_EQ(FaceRigPlayMotion(model_, a, 1500, 0, 0), 1);
  ASSERT_EQ(Step(1500), 1);
  EXPECT_EQ(model_->playback.current, a);
  EXPECT_EQ(model_->playback.fading, 0);
  EXPECT_EQ(model_->animState->blink.enabled, 1);
  // Fading into no motion ends the playback.
  ASSERT_EQ(FaceRigPlayMotion(model_, nullptr, 1600, 0, 0), 1);
  EXPECT_EQ(Step(1600), 0);
  // The time of the ended playback still counts, so a step before 1600 gives -1 and not 0.
  EXPECT_EQ(Step(1500), -1) << "before the fade start";
}

TEST_F(FaceMotionPlayTest, KeepFactorsOf1AndZeroFramesLeaveTheProceduralAnimation) {
  FaceMotionSource s = Counting(60, 30.0f, 1.0f);
  // A flat 0 replaces the frame counter, so the motion adds nothing to the pitch.
  s.tracks[0] = {0.0f};
  s.tracks[kPlacementTrack + 2] = {0.0f};
  FaceMotion* m = Make(s);
  twin_ = NewModel();
  ASSERT_NE(twin_, nullptr);
  // Both start from the motion's block, which the steps keep applying.
  FaceRigApplyAnimParams(model_, m->animParams);
  FaceRigApplyAnimParams(twin_, m->animParams);
  // Both models get the same gaze and head turn, so there is movement to keep. Motion steps then
  // drive model_, and FaceRigUpdate drives twin_ at the same times.
  FaceRigLookAt(model_, 400, 0.3f, -0.2f, 1.0f);
  FaceRigLookAt(twin_, 400, 0.3f, -0.2f, 1.0f);
  FaceRigTurnHead(model_, 400, 5.0f, -3.0f, 2.0f, 1.0f);
  FaceRigTurnHead(twin_, 400, 5.0f, -3.0f, 2.0f, 1.0f);
  ASSERT_EQ(FaceRigPlayMotion(model_, m, 1000, 0, 0), 1);
  for (std::uint32_t t = 1000; t < 1600; t += 50) {
    ASSERT_EQ(Step(t), 1);
    ASSERT_EQ(FaceRigUpdate(twin_, t), 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(model_->anim.headAngles[i], twin_->anim.headAngles[i], 1e-5f) << t;
    for (int eye = 0; eye < 2; ++eye) {
      EXPECT_NEAR(model_->anim.gaze[eye][0], twin_->anim.gaze[eye][0], 1e-5f) << t;
      EXPECT_NEAR(model_->anim.gaze[eye][1], twin_->anim.gaze[eye][1], 1e-5f) << t;
    }
    for (int i = 0; i < model_->expressionCount; ++i)
      EXPECT_NEAR(model_->expressionArrays[0][i], twin_->expressionArrays[0][i], 1e-5f) << t << " " << i;
  }
  // Without this, two heads that never moved would pass the comparison above.
  EXPECT_NE(model_->anim.headAngles[0], 0.0f);
  EXPECT_FLOAT_EQ(dx_, 0.0f);
  EXPECT_FLOAT_EQ(scale_, 0.0f) << "a zero scale track shrinks the portrait";
}

}  // namespace
