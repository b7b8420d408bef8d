// The lock-on, rail, view, first-person, stream and fix cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera_fixture.h"
#include "gamedata/view_mode.h"
#include "graphics/camera/fix_camera.h"
#include "graphics/camera/fps_camera.h"
#include "graphics/camera/lock_on_camera.h"
#include "graphics/camera/rail_camera.h"
#include "graphics/camera/stream_camera.h"
#include "graphics/camera/view_camera.h"
#include "graphics/kmd/ckcm.h"
#include "lib/kmd_writer.h"

namespace {

// Drives the lock-on, rail, view, first-person, fix and stream cameras through scripted scenes and
// checks the eye, target, angles and state they report. A typical test places a ScriptedCharacter,
// sets the pad or the stage, runs one of the camera's stepping methods and reads the result back
// through Eye, Target or Angles. Fixture members hold the characters and the camera, and the
// camera is handed pointers to those characters. Many checks depend on earlier calls in the same
// test, because smoothing, zoom, clocks and frame counts carry over from call to call.
constexpr float kPi = 3.14159265f;

// The camera getters fill an out parameter; these three wrappers return it by value, so that an
// expectation can read one component in place.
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

// ---- lock-on ----

class LockOnCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // The player serves as both the follow cast and the second cast. Setting the lock here starts
    // the frame count that the sub-mode test depends on.
    cam.SetFollowCast(&player, 0);
    cam.SetSecondCast(&player, 0);
    cam.SetLockTarget(&enemy, 0);
  }
  // The characters are declared before the camera, so they are destroyed after it and the pointers
  // it was given stay valid for its whole life.
  ScriptedCharacter player{0, 0, 0, 0};
  ScriptedCharacter enemy{0, 0, 300, 1};
  CLockOnCamera cam;
};

// The steps run on one camera without a reset, so each row depends on the rows before it. The
// distance 450 appears twice with opposite answers: coming from near it stays near, and after 650
// has forced far it stays far until 350.
TEST_F(LockOnCameraTest, NearAndFarSubModesWithHysteresisAfterTenFrames) {
  const struct {
    float distance;
    int frames;
    int near;
  } steps[] = {
      {300, 9, 0},  // the first 10 frames of a lock are far
      {300, 2, 1}, {450, 1, 1}, {650, 1, 0}, {450, 1, 0}, {350, 1, 1},
  };
  for (const auto& s : steps) {
    enemy.Place(0, 0, s.distance);
    // The expectations below see only the state after the last frame of a step. The first row ends
    // at frame 9, still far at distance 300; the second ends at frame 11, past the wait, and is
    // near.
    for (int i = 0; i < s.frames; ++i) cam.Update();
    EXPECT_EQ(cam.IsNear(), s.near) << s.distance;
    EXPECT_EQ(cam.GetSubMode(), s.near ? CLockOnCamera::kNear : CLockOnCamera::kFar);
  }
  // Fifteen updates have run by now, so a count above 10 shows that setting the same target and
  // point again did not restart it.
  cam.SetLockTarget(&enemy, 0);
  EXPECT_GT(cam.GetFramesSinceLockChange(), 10.0f) << "the same lock keeps its wait";
  cam.SetLockTarget(&enemy, 1);  // another point of the same target
  EXPECT_FLOAT_EQ(cam.GetFramesSinceLockChange(), 0.0f);
  cam.Update();
  // The enemy is still at 350, which counted as near a moment ago; the restarted wait forces far
  // again.
  EXPECT_EQ(cam.IsNear(), 0);
}

TEST_F(LockOnCameraTest, FramesThePlayerAndTheLockedPoint) {
  cam.SetLockTarget(&enemy, 1);
  Vec4 eye, target;
  cam.ComputeDesired(Vec4(0, 0, 0, 0), eye, target, 1.0f);
  // The player's chest at 144, the eye 600 behind it away from the point, 16 higher.
  EXPECT_NEAR(eye.x, 0.0f, 1e-3f);
  EXPECT_NEAR(eye.z, -600.0f, 1e-3f);
  EXPECT_NEAR(eye.y, 160.0f, 1e-3f);
  // The target lies 35 percent of the way from the player's origin to the locked point. With that
  // point at (0, 100, 300) this gives z = 105 and y = 35.
  EXPECT_NEAR(target.z, 300.0f * 0.35f, 1e-3f);
  EXPECT_NEAR(target.y, 100.0f * 0.35f, 1e-3f);
  EXPECT_FLOAT_EQ(enemy.published.y, 100.0f) << "point 1 goes to the HUD";

  // A part gauge above zero keeps point 1 as the aim. Once it is zero the aim falls back to point
  // 0 at height 0, and both the published position and the camera target drop with it, although
  // the lock still names point 1.
  enemy.partGauge = 5.0f;
  cam.ComputeDesired(Vec4(0, 0, 0, 0), eye, target, 1.0f);
  EXPECT_FLOAT_EQ(enemy.published.y, 100.0f);
  EXPECT_EQ(enemy.publishedKey, 0x1234u);
  enemy.partGauge = 0.0f;  // the part is broken: point 0
  cam.ComputeDesired(Vec4(0, 0, 0, 0), eye, target, 1.0f);
  EXPECT_FLOAT_EQ(enemy.published.y, 0.0f);
  EXPECT_NEAR(target.y, 0.0f, 1e-3f);
}

TEST_F(LockOnCameraTest, ExtraDistanceMovesByTenWithinItsRange) {
  Vec4 eye, target;
  float previous = cam.GetExtraDistance();
  EXPECT_EQ(previous, 0.0f);
  bool grew = false;
  // High above: the framing pulls out, up to 500.
  enemy.Place(0, 2000, 300);
  // Eighty calls at 10 each could cover 800, more than the whole range of 500, so the limits are
  // really put to the test.
  for (int i = 0; i < 80; ++i) {
    cam.ComputeDesired(Vec4(0, 0, 0, 0), eye, target, 1.0f);
    const float now = cam.GetExtraDistance();
    // Exact comparison works here because the value moves in whole tens, which a float holds
    // without rounding.
    EXPECT_TRUE(std::fabs(now - previous) == 10.0f || now == previous) << now << " after " << previous;
    EXPECT_GE(now, 0.0f);
    EXPECT_LE(now, 500.0f);
    grew = grew || now > previous;
    previous = now;
  }
  EXPECT_TRUE(grew);
  enemy.Place(0, 0, 3000);  // far ahead: it comes back in
  for (int i = 0; i < 80; ++i) cam.ComputeDesired(Vec4(0, 0, 0, 0), eye, target, 1.0f);
  EXPECT_EQ(cam.GetExtraDistance(), 0.0f);
}

TEST_F(LockOnCameraTest, OwnCollisionMovesTheEyeOnlyUpOrDownOffWalls) {
  cam.SetStage(FakeStageObject());
  const Vec4 eye(40, 100, -600, 0), target(0, 50, 100, 0);
  Vec4 e, t;
  // Starts at a value Collide would not produce, so that reading 0 afterwards proves the call
  // wrote it.
  int hit = 7;
  stage.ceilingY = 120.0f;
  cam.Collide(eye, target, eye, target, eye, target, e, t, hit);
  EXPECT_EQ(hit, 0) << "the lock-on camera never reports a hit";
  // The eye is held 50 below the ceiling: 120 - 50 = 70. Its x and z stay as they were.
  EXPECT_FLOAT_EQ(e.y, 70.0f);
  EXPECT_FLOAT_EQ(e.x, 40.0f);
  EXPECT_FLOAT_EQ(e.z, -600.0f);
  // Each obstacle is cleared before the next is set, so every result comes from one surface alone.
  stage.ceilingY.reset();
  stage.groundY = -10.0f;  // an eye low by the floor rises to 50 above it
  const Vec4 low(40, 20, -600, 0);
  cam.Collide(low, target, low, target, low, target, e, t, hit);
  // The floor at -10 plus the clearance of 50 gives 40, up from 20.
  EXPECT_FLOAT_EQ(e.y, 40.0f);
  EXPECT_FLOAT_EQ(e.x, 40.0f);
  stage.groundY.reset();
  stage.wallZ = -300.0f;  // a wall between the player's middle and the eye
  cam.Collide(eye, target, eye, target, eye, target, e, t, hit);
  // The eye comes forward from -600 to 5 on the player's side of the wall at -300.
  EXPECT_NEAR(e.z, -295.0f, 0.1f);
  EXPECT_EQ(hit, 0);
}

// ---- rail ----

// A rail of straight points along x, in memory region 4 as a rail loader
// would leave it.
void BuildRail(CRailCamera& cam, const std::vector<Vec4>& points, const std::vector<CRailCamera::SegmentSphere>& s) {
  // Offsets count from the start of the block: a 16-byte header, then one rail record, then the
  // points. The header holds the record table's offset at byte 4 and the point table's at byte 12.
  const std::uint32_t railTable = 16, pointTable = railTable + kRailRecordBytes;
  const std::uint32_t size = pointTable + kRailPointBytes * static_cast<std::uint32_t>(points.size());
  auto* data = static_cast<std::uint8_t*>(RegionAlloc(4, static_cast<std::int32_t>(size), 16));
  ASSERT_NE(data, nullptr);
  // Everything not written below must read as zero, including the rest of the header and whatever
  // follows the 12 bytes of x, y and z in each point.
  std::memset(data, 0, size);
  std::memcpy(data + 4, &railTable, 4);
  std::memcpy(data + 12, &pointTable, 4);
  // The second word is the number of points on the rail.
  const std::int32_t record[4] = {0, static_cast<std::int32_t>(points.size()), 0, 0};
  std::memcpy(data + railTable, record, sizeof record);
  for (std::size_t i = 0; i < points.size(); ++i) std::memcpy(data + pointTable + i * kRailPointBytes, &points[i], 12);
  auto* paths = static_cast<RailObject*>(RegionAlloc(4, sizeof(RailObject), 16));
  // RegionAlloc hands back raw memory, so the object is constructed in place before its fields are
  // set.
  new (paths) RailObject();
  // With identity placement and inverse, the rail's own coordinates are world coordinates, so
  // tests can compare positions directly.
  Mat44SetIdentity(paths->placement);
  Mat44SetIdentity(paths->inverse);
  paths->data = data;
  paths->data_size = size;
  auto* cursors = static_cast<RailPosition*>(RegionAlloc(4, sizeof(RailPosition), 16));
  new (cursors) RailPosition();
  // One sphere list per rail, with its length in the matching entry of counts. The callers pass
  // one sphere per segment, so three points go with two spheres.
  auto** spheres = static_cast<CRailCamera::SegmentSphere**>(RegionAlloc(4, sizeof(void*), 16));
  spheres[0] = static_cast<CRailCamera::SegmentSphere*>(
      RegionAlloc(4, static_cast<std::int32_t>(sizeof(CRailCamera::SegmentSphere) * s.size()), 16));
  for (std::size_t i = 0; i < s.size(); ++i) spheres[0][i] = s[i];
  auto* counts = static_cast<int*>(RegionAlloc(4, sizeof(int), 16));
  counts[0] = static_cast<int>(s.size());
  cam.SetRails(paths, cursors, spheres, counts, 1);
}

class RailCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    cam.SetFollowCast(&player);
  }
  void TearDown() override {
    // Runs after every test, including the one without rails and the one that has already released
    // them, so Release must accept both.
    cam.Release();
    CameraTest::TearDown();
  }
  ScriptedCharacter player{500, 0, 300};
  CRailCamera cam;
};

TEST_F(RailCameraTest, WithoutRailsNothingIsFound) {
  EXPECT_FALSE(cam.FindRail(Vec4(0, 0, 0, 1)));
  // Both start at 5, so the zeros below must have been written by the call.
  int rail = 5, segment = 5;
  cam.FindNearestSegment(Vec4(0, 0, 0, 1), rail, segment);
  EXPECT_EQ(rail, 0);
  EXPECT_EQ(segment, 0);
}

TEST_F(RailCameraTest, OnARailInsideASphereAndWithin1200OfThePath) {
  BuildRail(cam, {Vec4(0, 0, 0, 1), Vec4(1000, 0, 0, 1), Vec4(2000, 0, 0, 1)},
            {{Vec4(500, 0, 0, 1), 2000.0f}, {Vec4(1500, 0, 0, 1), 600.0f}});
  // Two conditions must hold. At z = 1100 the point is inside the first sphere (radius 2000) and
  // under 1200 from the path; at 1300 only the sphere test passes; at 2500 neither does.
  EXPECT_TRUE(cam.FindRail(Vec4(500, 0, 1100, 1)));
  EXPECT_FALSE(cam.FindRail(Vec4(500, 0, 1300, 1))) << "inside the sphere, 1300 from the path";
  EXPECT_FALSE(cam.FindRail(Vec4(500, 0, 2500, 1))) << "outside every sphere";
  int rail = -1, segment = -1;
  cam.FindNearestSegment(Vec4(1500, 0, 100, 1), rail, segment);
  EXPECT_EQ(segment, 1);
  cam.FindNearestSegment(Vec4(5000, 0, 0, 1), rail, segment);
  EXPECT_EQ(segment, 1) << "outside every sphere: the closest segment";
}

TEST_F(RailCameraTest, FollowsAlongTheRailAndJumpsToANewSegment) {
  BuildRail(cam, {Vec4(0, 0, 0, 1), Vec4(1000, 0, 0, 1), Vec4(2000, 0, 0, 1)},
            {{Vec4(500, 0, 0, 1), 700.0f}, {Vec4(1500, 0, 0, 1), 700.0f}});
  cam.Reset();
  // The eye sits at the point of the rail nearest the player, (500, 0, 0), while the target is 100
  // above the player's own position.
  EXPECT_NEAR(Eye(cam).x, 500.0f, 1e-3f);
  EXPECT_NEAR(Eye(cam).z, 0.0f, 1e-3f);
  EXPECT_NEAR(Target(cam).x, 500.0f, 1e-3f);
  EXPECT_NEAR(Target(cam).y, 100.0f, 1e-3f);
  EXPECT_NEAR(Target(cam).z, 300.0f, 1e-3f);
  player.Turn(kPi / 2);  // facing +x: the target leads by a third of the distance
  cam.Reset();
  // Eye and player are 300 apart, so the lead is 100 and x goes from 500 to 600.
  EXPECT_NEAR(Target(cam).x, 600.0f, 1e-2f);
  player.Place(800, 0, 300);
  cam.Update();
  EXPECT_GT(Eye(cam).x, 500.0f);
  EXPECT_LT(Eye(cam).x, 800.0f) << "smoothed along the rail";
  EXPECT_EQ(cam.GetCurrentSegment(), 0);
  // At x = 1600 the player has left the first sphere, being about 1140 from its centre against a
  // radius of 700, and is about 316 from the centre of the second.
  player.Place(1600, 0, 300);
  cam.Update();
  EXPECT_EQ(cam.GetCurrentSegment(), 1);
  EXPECT_NEAR(Eye(cam).x, 1600.0f, 1e-2f) << "a new segment: placed without smoothing";
  cam.Release();
  EXPECT_EQ(cam.GetRailCount(), 0);
  EXPECT_FALSE(cam.FindRail(Vec4(1600, 0, 300, 1)));
}

// ---- view ----

class ViewCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // The focus cast is state outside the camera, as is the view mode flag that Enter sets.
    // TearDown undoes both; otherwise later tests would see the flag and a pointer to a destroyed
    // player.
    SetPartyFocusCast(&player);
    cam.SetFollowCast(&player, 0);
    cam.Enter();
  }
  void TearDown() override {
    SetPartyFocusCast(nullptr);
    ClearViewModeFlag();
    CameraTest::TearDown();
  }
  ScriptedCharacter player{0, 0, 0};
  CViewCamera cam;
};

TEST_F(ViewCameraTest, EnterSetsTheViewModeFlagAndTheFraming) {
  EXPECT_TRUE(GetViewModeFlag());
  EXPECT_FLOAT_EQ(cam.GetZoom(), 1.0f);
  EXPECT_EQ(GetViewPointFlag(), 1) << "the line to the alternative point is clear";
}

TEST_F(ViewCameraTest, ZoomButtonsAndDirectionsMoveTheFramingWithinLimits) {
  for (int i = 0; i < 50; ++i) {
    Pad(0, 0, kPadY);  // triangle
    cam.HandleInput();
    // Forty calls raise the zoom from 1 to 2, an average of 0.025 each. The remaining ten run into
    // the upper limit.
    if (i == 39) {
      EXPECT_NEAR(cam.GetZoom(), 2.0f, 1e-4f);
    }
  }
  EXPECT_FLOAT_EQ(cam.GetZoom(), CViewCamera::kZoomMax);
  for (int i = 0; i < 80; ++i) {
    Pad(0, 0, kPadX);  // square
    cam.HandleInput();
  }
  EXPECT_FLOAT_EQ(cam.GetZoom(), CViewCamera::kZoomMin);
  for (int i = 0; i < 10; ++i) {
    Pad(0, 0, kPadDpadRight | kPadDpadUp);
    cam.HandleInput();
  }
  // Ten calls move each offset by 50, so 5 per call; right is negative on the side offset and up
  // is positive on the focus height.
  EXPECT_FLOAT_EQ(cam.GetSideOffset(), -50.0f);
  EXPECT_FLOAT_EQ(cam.GetFocusOffsetY(), 50.0f);
  // The side offset must first climb back from -50 through zero, then stops at its positive limit,
  // while the height stops at 200.
  for (int i = 0; i < 200; ++i) {
    Pad(0, 0, kPadDpadLeft | kPadDpadUp);
    cam.HandleInput();
  }
  EXPECT_FLOAT_EQ(cam.GetSideOffset(), CViewCamera::kSideLimit);
  EXPECT_FLOAT_EQ(cam.GetFocusOffsetY(), 200.0f);
  for (int i = 0; i < 60; ++i) {
    Pad(0, -32767);
    cam.HandleInput();
  }
  EXPECT_FLOAT_EQ(Angles(cam).x, CViewCamera::kPitchLimit);
}

TEST_F(ViewCameraTest, ShouldersStepTheMemberAndSnapToTheNewFraming) {
  // The hook lambda captures nothing and can reach this list only because it is static. Being
  // static, it also outlives one run, hence the clear.
  static std::vector<int> steps;
  steps.clear();
  // Starts from the current hooks so that only the member selection is replaced.
  CameraCharaHooks hooks = GetCameraCharaHooks();
  hooks.selectViewedMember = [](int direction) { steps.push_back(direction); };
  SetCameraCharaHooks(hooks);
  // Zooms in first, so that the later return to 1 shows a real restart of the framing.
  for (int i = 0; i < 5; ++i) {
    Pad(0, 0, kPadY);
    cam.Update();
  }
  ASSERT_GT(cam.GetZoom(), 1.0f);
  Pad(0, 0, kPadRightShoulder);
  // The move comes before the update, so the step, the fresh framing and the snap all have to
  // happen within that single call.
  player.Place(400, 0, 0);  // the new member stands elsewhere
  cam.Update();
  Pad(0, 0, 0);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0], 1);
  EXPECT_FLOAT_EQ(cam.GetZoom(), 1.0f) << "the framing starts afresh";
  EXPECT_FALSE(cam.IsSnapPending());
  EXPECT_NEAR(Target(cam).x, 400.0f, 1e-3f) << "no smoothing after a step";
  Pad(0, 0, kPadLeftShoulder);
  cam.Update();
  // The hook receives 0 for the left shoulder and 1 for the right, not a signed step.
  EXPECT_EQ(steps.back(), 0);
}

TEST_F(ViewCameraTest, AFloorUnderTheEyeLiftsItKeepingTheDistance) {
  cam.SetStage(FakeStageObject());
  stage.groundY = -50.0f;
  const Vec4 target(0, 100, 0, 0), eye(0, -60, -680, 0), desiredEye(0, 100, -680, 0);
  Vec4 e, t;
  int hit = 0;
  cam.Collide(eye, target, desiredEye, target, eye, target, e, t, hit);
  EXPECT_EQ(hit, 1);
  // The eye ends 3 above the floor at -50.
  EXPECT_NEAR(e.y, -47.0f, 1e-3f);
  // The distance kept is that of the desired eye, 680, not the roughly 699 of the sunken one.
  // Lifting the eye therefore has to shorten its horizontal reach.
  EXPECT_NEAR(Vec3Distance(e, t), 680.0f, 1e-2f);
  EXPECT_NEAR(e.x, 0.0f, 1e-3f);
}

// ---- first person ----

TEST_F(CameraTest, FirstPersonLooksFromTheHeadWithinFortyFiveDegrees) {
  ScriptedCharacter player(100, 0, 50);
  CFpsCamera cam;
  cam.SetDefaults(CCamera::kViewAngles, CCamera::kPerspective);
  cam.SetEye(Vec4(1, 2, 3, 1));
  cam.Update();
  EXPECT_FLOAT_EQ(Eye(cam).x, 1.0f) << "no cast: the eye stays";
  cam.SetFollowCast(&player);
  EXPECT_EQ(cam.GetHeadJoint(), 3);
  cam.Update();
  EXPECT_NEAR(Eye(cam).x, 100.0f, 1e-3f);
  EXPECT_NEAR(Eye(cam).y, 150.0f, 1e-3f);
  EXPECT_NEAR(Eye(cam).z, 70.0f, 1e-3f) << "20 in front of the head";
  // At yaw 0 an angles camera looks down -z, so facing +z with the player takes half a turn.
  EXPECT_NEAR(Angles(cam).y, kPi, 1e-5f);

  Pad(32767, 0);
  Vec4 raw;
  ASSERT_TRUE(ReadStick(&raw, 1, 32)) << raw.x;
  cam.UpdateLook();
  // Pushing right lowers the yaw, by about 0.0524 radians (3 degrees) per call for each unit of
  // stick reading.
  EXPECT_NEAR(cam.GetLook().y, -raw.x * 0.05235988f, 1e-6f);
  for (int i = 0; i < 40; ++i) cam.UpdateLook();
  EXPECT_FLOAT_EQ(cam.GetLook().y, -CFpsCamera::kLookLimit);
  Pad(0, -32767);
  for (int i = 0; i < 40; ++i) cam.UpdateLook();
  // Only the size of the pitch is checked, not its sign.
  EXPECT_FLOAT_EQ(std::fabs(cam.GetLook().x), CFpsCamera::kLookLimit);
  cam.Reset();
  EXPECT_EQ(cam.GetLook().y, 0.0f);
}

// ---- fix ----

TEST(FixCamera, TakesTheViewItIsGivenWithItsOwnLens) {
  CFixCamera cam;
  // The target comes first and the eye second. No Update follows, so the checks below read what
  // SetView itself left behind.
  cam.SetView(Vec4(0, 100, 0, 1), Vec4(0, 200, -500, 1));
  EXPECT_FLOAT_EQ(Eye(cam).z, -500.0f);
  EXPECT_FLOAT_EQ(Target(cam).y, 100.0f);
  EXPECT_FLOAT_EQ(cam.GetFov(), 0.8975979f);
  float n, f;
  cam.GetNearFar(n, f);
  EXPECT_FLOAT_EQ(f, 100000.0f);
  Mat44 view;
  cam.GetViewMatrix(view);
  Vec4 p;
  Vec3TransformPoint(p, Vec4(0, 200, -500, 1), view);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f) << "SetView rebuilds the view";
}

// ---- stream ----

// A cut of `frames` frames whose eye moves 10 along x per frame, 100 back on z.
struct Cut {
  explicit Cut(int frames) {
    tools::KmoSource s;
    s.frameCount = static_cast<std::int16_t>(frames);
    s.tracks.resize(3);
    for (int f = 0; f < frames; ++f)
      s.tracks[0].channels[0].push_back({static_cast<std::uint16_t>(f), 10.0f * static_cast<float>(f)});
    // A single key holds z at -100 for the whole cut, whereas x has a key on every frame.
    s.tracks[0].channels[2] = {{0, -100.0f}};
    bytes = tools::WriteKcm(s, tools::KcmLensSource{});
    // The result is stored because gtest's ASSERT macros cannot be used in a constructor; a test
    // can assert on it afterwards.
    loaded = kcm.Load(bytes.data(), bytes.size(), "cut");
  }
  // The eye the cut shows at time t.
  Vec4 EyeAt(float t) {
    // A separate player with its own output matrices answers the question, so the clock of the cut
    // under test is not disturbed. Speed 0 lets Update evaluate the pose without moving past t.
    CKcm probe;
    probe.Load(bytes.data(), bytes.size(), "probe");
    Mat44 out[3];
    probe.SetOutput(out, 3);
    probe.SetSpeed(0);
    probe.SetTime(t);
    probe.Update();
    Vec4 e;
    probe.GetEye(e);
    return e;
  }
  std::vector<std::uint8_t> bytes;
  CKcm kcm;
  bool loaded = false;
};

class StreamCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    cam.SetWorkBlock(block);
  }
  Mat44 block[3];
  CStreamCamera cam;
};

TEST_F(StreamCameraTest, StartShowsTheFirstFrameAndTheClockRunsFromTheNextStep) {
  cam.SetEye(Vec4(5, 6, 7, 1));
  cam.Start(nullptr, 0, 0, -1);
  EXPECT_FLOAT_EQ(Eye(cam).x, 5.0f) << "no motion: unchanged";
  EXPECT_TRUE(cam.IsFinished());

  Cut cut(30);
  ASSERT_TRUE(cut.loaded);
  // The third argument is the starting frame: the motion's clock reads 4 at once and the eye
  // already shows that frame.
  cam.Start(&cut.kcm, 0, 4, -1);
  EXPECT_FLOAT_EQ(cut.kcm.GetTime(), 4.0f);
  EXPECT_FLOAT_EQ(Eye(cam).x, cut.EyeAt(4).x);
  EXPECT_FLOAT_EQ(cam.GetSpeedFactor(), 1.0f);
  cam.Step();
  EXPECT_FLOAT_EQ(cut.kcm.GetTime(), 5.0f);
  // A step shows the time it started with and then advances the clock, so the picture trails the
  // clock by one frame.
  EXPECT_FLOAT_EQ(Eye(cam).x, cut.EyeAt(4).x);
  cam.Step();
  EXPECT_FLOAT_EQ(Eye(cam).x, cut.EyeAt(5).x);
  EXPECT_FALSE(cam.IsFinished());
  for (int i = 0; i < 40; ++i) cam.Step();
  EXPECT_TRUE(cam.IsFinished());
}

TEST_F(StreamCameraTest, ACutRelativeToACharacterTurnsAndMovesWithIt) {
  Cut cut(30);
  ScriptedCharacter actor(1000, 0, 500);
  actor.Turn(kPi / 2);
  // The cast must be set before Start, because Start already places the first frame relative to
  // it.
  cam.SetFollowCast(&actor);
  cam.Start(&cut.kcm, 0, 0, -1);
  const Vec4 local = cut.EyeAt(0);
  // A quarter turn about y takes local (x, z) to (z, -x).
  EXPECT_NEAR(Eye(cam).x, 1000.0f + local.z, 1e-2f);
  EXPECT_NEAR(Eye(cam).z, 500.0f - local.x, 1e-2f);
}

TEST_F(StreamCameraTest, MotionLockedCutShowsTheCharactersFrameAndEndsWithItsMotion) {
  Cut cut(30);
  ScriptedCharacter actor(0, 0, 0);
  cam.SetFollowCast(&actor);
  cam.SetSyncMode(CStreamCamera::kMotionLocked);
  cam.Start(&cut.kcm, 0, 0, -1);
  // The character's frame replaces the camera's own clock, and the fraction is dropped: 12.7 shows
  // frame 12.
  actor.motionFrame = 12.7f;
  cam.Step();
  EXPECT_FLOAT_EQ(Eye(cam).x, cut.EyeAt(12).x);
  EXPECT_FALSE(cam.IsFinished());
  actor.motionEnded = true;
  // No step is needed in between; IsFinished sees the character's state directly.
  EXPECT_TRUE(cam.IsFinished()) << "the character's motion ended with frames left";
}

}  // namespace
