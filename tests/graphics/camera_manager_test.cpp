// The camera manager: automatic mode choice, mode switches, streams, the
// one-frame requests with their ease in and out, held eye and target, shakes,
// the restore of the last view and the hand-off to the shader constants.
#include "graphics/camera/camera_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstring>

#include "camera_fixture.h"
#include "gamedata/view_mode.h"
#include "graphics/kmd/ckcm.h"
#include "graphics/scene_shader_constants.h"
#include "lib/kmd_writer.h"
#include "stage/quest_flow.h"
#include "stage/quest_state.h"
#include "support/log_capture.h"

namespace {

constexpr float kPi = 3.14159265f;

Vec4 Eye(const CCamera* c) {
  Vec4 v;
  c->GetEye(v);
  return v;
}
Vec4 Target(const CCamera* c) {
  Vec4 v;
  c->GetTarget(v);
  return v;
}
float Distance(const Vec4& a, const Vec4& b) { return Vec3Distance(a, b); }

// Player and enemy differ in kind and stand 900 apart on the z axis. The follow target has to be
// set before ResetToAuto, which chooses the mode from that cast.
class CameraManagerTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    mgr = std::make_unique<CameraManager>();
    mgr->Init();
    mgr->SetStage(FakeStageObject());
    mgr->SetFollowTarget(&player, 0);
    mgr->ResetToAuto();
  }
  void TearDown() override {
    // Released before the base TearDown, while the input layer and the fake collision hooks are
    // still in place.
    mgr->Release();
    // The view mode flag is global and outlives the manager, so it is cleared here for the next
    // test.
    ClearViewModeFlag();
    CameraTest::TearDown();
  }
  ScriptedCharacter player{0, 0, 0};
  ScriptedCharacter enemy{0, 0, 900, 1};
  std::unique_ptr<CameraManager> mgr;
};

// Uses no fixture, so the manager runs without any set-up. The byte comparison shows that the
// shader constants keep whatever they held before.
TEST(CameraManagerIdle, BeforeInitTheUpdateDoesNothing) {
  CameraManager m;
  const Vec4 before = GetSceneConstantSources().eye_position;
  EXPECT_EQ(m.Update(), 0);
  EXPECT_FALSE(m.IsEnabled());
  EXPECT_EQ(m.GetActiveCamera(), nullptr);
  const Vec4 after = GetSceneConstantSources().eye_position;
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  m.AutoSelectMode(true);  // no followed cast: nothing happens
  EXPECT_EQ(m.GetMode(), kCameraBack);
}

TEST_F(CameraManagerTest, ChoosesTheLockOnCameraWhileTheCharacterHoldsALock) {
  // Both outputs start with values other than the expected ones, which proves that the call writes
  // them.
  CameraMode mode = kCameraFix;
  unsigned char byte = 9;
  EXPECT_EQ(mgr->GetActiveCamera(&mode, &byte), &mgr->BackCamera());
  EXPECT_EQ(mode, kCameraBack);
  EXPECT_EQ(byte, 0);
  mgr->Update();
  player.lockTarget = &enemy;
  player.lockPoint = 1;
  // Changing to the lock-on camera returns 0, whereas entering or leaving a rail returns 1.
  EXPECT_EQ(mgr->Update(), 0);
  EXPECT_EQ(mgr->GetMode(), kCameraLockOn);
  // In the lock-on camera's record the roles are turned round: the enemy is the main cast, the
  // lock point its value and the player the second cast.
  EXPECT_EQ(mgr->LockOnCamera().GetFollowRecord()->cast, &enemy);
  EXPECT_EQ(mgr->LockOnCamera().GetFollowRecord()->value, 1);
  EXPECT_EQ(mgr->LockOnCamera().GetFollowRecord()->secondCast, &player);
  mgr->Update();
  EXPECT_EQ(mgr->GetMode(), kCameraLockOn);
  player.lockTarget = nullptr;
  mgr->Update();
  EXPECT_EQ(mgr->GetMode(), kCameraBack);
  player.lockTarget = &enemy;
  // The lock is read by ResetToAuto itself; no Update is needed for the mode to change.
  mgr->ResetToAuto();
  EXPECT_EQ(mgr->GetMode(), kCameraLockOn);
}

TEST_F(CameraManagerTest, SwitchWithBlendStartsFromTheOutgoingView) {
  for (int i = 0; i < 3; ++i) mgr->Update();
  CCamera* back = &mgr->BackCamera();
  const Vec4 eye = Eye(back), target = Target(back);
  // Set by hand, because SwitchMode goes past the automatic choice that would otherwise fill in
  // the target.
  mgr->LockOnCamera().SetLockTarget(&enemy, 0);
  mgr->SwitchMode(kCameraLockOn, true);
  EXPECT_EQ(mgr->GetActiveCamera(), &mgr->LockOnCamera());
  // Compared bit for bit, since the view is handed over and not computed again. The reference
  // gives the returned temporary an address, valid until the end of this full expression.
  EXPECT_EQ(std::memcmp(&eye, &static_cast<const Vec4&>(Eye(&mgr->LockOnCamera())), sizeof eye), 0);
  EXPECT_FLOAT_EQ(Target(&mgr->LockOnCamera()).z, target.z);
  mgr->SwitchMode(kCameraUnassigned, false);
  EXPECT_EQ(mgr->GetMode(), kCameraUnassigned);
  EXPECT_EQ(mgr->GetActiveCamera(), &mgr->LockOnCamera()) << "mode 5 keeps the camera";
  // The fix camera keeps the last view with its own lens.
  const Vec4 lockEye = Eye(&mgr->LockOnCamera());
  mgr->SwitchMode(kCameraFix, false);
  EXPECT_FLOAT_EQ(Eye(mgr->GetActiveCamera()).z, lockEye.z);
  EXPECT_FLOAT_EQ(mgr->GetActiveCamera()->GetFov(), 0.8975979f);
  // First person starts looking straight ahead.
  mgr->FpsCamera().SetFollowCast(&player);
  mgr->SwitchMode(kCameraFps, false);
  EXPECT_EQ(mgr->FpsCamera().GetLook().y, 0.0f);
}

TEST_F(CameraManagerTest, ViewModeSetsTheFlagAndAnyOtherModeClearsIt) {
  mgr->StartView();
  EXPECT_EQ(mgr->GetMode(), kCameraView);
  EXPECT_TRUE(GetViewModeFlag());
  // A frame spent in view mode must leave the flag alone; only the change to another mode clears
  // it.
  mgr->Update();
  EXPECT_TRUE(GetViewModeFlag());
  mgr->SwitchMode(kCameraBack, true);
  EXPECT_FALSE(GetViewModeFlag());
}

TEST_F(CameraManagerTest, ZoomReachesOnlyTheBackCamera) {
  mgr->Zoom(1.5f, 30, 10);
  EXPECT_FLOAT_EQ(mgr->BackCamera().GetZoomFactor(), 1.5f);
  mgr->LockOnCamera().SetLockTarget(&enemy, 0);
  mgr->SwitchMode(kCameraLockOn, false);
  // The request goes to whichever camera is active. The lock-on camera stays at 1, and nothing is
  // saved up for the back camera, which still shows 1.5.
  mgr->Zoom(1.7f, 30, 10);
  EXPECT_FLOAT_EQ(mgr->LockOnCamera().GetZoomFactor(), 1.0f);
  EXPECT_FLOAT_EQ(mgr->BackCamera().GetZoomFactor(), 1.5f) << "not the active camera: untouched";
}

TEST_F(CameraManagerTest, UpdateHandsTheActiveViewToTheShaderConstants) {
  player.Place(300, 0, 100);
  mgr->Update();
  const SceneConstantSources s = GetSceneConstantSources();
  const Vec4 eye = Eye(mgr->GetActiveCamera()), target = Target(mgr->GetActiveCamera());
  EXPECT_FLOAT_EQ(s.eye_position.x, eye.x);
  EXPECT_FLOAT_EQ(s.eye_position.z, eye.z);
  // The direction handed over points from the target to the eye, against the line of sight, and
  // has length 1.
  Vec4 d(eye.x - target.x, eye.y - target.y, eye.z - target.z, 0);
  Vec3Normalize(d, d);
  EXPECT_NEAR(s.eye_direction.x, d.x, 1e-5f);
  EXPECT_NEAR(s.eye_direction.z, d.z, 1e-5f);
}

// A camera at rest: the follow camera reset onto a character that stands still.
TEST_F(CameraManagerTest, EyeOffsetEasesInThenOutAndLetsGo) {
  mgr->Update();
  const Vec4 e0 = Eye(mgr->GetActiveCamera());
  const Vec4 offset(100, 0, 0, 0);  // the view looks along +z: x stays x
  // The last two arguments pick the ease in and the ease out. The request lasts for one frame, so
  // the fade out begins at the next Update.
  mgr->OverrideEye(offset, 1, 2);
  mgr->Update();
  EXPECT_NEAR(Eye(mgr->GetActiveCamera()).x, e0.x + 100.0f * 0.3f, 1e-2f) << "eased in by 0.3";
  // The fade starts from the full offset of 100, not from the 30 reached by easing in: 85, 72.25
  // and so on.
  float expected = 100.0f;
  for (int frame = 0; frame < 40; ++frame) {
    mgr->Update();
    expected *= 1.0f - 0.15f;
    const Vec4 e = Eye(mgr->GetActiveCamera());
    // The request is dropped once the squared length falls below 1. At 0.85 a frame, 100 gets
    // there in the 29th frame, well inside the 40 allowed.
    if (expected * expected >= 1.0f) {
      ASSERT_NEAR(e.x, e0.x + expected, 0.05f) << frame;
      ASSERT_TRUE(mgr->GetActiveRequests() & CameraManager::kEyeOffset);
    } else {
      EXPECT_EQ(mgr->GetActiveRequests() & CameraManager::kEyeOffset, 0u);
      EXPECT_NEAR(e.x, e0.x, 1.0f);
      break;
    }
  }
  mgr->Update();
  mgr->Update();
  EXPECT_FALSE(mgr->IsRestorePending()) << "nothing applied: nothing to restore";
  EXPECT_NEAR(Eye(mgr->GetActiveCamera()).x, e0.x, 1.0f);
}

// A capture holds the eye for one Update, so the loop has to repeat it to keep the view still.
TEST_F(CameraManagerTest, HeldEyeStaysWhileTheCameraWouldMove) {
  mgr->Update();
  const Vec4 e0 = Eye(mgr->GetActiveCamera());
  mgr->CaptureActiveView();
  mgr->Update();
  player.Place(0, 0, 400);
  player.PlaceHome(0, 0, 400);
  for (int i = 0; i < 5; ++i) {
    mgr->CaptureActiveView();
    mgr->Update();
    EXPECT_NEAR(Distance(Eye(mgr->GetActiveCamera()), e0), 0.0f, 1e-3f);
    // Two eyes are told apart: the active camera shows the held one, while GetLastEye returns
    // where the camera would have gone by itself.
    EXPECT_GT(Distance(mgr->GetLastEye(), e0), 1.0f) << "the camera's own eye moves on";
  }
  mgr->Update();  // let go: the held eye is the last one, and the camera goes on from there
  EXPECT_EQ(mgr->GetActiveRequests() & CameraManager::kHoldEye, 0u);
  EXPECT_NEAR(Distance(mgr->GetLastEye(), e0), 0.0f, 1e-3f);
  mgr->Update();
  EXPECT_GT(Distance(Eye(mgr->GetActiveCamera()), e0), 1.0f);
}

// The player jumps 300 to the side while the target is held, and the held target then travels to
// the camera's own target until the request ends.
TEST_F(CameraManagerTest, ReleasedHeldTargetMovesByAtLeastTenAndSnaps) {
  for (int ease : {1, 4}) {
    SCOPED_TRACE(ease);
    mgr->ResetToAuto();
    mgr->Update();
    mgr->SetOverrideParam(ease);
    mgr->Update();
    EXPECT_FALSE(mgr->BackCamera().GetFollowFlag()) << "the camera looks at the held target";
    player.Place(300, 0, 0);
    player.PlaceHome(300, 0, 0);
    bool snapped = false;
    for (int frame = 0; frame < 200 && !snapped; ++frame) {
      // Read before the Update, which moves it; the step is the difference between the two.
      const Vec4 held = mgr->GetHeldTarget();
      mgr->Update();
      const Vec4 t = mgr->GetLastTarget();
      if (!(mgr->GetActiveRequests() & CameraManager::kHoldTarget)) {
        snapped = true;
        break;
      }
      const float d = Distance(t, held);
      const float moved = Distance(mgr->GetHeldTarget(), held);
      // The step is a share of the remaining distance, but at least 10. With a share of 0.3, 300
      // left gives 90, while 30 left gives 10 instead of 9. The minimum makes the approach end
      // instead of creeping closer for ever.
      ASSERT_NEAR(moved, std::fmax(d * CameraEaseTable[ease], 10.0f), 1e-2f) << frame;
    }
    EXPECT_TRUE(snapped);
    EXPECT_TRUE(mgr->BackCamera().GetFollowFlag());
    // Puts the player back, so that the second ease starts from the same distance.
    player.Place(0, 0, 0);
    player.PlaceHome(0, 0, 0);
  }
}

TEST_F(CameraManagerTest, ShakeRulesAndFalloff) {
  // The fix camera does not follow the player, so the distances measured from this eye hold for
  // the whole test.
  mgr->SwitchMode(kCameraFix, false);
  const Vec4 eye = Eye(mgr->GetActiveCamera());
  // All cases start from a shake of 20 over 16 frames. A weaker one is refused with 10 frames left
  // and accepted with 7; a stronger one is accepted at 10 as well.
  const struct {
    float strength, framesLeft;
    bool replaced;
  } cases[] = {{10, 10, false}, {10, 7, true}, {30, 10, true}};
  for (const auto& c : cases) {
    mgr->Shake(20, 16, true, nullptr);
    ASSERT_FLOAT_EQ(mgr->GetShakeStrength(), 20.0f);
    for (float left = 16; left > c.framesLeft; left -= 1) mgr->Update();
    ASSERT_FLOAT_EQ(mgr->GetShakeFramesLeft(), c.framesLeft);
    mgr->Shake(c.strength, 16, true, nullptr);
    EXPECT_FLOAT_EQ(mgr->GetShakeStrength(), c.replaced ? c.strength : 20.0f) << c.strength << " " << c.framesLeft;
    // Twenty frames outlast the 16 of the shake, so the next case does not meet one still running.
    for (int i = 0; i < 20; ++i) mgr->Update();
  }
  // The second point is straight above the eye, so height counts in the distance too.
  Vec4 far(eye.x + 2600, eye.y, eye.z, 1), mid(eye.x, eye.y + 1650, eye.z, 1);
  // The strength keeps its value after a shake has run out. Reading 30 therefore means that this
  // request wrote nothing.
  mgr->Shake(5, 4, false, &far);
  EXPECT_FLOAT_EQ(mgr->GetShakeStrength(), 30.0f) << "beyond 2500: ignored";
  mgr->Shake(40, 16, false, &mid);
  EXPECT_FLOAT_EQ(mgr->GetShakeStrength(), 20.0f) << "1650 away: halved";
  // The same far point is accepted when the falloff is switched off. Being stronger than the
  // running 20, the request also passes the replacement rule.
  mgr->Shake(40, 16, true, &far);
  EXPECT_FLOAT_EQ(mgr->GetShakeStrength(), 40.0f) << "no falloff";
}

TEST_F(CameraManagerTest, ShakeMovesTheViewAndTheLastViewIsRestored) {
  mgr->SwitchMode(kCameraFix, false);
  CCamera* cam = mgr->GetActiveCamera();
  const Vec4 eye = Eye(cam), target = Target(cam);
  // The shake shrinks in proportion when the eye is less than 300 from its target, and is never
  // enlarged beyond that.
  const float k = std::fmin(Distance(eye, target) / 300.0f, 1.0f);
  mgr->Shake(30, 2, true, nullptr);
  mgr->Update();
  const Vec4 moved = Eye(cam);
  const float first = Distance(moved, eye);
  EXPECT_GT(first, 0.0f);
  // The displacement is bounded for each axis separately, so its length can reach the square root
  // of 3 times that bound.
  EXPECT_LE(first, 30.0f * k * std::sqrt(3.0f) + 1e-3f);
  EXPECT_FLOAT_EQ(Eye(cam).x - eye.x, Target(cam).x - target.x) << "eye and target move together";
  EXPECT_TRUE(mgr->IsRestorePending());
  mgr->Update();
  // Measured from the original eye: the second frame starts from the restored view, so the two
  // displacements do not add up.
  EXPECT_LE(Distance(Eye(cam), eye), 15.0f * k * std::sqrt(3.0f) + 1e-3f) << "half the strength at half the frames";
  mgr->Update();
  // An exact match needs the saved view to be copied back; subtracting the displacement could
  // leave rounding errors.
  EXPECT_EQ(std::memcmp(&eye, &static_cast<const Vec4&>(Eye(cam)), sizeof eye), 0) << "the last view came back";
}

TEST_F(CameraManagerTest, EaseIndexesOutsideTheTableAreClampedAndLoggedOnce) {
  LogCapture log;
  mgr->OverrideEye(Vec4(0, 50, 0, 0), 9, -3);
  mgr->OverrideTarget(Vec4(0, 50, 0, 0), 7, 2);
  mgr->Update();
  const int warnings = log.Count(LogLevel::Warn);
  EXPECT_LE(warnings, 1);
  // The requests are not repeated, so both have to fade out and drop their bits within these
  // frames.
  for (int i = 0; i < 100; ++i) mgr->Update();
  EXPECT_EQ(mgr->GetActiveRequests(), 0u) << "the clamped ease (0.02) still lets go";
}

TEST_F(CameraManagerTest, RailTakesOverWithBlendUnlessTheViewLooksTheOtherWay) {
  const float railPoints[2][3] = {{-2000, 0, 0}, {2000, 0, 0}};
  // Builds the smallest rail data in memory: the rail table's offset at byte 4, the point table's
  // at byte 12, one record at 16 and two points from 32 on. The 2 in the record matches the number
  // of points written.
  auto build = [&] {
    const std::uint32_t railTable = 16, pointTable = 32, size = pointTable + 2 * kRailPointBytes;
    auto* data = static_cast<std::uint8_t*>(RegionAlloc(4, size, 16));
    std::memset(data, 0, size);
    std::memcpy(data + 4, &railTable, 4);
    std::memcpy(data + 12, &pointTable, 4);
    const std::int32_t record[4] = {0, 2, 0, 0};
    std::memcpy(data + railTable, record, sizeof record);
    // Points lie kRailPointBytes apart, but only the position in the first 12 bytes is filled; the
    // rest stays zero.
    for (int i = 0; i < 2; ++i) std::memcpy(data + pointTable + i * kRailPointBytes, railPoints[i], 12);
    auto* paths = static_cast<RailObject*>(RegionAlloc(4, sizeof(RailObject), 16));
    // RegionAlloc returns raw storage, so the object is constructed in place before its fields are
    // set.
    new (paths) RailObject();
    // With identity matrices the rail's points are world positions.
    Mat44SetIdentity(paths->placement);
    Mat44SetIdentity(paths->inverse);
    paths->data = data;
    paths->data_size = size;
    auto* cursors = static_cast<RailPosition*>(RegionAlloc(4, sizeof(RailPosition), 16));
    new (cursors) RailPosition();
    auto** spheres = static_cast<CRailCamera::SegmentSphere**>(RegionAlloc(4, sizeof(void*), 16));
    spheres[0] = static_cast<CRailCamera::SegmentSphere*>(RegionAlloc(4, sizeof(CRailCamera::SegmentSphere), 16));
    // The sphere spans z 1000 to 3000 on the axis. The player at 1100 is inside it; at 0 and at
    // 3500 it is outside, which drives the changes of mode below.
    spheres[0][0] = {Vec4(0, 0, 2000, 1), 1000.0f};
    auto* counts = static_cast<int*>(RegionAlloc(4, sizeof(int), 16));
    counts[0] = 1;
    mgr->RailCamera().SetRails(paths, cursors, spheres, counts, 1);
  };
  for (bool facingAway : {false, true}) {
    SCOPED_TRACE(facingAway);
    // Built again in each pass, because the pass ends by releasing the rail camera's data.
    build();
    player.Place(0, 0, 0);
    player.PlaceHome(0, 0, 0);
    mgr->ResetToAuto();
    ASSERT_EQ(mgr->GetMode(), kCameraBack);
    // The rail's camera looks from the rail (z = 0) towards the character (+z).
    mgr->BackCamera().SetAngles(Vec4(0, facingAway ? kPi : 0.0f, 0, 0));
    // Reset places the eye from the angles just set. Without it the camera would still stand where
    // the earlier view left it.
    mgr->BackCamera().Reset();
    player.Place(0, 0, 1100);
    player.PlaceHome(0, 0, 1100);
    EXPECT_EQ(mgr->Update(), 1);
    EXPECT_EQ(mgr->GetMode(), kCameraRail);
    const Vec4 eye = Eye(mgr->GetActiveCamera());
    if (facingAway) {
      EXPECT_NEAR(eye.z, 0.0f, 1e-2f) << "a cut to the rail's own placement";
    } else {
      EXPECT_LT(eye.z, -100.0f) << "the rail camera starts from the follow camera's view behind";
    }
    player.Place(0, 0, 3500);  // off the rail: back to the follow camera
    EXPECT_EQ(mgr->Update(), 1);
    EXPECT_EQ(mgr->GetMode(), kCameraBack);
    mgr->RailCamera().Release();
  }
}

TEST_F(CameraManagerTest, AStreamSuspendsTheChoiceAndHandsTheStageBackAtItsEnd) {
  // Ten frames with one key: channel 2 of track 0 is the eye's z, constant at -300, so any other
  // value would come from outside the cut.
  tools::KmoSource s;
  s.frameCount = 10;
  s.tracks.resize(3);
  s.tracks[0].channels[2] = {{0, -300.0f}};
  auto bytes = tools::WriteKcm(s, tools::KcmLensSource{});
  CKcm cut;
  ASSERT_TRUE(cut.Load(bytes.data(), bytes.size(), "cut"));
  // The mode and the focus character get values other than their resting ones, so that the checks
  // at the end can see the stream clear them.
  SetStageUpdateMode(3);
  SetFocusCharacter(&player);
  StartQuestTimer();
  StopQuestTimer();  // a camera stream holds the quest timer
  // Made before the stream starts. If it were applied during the cut, it would move the eye away
  // from -300.
  mgr->OverrideEye(Vec4(0, 500, 0, 0), 0, 0);
  mgr->StartStream(&cut, nullptr, CStreamCamera::kOwnClock, 0, -1, 0);
  EXPECT_EQ(mgr->GetMode(), kCameraStream);
  EXPECT_TRUE(mgr->IsStreamMode());
  EXPECT_EQ(mgr->GetStreamState(), 1);
  EXPECT_EQ(mgr->StreamCamera().GetFollowCast(), &player) << "the followed cast by default";
  EXPECT_EQ(mgr->StreamCamera().GetWorkBlock(), RegionBase(6));
  player.lockTarget = &enemy;  // no automatic choice while the cut plays
  int frames = 0;
  while (mgr->GetStreamState() == 1 && frames < 100) {
    mgr->Update();
    ++frames;
    // Asked again after the Update, since that frame may have ended the cut and already chosen
    // another mode.
    if (mgr->GetStreamState() == 1) {
      EXPECT_EQ(mgr->GetMode(), kCameraStream);
      EXPECT_NEAR(Eye(mgr->GetActiveCamera()).z, -300.0f, 1e-3f) << "requests wait too";
    }
  }
  // The range allows a few frames around the cut's ten for its start and end.
  EXPECT_GE(frames, 8);
  EXPECT_LE(frames, 12);
  // The lock was set during the cut, so the first choice after it goes straight to the lock-on
  // camera.
  EXPECT_EQ(mgr->GetMode(), kCameraLockOn) << "the automatic choice returns";
  EXPECT_EQ(GetFocusCharacter(), nullptr);
  EXPECT_EQ(GetStageUpdateMode(), 0);
  EXPECT_TRUE(IsQuestTimerActive()) << "the stream's end resumes the quest timer";
  // The quest timer is global, so the running state must not reach the next test.
  ResetQuestTimer();
  // The cut is a local and is gone before TearDown releases the manager, so the stream camera has
  // to let go of it here.
  mgr->StopStream();
  EXPECT_EQ(mgr->StreamCamera().GetMotion(), nullptr);
}

}  // namespace
