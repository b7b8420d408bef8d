// The follow cameras: the game camera's pipeline and the back camera's
// distance, stick orbit, recenter, automatic yaw, roll, collision and zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera_fixture.h"
#include "graphics/camera/back_camera.h"

namespace {

constexpr float kPi = 3.14159265f;

// The character stands at (100, 0, 200) with its home on the same spot, so the walk from home adds
// nothing to the distance until a test moves one of them. The camera is given a raw pointer to it;
// cam is declared after player and so is destroyed first.
class FollowCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first: it readies the heap, sets the frame step to 1 and puts the
    // fake stage behind the collision hooks.
    CameraTest::SetUp();
    player = std::make_unique<ScriptedCharacter>(100, 0, 200);
    cam.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
    cam.SetFollowCast(player.get(), 0);
  }
  std::unique_ptr<ScriptedCharacter> player;
  CBackCamera cam;
};

Vec4 Eye(const CCamera& c) {
  Vec4 v;
  c.GetEye(v);
  return v;
}
Vec4 Target(const CCamera& c) {
  Vec4 v;
  c.GetTarget(v);
  return v;
}
Vec4 Angles(const CCamera& c) {
  Vec4 v;
  c.GetAngles(v);
  return v;
}

// The cases work in degrees and come back as radians. In the last one 3 rad is 171.9 degrees,
// below 180, so the comparison yields 0 and no turn is subtracted.
TEST(CameraYaw, DegreesWrapAndTurnBack) {
  const struct {
    float yaw, difference, expect;
  } cases[] = {
      {0.0f, 10.0f, 10.0f},           // 0 counts as 360
      {kPi * 0.5f, 100.0f, -170.0f},  // 90 + 100 = 190 turns into -170
      {-kPi * 0.5f, -100.0f, 170.0f},
      {3.0f, 0.0f, 3.0f * 180.0f / kPi - 360.0f * (3.0f * 180.0f / kPi >= 180.0f)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(CameraApplyYawDegrees(c.yaw, c.difference) * 180.0f / kPi, c.expect, 1e-3f) << c.yaw;
  }
  EXPECT_FLOAT_EQ(CameraWrapDegrees(190.0f), -170.0f);
  EXPECT_FLOAT_EQ(CameraWrapDegrees(-190.0f), 170.0f);
  // The wrapped range includes -180 but not 180, so a half turn has one spelling only.
  EXPECT_FLOAT_EQ(CameraWrapDegrees(180.0f), -180.0f);
  // Yaw 0 reads as 360 here. That is why the first case above passes through 370 before it wraps
  // to 10.
  EXPECT_FLOAT_EQ(CameraYawDegrees(0.0f), 360.0f);
}

TEST_F(FollowCameraTest, WithoutACastOnlyTheMatricesAreRebuilt) {
  CBackCamera lone;
  lone.SetEye(Vec4(1, 2, 3, 1));
  lone.SetTarget(Vec4(4, 5, 6, 1));
  lone.Update();
  EXPECT_FLOAT_EQ(Eye(lone).x, 1.0f);
  EXPECT_FLOAT_EQ(Target(lone).z, 6.0f);
  Mat44 view;
  lone.GetViewMatrix(view);
  Vec4 p;
  // A view matrix takes its own eye to the origin, so depth 0 for the point (1, 2, 3) shows that
  // the matrix belongs to that eye.
  Vec3TransformPoint(p, Vec4(1, 2, 3, 1), view);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f) << "the view is built from the kept eye";
}

TEST_F(FollowCameraTest, ResetPlacesTheCameraAtItsDesiredPlacement) {
  cam.Reset();
  // No crowd and no walk from home: distance 0.9, so the offset (0, 30, -680) is scaled by 0.9.
  EXPECT_NEAR(Eye(cam).x, 100.0f, 1e-3f);
  // The feet are at y 0, so the eye's height is 30 x 0.9 = 27. Its depth is 200 - 680 x 0.9 =
  // -412, behind a character that faces +z.
  EXPECT_NEAR(Eye(cam).y, 27.0f, 1e-3f);
  EXPECT_NEAR(Eye(cam).z, 200.0f - 612.0f, 1e-3f);
  // The target sits 150 above the character and directly over it; the distance scales the eye's
  // offset but not this height.
  EXPECT_NEAR(Target(cam).y, 150.0f, 1e-3f);
  EXPECT_NEAR(Target(cam).z, 200.0f, 1e-3f);
  Vec4 up;
  cam.GetUp(up);
  EXPECT_FLOAT_EQ(up.y, 1.0f);
  EXPECT_FLOAT_EQ(up.x, 0.0f);
  // A second cast: the follow point is the midpoint.
  ScriptedCharacter other(300, 0, 600);
  cam.SetSecondCast(&other, 0);
  Vec4 p;
  cam.GetFollowPoint(p);
  EXPECT_FLOAT_EQ(p.x, 200.0f);
  EXPECT_FLOAT_EQ(p.z, 400.0f);
}

// Starts from the resting distance of 0.9 and changes one influence at a time, undoing it before
// the next, so an expected value shows a single term.
TEST_F(FollowCameraTest, DistanceFollowsScaleStateHomeAndCrowd) {
  EXPECT_NEAR(cam.DesiredDistance(), 0.9f, 1e-6f);
  player->SetScaleY(2.0f);
  EXPECT_NEAR(cam.DesiredDistance(), 1.4f, 1e-6f) << "half the extra scale";
  player->SetScaleY(1.0f);
  // The walk term grows linearly up to 50 units: 25 / 50 x 0.3 = 0.15.
  player->PlaceHome(100, 0, 175);  // 25 from home: half of 0.3
  EXPECT_NEAR(cam.DesiredDistance(), 0.9f + 0.15f, 1e-6f);
  player->PlaceHome(100, 0, 100);  // beyond 50: the full 0.3
  EXPECT_NEAR(cam.DesiredDistance(), 1.2f, 1e-6f);
  // Home is still 100 away, which gave 1.2 just above. The state therefore has to suppress the
  // walk term for 0.9 to come back; 8/2 below does the same.
  player->state = 3;
  player->subState = 5;
  EXPECT_NEAR(cam.DesiredDistance(), 0.9f, 1e-6f) << "state 3/5 keeps the close distance";
  player->state = 8;
  player->subState = 2;
  EXPECT_NEAR(cam.DesiredDistance(), 0.9f, 1e-6f);
  player->state = 0;
  player->PlaceHome(100, 0, 200);

  // The crowd: other kinds, alive, within 8000.
  ScriptedCharacter a(0, 0, 0, 1), b(0, 0, 1000, 1), same(0, 0, 0, 0), dead(0, 0, 0, 1), far(9000, 0, 200, 1);
  dead.hitPoints = 0;
  ASSERT_TRUE(InitCastLists(128, 0));
  for (CCast* c : {static_cast<CCast*>(&a), static_cast<CCast*>(&b), static_cast<CCast*>(&same),
                   static_cast<CCast*>(&dead), static_cast<CCast*>(&far)})
    GetCastList(1)->AddCast(c);
  // Only a and b count: same has the player's kind, dead has no hit points and far is 8900 away.
  // The count over 100 is a weight that moves the distance from 0.9 towards 1, so two give 0.02 +
  // 0.882 = 0.902.
  EXPECT_NEAR(cam.DesiredDistance(), 0.02f + 0.98f * 0.9f, 1e-6f) << "two count";
  b.classWord = 2;
  // With b worth 100 and a still counted, the weight stops at 1 and the distance does not pass
  // 1.0.
  EXPECT_NEAR(cam.DesiredDistance(), 1.0f, 1e-6f) << "one of class 2 counts like 100";
  // Released while the local casts still exist, because they go out of scope before the fixture's
  // TearDown runs.
  ReleaseCastLists();
}

// The stubbed hooks report ten enemies and set the class flag, for a factor of 1 + 0.3 - 0.2 =
// 1.1. The fixture's TearDown puts the saved hooks back.
TEST_F(FollowCameraTest, CrowdFactorScalesTheEyeOffsetOnlyWithoutAZoom) {
  CameraCharaHooks hooks = GetCameraCharaHooks();
  hooks.hasEnemyManager = [] { return true; };
  hooks.countEnemiesNear = [](const Vec4&, float radius, bool* classOne) {
    EXPECT_FLOAT_EQ(radius, 400.0f);
    *classOne = true;
    return 10;
  };
  SetCameraCharaHooks(hooks);
  Vec4 v(0, 30, -680, 0);
  cam.ApplyCrowdFactor(v);
  EXPECT_NEAR(v.z, -680.0f * (1.0f + 0.3f - 0.2f), 1e-3f);
  Vec4 eye, target;
  // ComputeDesired applies the same factor by itself: 200 - 680 x 1.1 = -548. Once the zoom runs,
  // the plain offset gives 200 - 680 = -480.
  cam.ComputeDesired(Vec4(0, 0, 0, 0), eye, target, 1.0f);
  EXPECT_NEAR(eye.z, 200.0f - 680.0f * 1.1f, 1e-3f);
  cam.StartZoom(1.0f, 30, 10);
  cam.ComputeDesired(Vec4(0, 0, 0, 0), eye, target, 1.0f);
  EXPECT_NEAR(eye.z, 200.0f - 680.0f, 1e-3f) << "a running zoom skips the crowd";
}

// Recomputes the expected angles from the stick value the camera itself reads, so the pad layer's
// own scaling does not enter the comparison.
TEST_F(FollowCameraTest, StickOrbitsByCameraSpeedAndInversion) {
  const struct {
    int speed, invertX, invertY;
    int16_t x, y;
  } cases[] = {
      {1, 0, 0, 32767, 0}, {0, 0, 0, 32767, 0},     {2, 0, 0, 32767, 0},      {1, 0, 0, 9830, 0},
      {1, 0, 0, 0, 32767}, {1, 1, 0, 16000, 32767}, {1, 0, 1, 32767, -20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " invert " << c.invertX << c.invertY << " stick " << c.x
                                    << "," << c.y);
    SetCameraSpeed(c.speed);
    SetCameraInvertX(c.invertX);
    SetCameraInvertY(c.invertY);
    cam.SetAngles(Vec4(0.1f, 1.0f, 0, 0));
    Pad(c.x, c.y);
    const Vec4 s = RightStickNow();
    // A higher speed narrows the dead zones. Speeds 0, 1 and 2 give 0.6, 0.4 and 0.2 across, and
    // 0.8, 0.7 and 0.6 up and down.
    const float dx = 0.4f - (c.speed - 1) * 0.2f, dy = 0.7f - (c.speed - 1) * 0.1f;
    // The zone's width is subtracted from what lies outside it, so the turn starts from zero at
    // the edge instead of jumping.
    auto zone = [](float v, float d) { return std::fabs(v) < d ? 0.0f : v - std::copysign(d, v); };
    float sx = zone(s.x, dx), sy = zone(s.y, dy);
    // The settings are named after the axis turned about: invertX flips the vertical stick, which
    // drives the pitch, and invertY the horizontal one, which drives the yaw.
    if (c.invertX) sy = -sy;
    if (c.invertY) sx = -sx;
    cam.HandleInput();
    const float pitch = std::fmax(-0.1f, std::fmin(0.48332196f, 0.1f + sy * 0.11219974f));
    EXPECT_NEAR(Angles(cam).x, pitch, 1e-5f);
    EXPECT_NEAR(Angles(cam).y, 1.0f - sx * 0.12566371f, 1e-5f);
    // This holds even for 9830, about 0.3 of full travel and inside the 0.4 zone: a stick that
    // turns nothing still counts as the player's input and restarts the hold.
    EXPECT_EQ(cam.GetTurnedThisFrame(), 1);
    EXPECT_FLOAT_EQ(cam.GetInputHold(), 70.0f);
    // Cleared so that the next case proves HandleInput sets the flag again.
    cam.SetTurnedThisFrame(0);
  }
}

// At speed 1 a full stick leaves 0.3 beyond the vertical zone, or about 0.034 rad a frame. Twenty
// frames make 0.67, more than the whole pitch range of about 0.58, so both runs end against a
// limit.
TEST_F(FollowCameraTest, PitchStopsAtItsLimitsAndYawWraps) {
  cam.SetAngles(Vec4(0, 0.5f, 0, 0));
  for (int i = 0; i < 20; ++i) {
    Pad(0, -32767);
    cam.HandleInput();
  }
  EXPECT_FLOAT_EQ(Angles(cam).x, CBackCamera::kPitchMax);
  for (int i = 0; i < 20; ++i) {
    Pad(0, 32767);
    cam.HandleInput();
  }
  EXPECT_FLOAT_EQ(Angles(cam).x, CBackCamera::kPitchMin);
  // Turning past 2 pi wraps once.
  cam.SetAngles(Vec4(0, 6.4f, 0, 0));
  Pad(0, 20000);  // vertical only: the yaw is not turned
  cam.HandleInput();
  EXPECT_NEAR(Angles(cam).y, 6.4f - 6.2831855f, 1e-5f);
}

// The request survives a held stick and is consumed by the first idle frame. That frame only sets
// the counter to 14; the turning is done by StepRecenter.
TEST_F(FollowCameraTest, RecenterWaitsForAnIdleStickThenTurnsAtMost75DegreesAFrame) {
  cam.SetAngles(Vec4(0, 0.0f, 0, 0));
  player->Turn(kPi * 0.9f);  // 162 degrees away
  cam.RequestRecenter();
  Pad(32767, 0);
  cam.Update();
  EXPECT_TRUE(cam.IsRecenterRequested()) << "held stick: the request waits";
  EXPECT_LE(cam.GetRecenterFrames(), 0.0f);
  Pad(0, 0);
  const float before = Angles(cam).y;
  cam.Update();  // the idle stick starts the recenter
  EXPECT_FALSE(cam.IsRecenterRequested());
  EXPECT_FLOAT_EQ(cam.GetRecenterFrames(), 14.0f);
  EXPECT_NEAR(Angles(cam).y, before, 0.2f) << "the first frame only starts it";
  float previous = Angles(cam).y;
  // Called directly, so that the turn is measured without the other yaw changes Update makes.
  cam.StepRecenter();
  // Wrapping the difference keeps a step across the 180 degree seam at 75 instead of 285.
  const float turned = CameraWrapDegrees(CameraYawDegrees(Angles(cam).y) - CameraYawDegrees(previous));
  EXPECT_NEAR(std::fabs(turned), 75.0f, 1e-3f);
  cam.StepRecenter();
  // Two steps cover 150 degrees, and the third takes the remainder, below the 75 limit, without
  // overshooting.
  cam.StepRecenter();
  EXPECT_NEAR(Angles(cam).y, kPi * 0.9f, 1e-4f) << "reaches the character's yaw and stays";
}

TEST_F(FollowCameraTest, AutomaticYawWaitsAfterTheStickThenEasesIn) {
  cam.Reset();
  cam.SetAngles(Vec4(0, 0, 0, 0));
  const Vec4 eye(100 - 680, 0, 200, 0);  // the character lies at +x: the goal yaw is 90 degrees
  Vec4 a;
  float change = 0;
  // With no hold running, the change is the whole way to the goal. It serves as the reference for
  // the shares below.
  cam.UpdateAngles(a, change, Vec4(0, 0, 0, 0), eye, eye);
  const float full = change;
  EXPECT_NEAR(full, kPi / 2, 1e-4f);
  Pad(32767, 0);
  cam.Update();  // hold 70, then 69
  Pad(0, 0);
  // The share is (35 - hold) / 35, kept between 0 and 1. The steps bring the hold to 36, 35, 34,
  // 17 and -1, which gives 0, 0, 1/35, 18/35 and 1.
  const struct {
    int frames;
    float share;
  } steps[] = {{33, 0.0f}, {1, 0.0f}, {1, 1.0f / 35.0f}, {17, 18.0f / 35.0f}, {18, 1.0f}};
  float hold = cam.GetInputHold();
  EXPECT_FLOAT_EQ(hold, 69.0f);
  for (const auto& s : steps) {
    for (int i = 0; i < s.frames; ++i) cam.Update();
    hold -= static_cast<float>(s.frames);
    ASSERT_FLOAT_EQ(cam.GetInputHold(), hold);
    cam.UpdateAngles(a, change, Vec4(0, 0, 0, 0), eye, eye);
    EXPECT_NEAR(change, full * s.share, 1e-4f) << "hold " << hold;
  }
}

// The walking direction is the position minus home. The order of the two calls matters: the first,
// walking forwards, arms the hold that the second one triggers.
TEST_F(FollowCameraTest, WalkingTowardsTheCameraHoldsTheYawUntilThePlayerTurnsIt) {
  const Vec4 eye(100 - 680, 0, 200, 0);
  Vec4 a;
  float change = 0;
  player->PlaceHome(100, 0, 100);  // moved +z
  player->Turn(0);                 // facing +z: armed
  cam.UpdateAngles(a, change, Vec4(0, 0, 0, 0), eye, eye);
  EXPECT_NE(change, 0.0f);
  player->PlaceHome(100, 0, 300);  // moved -z while facing +z: walking backwards against the facing
  // The current yaw passed in is 0.3 rather than 0, so the result shows that the hold returns the
  // given angle and does not reset it.
  cam.UpdateAngles(a, change, Vec4(0, 0.3f, 0, 0), eye, eye);
  EXPECT_EQ(change, 0.0f) << "held";
  EXPECT_FLOAT_EQ(a.y, 0.3f);
}

TEST_F(FollowCameraTest, FastTurnsRollTheUpVectorUnlessThePlayerTurned) {
  const Vec4 base(0, 1, 0, 0), current(0, 1, 0, 0);
  Vec4 up;
  cam.ComputeUp(up, base, current, 0.0f, 0.01f);  // slow: no roll, stays up
  EXPECT_FLOAT_EQ(up.x, 0.0f);
  EXPECT_FLOAT_EQ(up.y, 1.0f);
  // The roll for a change of 1.0 is cut to 30 degrees. Blending 0.05 of it into the upright vector
  // gives x = -0.5 x 0.05 = -0.025.
  cam.ComputeUp(up, base, current, 0.0f, 1.0f);  // fast: capped at pi/6, blended 0.05 of the way
  const float roll = 0.5235988f;
  EXPECT_NEAR(up.x, -std::sin(roll) * 0.05f, 1e-4f);
  cam.SetTurnedThisFrame(1);
  cam.ComputeUp(up, base, current, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(up.x, 0.0f);
}

// One view is passed for all three eye and target pairs, so nothing moves between them and only
// the planes set in the fake stage change the result.
TEST_F(FollowCameraTest, CollisionKeepsTheEyeOutOfWallsCeilingsAndFloors) {
  cam.SetStage(FakeStageObject());
  const Vec4 eye(0, 100, -600, 0), target(0, 150, 0, 0);
  Vec4 e, t;
  int hit = 0;
  cam.Collide(eye, target, eye, target, eye, target, e, t, hit);
  EXPECT_EQ(hit, 0);

  stage.wallZ = -300.0f;  // between target and eye: the eye lands 3 in front of it
  cam.Collide(eye, target, eye, target, eye, target, e, t, hit);
  EXPECT_EQ(hit, 1);
  EXPECT_NEAR(e.z, -297.0f, 0.05f);
  // k is the part of the line to the target that the eye was pushed along, here about a half. The
  // target's height ends about midway between the new eye's height and 150.
  const float k = Vec3Distance(e, eye) / Vec3Distance(target, eye);
  EXPECT_NEAR(t.y, e.y * k + 150.0f * (1 - k), 1e-2f) << "the target height moves towards the eye";
  // The ground lies 30 below the eye already moved by the wall, so this needs both corrections in
  // one call, wall first.
  stage.groundY = e.y - 30.0f;  // ground within 50 below: 50 above it
  cam.Collide(eye, target, eye, target, eye, target, e, t, hit);
  EXPECT_NEAR(e.y, *stage.groundY + 50.0f, 1e-2f);
  stage.wallZ.reset();
  stage.groundY.reset();

  const Vec4 low(0, 120, -600, 0);
  stage.ceilingY = 175.0f;  // more than 50 above the eye: nothing
  cam.Collide(low, target, low, target, low, target, e, t, hit);
  EXPECT_EQ(hit, 0);
  stage.ceilingY = 160.0f;
  cam.Collide(low, target, low, target, low, target, e, t, hit);
  EXPECT_EQ(hit, 1);
  EXPECT_NEAR(e.y, 110.0f, 1e-2f) << "50 below the ceiling";
  stage.ceilingY.reset();

  stage.groundY = 80.0f;
  cam.Collide(eye, target, eye, target, eye, target, e, t, hit);
  EXPECT_EQ(hit, 1);
  EXPECT_NEAR(e.y, 130.0f, 1e-2f) << "50 above the floor";
  stage.groundY = 40.0f;  // 60 below the eye: left alone
  cam.Collide(eye, target, eye, target, eye, target, e, t, hit);
  EXPECT_EQ(hit, 0);
}

// The 60 frames include the 20 of the ease. The factor stays 1.5 while more than 20 are left, is
// 1.25 with 10 left and reaches 1 at frame 60.
TEST_F(FollowCameraTest, ZoomHoldsThenEasesBackAndIgnoresWeakerRequests) {
  cam.StartZoom(1.5f, 60, 20);
  for (int frame = 1; frame <= 70; ++frame) {
    cam.Update();
    const float left = 60.0f - frame;
    const float expect = left > 20 ? 1.5f : left > 0 ? 0.5f * left / 20.0f + 1.0f : 1.0f;
    ASSERT_NEAR(cam.GetZoomFactor(), expect, 1e-5f) << frame;
    if (frame == 10) {
      // The loop goes on with the first zoom's countdown, so an ignored request must not restart
      // the frames either.
      cam.StartZoom(1.2f, 60, 20);
      EXPECT_FLOAT_EQ(cam.GetZoomFactor(), 1.5f) << "weaker: ignored";
    }
  }
  cam.StartZoom(1.5f, 60, 20);
  cam.Update();
  cam.StartZoom(1.8f, 60, 20);
  EXPECT_FLOAT_EQ(cam.GetZoomFactor(), 1.8f) << "stronger: replaces";
}

TEST_F(FollowCameraTest, FollowingSmoothsTowardsTheCharacter) {
  cam.Reset();
  const Vec4 start = Eye(cam);
  player->Place(600, 0, 200);
  // Home moves along, or the 500 units between them would add the walk term and change the
  // distance of 612 expected at the end.
  player->PlaceHome(600, 0, 200);
  cam.Update();
  const Vec4 after = Eye(cam);
  EXPECT_GT(after.x, start.x);
  EXPECT_LT(after.x, 600.0f) << "one frame covers part of the way";
  for (int i = 0; i < 300; ++i) cam.Update();
  EXPECT_NEAR(Vec3Distance(Target(cam), Vec4(600, 150, 200, 0)), 0.0f, 1.0f);
  // Measured as a radius, because the automatic yaw may have swung the camera round the character
  // on the way.
  EXPECT_NEAR(std::hypot(Eye(cam).x - 600.0f, Eye(cam).z - 200.0f), 612.0f, 2.0f);
}

}  // namespace
