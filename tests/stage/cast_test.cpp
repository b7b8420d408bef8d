// The stage and character seams the cameras reach through their hooks: what
// the registered modules answer about casts, characters, sweeps and the
// layout camera before the real subsystems exist.
#include <gtest/gtest.h>

#include "chara/character.h"
#include "core/heap.h"
#include "core/region.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/camera/camera_world.h"
#include "stage/cast_list.h"
#include "stage/field_collision.h"
#include "ui/ui_camera.h"

namespace {

TEST(CastSeam, CamerasSeeTheCastThroughTheRegisteredHooks) {
  CCast cast;
  *cast.GetPosition() = Vec4(1, 2, 3, 1);
  *cast.GetHomePosition() = Vec4(4, 5, 6, 1);
  // These values are all different, so a hook that returned the wrong field could not pass: the
  // position's z is 3 and the home position's x is 4.
  cast.SetKind(7);
  EXPECT_FLOAT_EQ(camworld::Position(&cast).z, 3.0f);
  EXPECT_FLOAT_EQ(camworld::HomePosition(&cast).x, 4.0f);
  EXPECT_EQ(camworld::Kind(&cast), 7);
  // Nothing has set a height here, so 160 is what a fresh cast answers, and the half height
  // follows as 160 / 2 = 80.
  EXPECT_FLOAT_EQ(camworld::BodyHeight(&cast), 160.0f);
  EXPECT_FLOAT_EQ(camworld::HalfBodyHeight(&cast), 80.0f);
  EXPECT_FLOAT_EQ(camworld::Scale(&cast).y, 1.0f);
  Mat44 m;
  Mat44SetIdentity(m);
  // The 9 goes into the translation row first. If the call left the matrix untouched, the 9 would
  // still be there and the check below would fail.
  m(3, 0) = 9;
  cast.GetModelNodeMatrix(m, 0, 0);
  EXPECT_EQ(m(3, 0), 0.0f) << "no models: the identity";
  EXPECT_FALSE(camworld::IsCharacter(&cast)) << "a plain cast is no character";

  // The heap belongs to the whole process, so it is brought up once: an already running heap ends
  // the test early, and MemoryInit runs only after HeapInit has succeeded.
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  ASSERT_TRUE(memory);
  ASSERT_TRUE(InitCastLists(8, 0));
  GetCastList(1)->AddCast(&cast);
  EXPECT_EQ(camworld::ListCount(1), 1);
  EXPECT_EQ(camworld::ListEntry(1, 0), &cast);
  // The list holds one entry, so index 1 is the first past the end. Both that and a negative index
  // answer null.
  EXPECT_EQ(camworld::ListEntry(1, 1), nullptr);
  EXPECT_EQ(camworld::ListEntry(1, -1), nullptr);
  // The list holds the address of a cast on this test's stack, so the lists are released before
  // the cast goes out of scope.
  ReleaseCastLists();
  EXPECT_EQ(GetCastList(5), nullptr);
}

TEST(CastSeam, SweepsHitNothingAndThereIsNoGround) {
  Vec4 hit(7, 7, 7, 7);
  EXPECT_EQ(camworld::SweepWall(GetCastList(0), Vec4(0, 0, 0, 1), Vec4(0, 0, 100, 1), kCameraWallMask, hit), 0u);
  EXPECT_EQ(camworld::SweepCeiling(GetCastList(0), Vec4(0, 0, 0, 1), Vec4(0, 100, 0, 1), hit), 0u);
  EXPECT_EQ(camworld::SweepGround(GetCastList(0), Vec4(0, 0, 0, 1), Vec4(0, -100, 0, 1), hit), 0u);
  // This is the lowest finite float, so a real ground height compares higher than the answer for
  // no ground.
  EXPECT_EQ(camworld::GroundHeight(Vec4(0, 0, 0, 1)), -3.4028235e38f);
  SweepQuery q;
  SetSweepQuery(&q, Vec4(1, 0, 0, 1), Vec4(2, 0, 0, 1), nullptr, 0, 1, 2, 3, 0.5f);
  EXPECT_EQ(q.bodyHeightPass, 3);
  EXPECT_EQ(q.probeLift, 0.5f);
  // The query still carries the 3 and 0.5 checked above, so these checks show that the defaults
  // overwrite old values.
  InitSweepQuery(&q);
  EXPECT_EQ(q.bodyHeightPass, 0);
  EXPECT_EQ(q.radius, 50.0f);
  EXPECT_EQ(q.slide, 1);
}

// A character without data changes no state, so the test puts the state
// words where a played action would.
struct StatedCharacter : CCharacter {
  void Put(int state, int sub) {
    work_.state = state;
    work_.subState = sub;
  }
};

TEST(CharacterSeam, CharacterKindsAndTheMinimalAnswers) {
  const struct {
    int kind;
    bool character;
  } kinds[] = {{0, true}, {1, true}, {2, false}, {5, false}, {6, true}, {9, true}, {10, false}};
  for (const auto& k : kinds) {
    // The object is a real character in each round, so the kind alone decides the answer. The
    // table holds both sides of the changes at 1 to 2, 5 to 6 and 9 to 10.
    CCharacter c;
    c.SetKind(k.kind);
    EXPECT_EQ(FilterCharacterCast(&c) != nullptr, k.character) << k.kind;
    EXPECT_EQ(camworld::IsCharacter(&c), k.character) << k.kind;
  }
  CCast plain;  // a character kind that is no character object
  EXPECT_EQ(FilterCharacterCast(&plain), nullptr);
  StatedCharacter c;
  CCast* target = &plain;
  int point = 5;
  EXPECT_FALSE(camworld::GetLockOn(&c, &target, &point));
  EXPECT_EQ(camworld::FindJoint(&c, "head"), -1);
  EXPECT_EQ(camworld::FindGauge(&c, 1), -1);
  EXPECT_TRUE(camworld::IsMainMotionEnding(&c));
  c.Put(3, 2);
  // A wanted sub state of -1 matches any. With state 3 and sub state 2 set, asking for sub state 1
  // fails, and so does asking for state 0.
  EXPECT_TRUE(camworld::IsInState(&c, 3, -1));
  EXPECT_FALSE(camworld::IsInState(&c, 3, 1));
  EXPECT_FALSE(camworld::IsInState(&c, 0, -1));
  EXPECT_EQ(camworld::CountEnemiesNear(Vec4(0, 0, 0, 1), 400, nullptr), 0);
  EXPECT_FALSE(camworld::HasEnemyManager());

  *c.GetPosition() = Vec4(10, 0, 20, 1);
  SetPartyFocusCast(&c);
  camworld::SelectViewedMember(1);
  EXPECT_EQ(GetViewedMemberSlot(), 0) << "slot 0 is the only member";
  EXPECT_FLOAT_EQ(camworld::ViewedMemberPoint().z, 20.0f);
  EXPECT_FLOAT_EQ(camworld::ViewedMemberPosition().x, 10.0f);
  // The focus points at a character on this stack, so it is taken back before the test ends. The
  // viewed point then falls back to zero.
  SetPartyFocusCast(nullptr);
  EXPECT_FLOAT_EQ(camworld::ViewedMemberPoint().z, 0.0f);
}

TEST(LayoutCamera, TheUiCameraLooksAtThe960By544Layout) {
  CCamera* camera = GetLayoutCamera();
  ASSERT_EQ(camera, GetUiCamera());
  Vec4 eye;
  camera->GetEye(eye);
  EXPECT_FLOAT_EQ(eye.z, 1000.0f);
  EXPECT_EQ(camera->GetProjectionType(), CCamera::kOrthographic);
  float l, r, t, b;
  camera->GetScreenWindow(l, r, t, b);
  EXPECT_FLOAT_EQ(l, -480.0f);
  EXPECT_FLOAT_EQ(r, 480.0f);
  EXPECT_FLOAT_EQ(t, 272.0f);
  EXPECT_FLOAT_EQ(b, -272.0f);
  Mat44 view, projection, both;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(projection);
  // Points are row vectors here, so the view comes first. The layout's top right corner then lands
  // on 480 / 480 = 1 and 272 / 272 = 1.
  Mat44Multiply(both, view, projection);
  Vec4 corner;
  Vec3TransformPoint(corner, Vec4(480, 272, 0, 1), both);
  EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
}

}  // namespace
