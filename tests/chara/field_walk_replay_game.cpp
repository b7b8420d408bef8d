// The harbour field of the first demo quest walked by a recorded player from
// the title and replayed with its per-frame state hashes: the leader walks
// along the near quay's canal kerb, into the far walls' corners and along
// them, up over the platform, pushes into the canal's kerbs, onto the bridge
// and against both of its railings. On every pass of play the replay checks
// what the player sees: the leader's middle stands inside the picture, the
// camera's eye is not behind a wall, under a ceiling or under the floor as
// seen from its target, and the leader stays on the quay, out of the canal
// and inside the field.
//
// To record the walk again after an intended change of the title, the story
// menu, the quest, the field or the characters:
//   GAME_UPDATE_RECORDING=1 ctest --test-dir build/asan -R FieldWalkReplayGame
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/character.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/game_shader_constants.h"
#include "stage/field_collision.h"
#include "stage/field_ctrl.h"
#include "support/game_harness.h"
#include "support/quest_road.h"

namespace {

using namespace quest_road;

// The canal's kerbs (z), the field's far walls (x and z) and the quay's
// height.
constexpr float kNearKerb = 390.0f, kFarKerb = 810.0f, kFarWall = 1600.0f;
// The wall mask of the camera's sweeps.
constexpr std::uint32_t kCameraWalls = 0x20800000;

struct Waypoint {
  float x, z;
  const char* what;
};

// Each leg pushes the stick toward its point until the leader is near it or
// a wall has held it still.
const Waypoint kWalk[] = {
    {-700.0f, 330.0f, "to the near kerb"},
    {-700.0f, 700.0f, "into the near kerb"},
    {-1700.0f, 330.0f, "along the kerb into the west wall"},
    {-1700.0f, -1700.0f, "along the west wall into the south-west corner"},
    {1700.0f, -1700.0f, "along the south wall into the south-east corner"},
    {1700.0f, 330.0f, "along the east wall over the platform"},
    {1700.0f, 700.0f, "into the east end of the near kerb"},
    {260.0f, 330.0f, "along the kerb to the bridge"},
    {100.0f, 500.0f, "onto the bridge"},
    {500.0f, 500.0f, "into the bridge's east railing"},
    {-500.0f, 500.0f, "into the bridge's west railing"},
    {0.0f, 0.0f, "back to the start"},
};

float YawTo(float x, float z) {
  const Vec4& from = *Controlled()->GetPosition();
  return std::atan2(x - from.x, z - from.z);
}

::testing::AssertionResult Walk(Bot& p, const Waypoint& w) {
  Vec4 last = *Controlled()->GetPosition();
  int still = 0;
  auto r = p.Until(
      w.what,
      [&] {
        CCharacter* c = Controlled();
        if (!c) return false;
        const Vec4& at = *c->GetPosition();
        const float moved = Horizontal(at, last);
        last = at;
        still = moved < 0.5f ? still + 1 : 0;
        return Horizontal(at, Vec4(w.x, 0, w.z, 1)) < 40.0f || still >= 20;
      },
      [&](int) { p.StickToward(YawTo(w.x, w.z)); }, 120);
  p.StickFree();
  return r;
}

void RecordTheWalk(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(RecordIntoTheFirstQuest(game, *in, path));
  Bot p(game, *in);
  for (const Waypoint& w : kWalk) ASSERT_TRUE(Walk(p, w));
  ASSERT_TRUE(p.Frames(20));
  ASSERT_EQ(game.Finish(), 0);
}

// What the replay saw over the passes of play.
struct Seen {
  int passes = 0;
  int offScreen = 0, eyeBehindWall = 0, eyeAboveCeiling = 0, eyeUnderFloor = 0;
  int firstFault = -1;
  std::string fault;
  float lowest = 1e9f;
  float nearestFarWall = 1e9f;
  bool pushedIntoKerb = false, onBridge = false, onPlatform = false;
};

void Fault(Seen* s, int frame, int* count, const std::string& what) {
  ++*count;
  if (s->firstFault < 0) {
    s->firstFault = frame;
    s->fault = what;
  }
}

void Observe(int frame, Seen* s) {
  CCharacter* c = Controlled();
  if (!c) return;
  CameraManager* cameras = c->GetCameraManager();
  CCamera* camera = cameras ? cameras->GetActiveCamera() : nullptr;
  if (!camera) return;
  ++s->passes;
  const Vec4 at = *c->GetPosition();
  s->lowest = std::fmin(s->lowest, at.y);
  s->nearestFarWall = std::fmin(s->nearestFarWall, kFarWall - std::fmax(std::fabs(at.x), std::fabs(at.z)));
  s->pushedIntoKerb = s->pushedIntoKerb || (at.z > kNearKerb - 80.0f && std::fabs(at.x) > 300.0f);
  s->onBridge = s->onBridge || (at.z > kNearKerb + 50.0f && at.z < kFarKerb);
  s->onPlatform = s->onPlatform || at.y > 90.0f;

  // The leader's middle on the picture.
  Mat44 view, projection, viewProjection;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(projection);
  Mat44Multiply(viewProjection, view, projection);
  const Vec4 middle(at.x, at.y + c->GetScaledBodyHeight() * 0.5f, at.z, 1.0f);
  Vec4 uv;
  ProjectPointToScreenUV(uv, viewProjection, middle);
  if (!(uv.x > 0.0f && uv.x < 1.0f && uv.y > 0.0f && uv.y < 1.0f))
    Fault(s, frame, &s->offScreen,
          "the leader's middle at " + std::to_string(uv.x) + ", " + std::to_string(uv.y) + " of the picture");

  // The eye seen from the camera's target: no wall between them, no ceiling
  // over the target that the eye is above, the floor under the eye below it.
  Vec4 eye, target;
  camera->GetEye(eye);
  camera->GetTarget(target);
  eye.w = target.w = 1.0f;
  SweepQuery ray;
  InitSweepQuery(&ray);
  SetSweepQuery(&ray, target, eye, nullptr, 0.0f, 0, 1, 0, 0.0f);
  Vec4 hit;
  if (StageWallSweep(ray, &hit, nullptr, nullptr, kCameraWalls, true, true))
    Fault(s, frame, &s->eyeBehindWall, "a wall between the target and the eye at y " + std::to_string(eye.y));
  const CFieldCtrl* field = GetFieldCtrl();
  if (field && field->FieldCeilingSweep(ray, &hit, nullptr, true, true))
    Fault(s, frame, &s->eyeAboveCeiling, "a ceiling between the target and the eye");
  const float floor = StageQueryGroundHeight(eye, nullptr, true, true);
  if (floor > eye.y)
    Fault(s, frame, &s->eyeUnderFloor,
          "the eye at y " + std::to_string(eye.y) + " under the floor at " + std::to_string(floor));
}

}  // namespace

TEST(FieldWalkReplayGame, TheCameraKeepsTheLeaderInViewAlongEveryWallOfTheHarbour) {
  const std::string path = TestRecordingPath("title_field_walk.rec");
  Seen s;
  ASSERT_NO_FATAL_FAILURE(ReplayFromTheTitle(
      path, [&] { RecordTheWalk(path); }, [&](GameHarness&, int frame) { Observe(frame, &s); }));

  ASSERT_GT(s.passes, 0) << "the quest's play never began";
  EXPECT_TRUE(s.pushedIntoKerb) << "the walk pushed into the near kerb away from the bridge";
  EXPECT_TRUE(s.onBridge);
  EXPECT_TRUE(s.onPlatform) << "the walk went over the raised platform";
  EXPECT_LT(s.nearestFarWall, 120.0f) << "the walk reached the far walls";
  // The kerbs and railings hold the leader on the quay and the deck: never
  // down towards the canal's bed (-150) or under its water (-60).
  EXPECT_GT(s.lowest, -10.0f);
  EXPECT_GT(s.nearestFarWall, 0.0f) << "the leader stayed inside the field";
  EXPECT_EQ(s.offScreen, 0) << "first at pass " << s.firstFault << ": " << s.fault;
  EXPECT_EQ(s.eyeBehindWall, 0) << "first at pass " << s.firstFault << ": " << s.fault;
  EXPECT_EQ(s.eyeAboveCeiling, 0) << "first at pass " << s.firstFault << ": " << s.fault;
  EXPECT_EQ(s.eyeUnderFloor, 0) << "first at pass " << s.firstFault << ": " << s.fault;
}
