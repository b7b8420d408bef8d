// How a character's commands and motions become movement: walking and
// dashing with their blends, turning and its locks, the jump and fall
// velocity, gravity, recovery from a fall out of the stage, following a
// carrier, the camera-view cone, the root motion of an action's start, the
// post pass, the link entries and the camera, face and blur cues of a
// running action.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "chara/action_record.h"
#include "chara/fake_world.h"
#include "chara/state_fixture.h"
#include "chara/body/facial_controller.h"
#include "core/name_hash.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/screen_blur.h"
#include "lib/facial_writer.h"

namespace {

using namespace chara_test;

constexpr float kPi = 3.14159265f;

class CharacterMotion : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    chara.ResetStats(0);
    chara.SetStanceWord(1);
    chara.SetEffectiveStep(1.0f);
    chara.SetRotation(Vec4(0, 0, 0, 0));
    chara.SetKind(kCastPlayer);
  }
  void Use(const ActionRecordImage& image, float frame) {
    chara.SetActionRecord(&image.record, image.Image());
    chara.SetFrames(frame - 1.0f, frame);
  }
  // Attack 0 runs in state 3 with `records` as its list `list`.
  template <class T, std::size_t N>
  void RunAttackWithList(int list, const T (&records)[N]) {
    data->attack.store.assign(8, 0);
    data->attack.hits[0] = HitDataEntry{};
    auto& l = data->attack.hits[0].lists[list];
    l.count = static_cast<std::int32_t>(N);
    l.entries.offset = static_cast<std::uint32_t>(data->attack.store.size());
    const auto* b = reinterpret_cast<const std::uint8_t*>(records);
    data->attack.store.insert(data->attack.store.end(), b, b + sizeof records);
    data->attack.hitCount = 1;
    chara.ChangeState(3, 0, nullptr, -1, 0);
    chara.SetRunningAttack(attackEntry, &data->attack.hits[0]);
  }
  std::int32_t attackEntry[5] = {2, 0, 0, 0, 0};
};

TEST_F(CharacterMotion, WalkAndStrafeSpeeds) {
  struct Case {
    int sub;
    Vec4 velocity;
  };
  // Straight after a walk the velocity takes the new value at once.
  const Case cases[] = {{0, Vec4(0, 0, 24, 0)}, {1, Vec4(-8, 0, 0, 0)}, {2, Vec4(0, 0, -8, 0)}, {3, Vec4(8, 0, 0, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    chara.SetStateWords(1, c.sub, 1);
    chara.SetVelocity(Vec4(0, 0, 0, 0));
    chara.SetSmoothedVelocity(Vec4(0, 0, 0, 0));
    chara.SetMoveVelocity(Vec4(0, 0, 0, 0));
    chara.UpdateLocomotion();
    EXPECT_NEAR(chara.MoveVelocity().x, c.velocity.x, 1e-5f);
    EXPECT_NEAR(chara.MoveVelocity().z, c.velocity.z, 1e-5f);
  }
  // Facing +x (yaw 90 degrees) the forward walk goes along +x, scaled by the step.
  chara.SetRotation(Vec4(0, kPi / 2, 0, 0));
  chara.SetEffectiveStep(0.5f);
  chara.SetStateWords(1, 0, 1);
  chara.SetMoveVelocity(Vec4(0, 0, 0, 0));
  chara.UpdateLocomotion();
  EXPECT_NEAR(chara.MoveVelocity().x, 12.0f, 1e-4f);
  EXPECT_NEAR(chara.MoveVelocity().z, 0.0f, 1e-4f);
}

TEST_F(CharacterMotion, ACharacterNeverEnteredIntoAStateWalksAtFullSpeed) {
  // Placed on the stage and spawned, but not entered into a state the way a
  // party places its members: a walk asked for each frame still moves it.
  FakeWorld world;
  chara.SetPosition(Vec4(0, 0, 500, 0));
  chara.SetRotation(Vec4(0, kPi / 2, 0, 0));
  chara.SetDesiredFacing(Vec4(0, kPi / 2, 0, 0));
  chara.script = [this] { chara.RequestMove(Vec4(1, 0, 0, 0)); };
  for (int i = 0; i < 10; ++i) {
    chara.Update(1.0f);
    chara.CommitPendingPosition();
    chara.PostPass();
  }
  chara.script = nullptr;
  EXPECT_EQ(chara.GetState(), 1);
  // Ten frames of the walk's blend toward 24 a frame.
  EXPECT_GT(chara.GetPosition()->x, 100.0f);
  EXPECT_FLOAT_EQ(chara.GetPosition()->z, 500.0f);
  EXPECT_FLOAT_EQ(chara.GetPosition()->y, 0.0f);
}

TEST_F(CharacterMotion, DashStopSlidesLongerThanAWalkStop) {
  // From 24 forward to no move: the dash stop blends by the deceleration / 1.8.
  const float decel = chara.GetStateMachineWords().decelBlend;
  chara.SetStateWords(2, 2, 2);
  chara.SetSmoothedVelocity(Vec4(0, 0, 24, 0));
  chara.SetMoveVelocity(Vec4(0, 0, 0, 0));
  chara.UpdateLocomotion();
  EXPECT_NEAR(chara.MoveVelocity().z, 24.0f * (1.0f - decel / 1.8f), 1e-4f);
  // A walk that ends (neutral, root not moving) slows by the full deceleration.
  chara.SetStateWords(0, 0, 0);
  chara.SetSmoothedVelocity(Vec4(0, 0, 24, 0));
  chara.SetMoveVelocity(Vec4(0, 0, 0, 0));
  chara.UpdateLocomotion();
  EXPECT_NEAR(chara.MoveVelocity().z, 24.0f * (1.0f - decel), 1e-4f);
}

TEST_F(CharacterMotion, RootMotionMovesInTheFacing) {
  chara.SetStateWords(0, 0, 1);
  chara.SetRotation(Vec4(0, kPi / 2, 0, 0));
  chara.SetRootSamples(Vec4(0, 0, 10, 0), Vec4(0, 0, 13, 0));
  chara.SetMoveVelocity(Vec4(0, 0, 0, 0));
  chara.UpdateLocomotion();
  EXPECT_NEAR(chara.MoveVelocity().x, 3.0f, 1e-4f);
  EXPECT_NEAR(chara.MoveVelocity().z, 0.0f, 1e-4f);
}

TEST_F(CharacterMotion, TurnLocksMotionYawAndFacing) {
  ActionRecordImage image;
  image.Add(kActionTurnLockList, std::vector<ActionTurnLockEntry>{{10.0f, 20.0f, 0}});
  image.Add(kActionMotionYawList, std::vector<ActionTurnEntry>{{0.0f, -1.0f, 0.1f, 0}});
  chara.SetStateWords(0, 0, 0);
  // Inside the lock nothing turns, not even the motion's own yaw.
  Use(image, 15.0f);
  chara.SetDesiredFacing(Vec4(0, kPi / 2, 0, 0));
  chara.UpdateTurning(1.0f);
  EXPECT_FLOAT_EQ(chara.GetRotation()->y, 0.0f);
  // Outside it the motion yaw adds 0.1 per step and the player turns toward
  // the desired facing by at most the state's 16 degrees per frame.
  Use(image, 25.0f);
  chara.SetDesiredFacing(Vec4(0, kPi / 2, 0, 0));
  chara.UpdateTurning(2.0f);
  EXPECT_NEAR(chara.GetRotation()->y, 0.2f + 16.0f * kPi / 180.0f, 1e-4f);
  // An enemy is not turned toward its facing here.
  chara.SetKind(kCastEnemy);
  chara.SetRotation(Vec4(0, 0, 0, 0));
  const ActionRecordImage none;
  Use(none, 25.0f);
  chara.SetDesiredFacing(Vec4(0, kPi / 2, 0, 0));
  chara.UpdateTurning(1.0f);
  EXPECT_FLOAT_EQ(chara.GetRotation()->y, 0.0f);
}

TEST_F(CharacterMotion, AttackSpeedWindowsTheLaterDecides) {
  struct Window {
    std::int32_t codes[2], value;
    float target, start, end, rate;
    std::int32_t hold;
  };
  const Window windows[2] = {{{0, 0}, 0, 2.0f, 0.0f, 30.0f, 0.0f, 1}, {{0, 0}, 0, 0.5f, 5.0f, 30.0f, 0.0f, 1}};
  RunAttackWithList(kHitDataSpeedList, windows);
  auto& list = data->attack.hits[0].lists[kHitDataSpeedList];
  struct Case {
    float frame, speed;
  };
  // Each window in turn sets the speed, 1.0 outside it: the later one decides.
  const Case cases[] = {{3.0f, 1.0f}, {10.0f, 0.5f}, {40.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    chara.SetFrames(c.frame - 1.0f, c.frame);
    chara.UpdateLocomotion();
    EXPECT_FLOAT_EQ(chara.GetMotionSpeed(), c.speed);
  }
  // Alone, the first window gives its target inside it.
  list.count = 1;
  chara.SetFrames(2.0f, 3.0f);
  chara.UpdateLocomotion();
  EXPECT_FLOAT_EQ(chara.GetMotionSpeed(), 2.0f);
}

TEST_F(CharacterMotion, ActionCuesFireWhenTheirFrameIsPlayed) {
  ActionRecordImage image;
  // Shakes at 10 (strength code 4: 12) and, for the followed character
  // only, at 20 (code 5: 24); a smile at 10; a blur from 10 to 25 and one of
  // no length at 30; camera requests over [5, 8] (eye), [12, 14] (target),
  // at 40 (hold the view) and at 50 (the override's ease).
  image.Add(kActionCameraShakeList, std::vector<ActionShakeEntry>{{0, 10.0f, 4, 0}, {0, 20.0f, 5, 1}});
  const auto smile = static_cast<std::int32_t>(NameHash("smile"));
  image.Add(kActionFacialList, std::vector<ActionFacialEntry>{{0, smile, 10.0f, 1}});
  image.Add(kActionBlurList, std::vector<ActionBlurEntry>{{10.0f, 25.0f, {0.3f, 0.8f}, 0}, {30.0f, 30.0f, {1, 1}, 0}});
  image.Add(kActionCameraOverrideList, std::vector<ActionCameraOverrideEntry>{{0, 5.0f, 8.0f, 0, 0, 50, -100, {1, 2}},
                                                                              {0, 12.0f, 14.0f, 2, 0, 20, 0, {1, 2}},
                                                                              {0, 40.0f, 40.0f, 1, 0, 0, 0, {0, 0}},
                                                                              {0, 50.0f, 50.0f, 3, 0, 0, 0, {0, 3}}});
  tools::FacialSource faceSource;
  faceSource.eyes = {{1, {0, 0, 0}}};
  faceSource.mouths = {{1, {0, 0, 0}}};
  faceSource.expressions = {{"normal", 0, 0}, {"smile", 0, 0}};
  const Bytes faceBlock = tools::WriteFacial(faceSource);
  struct Case {
    float previous, current;
    bool followed;
    float shake;
    bool smiles, blurs;
    std::uint32_t requests;
  };
  using M = CameraManager;
  const Case cases[] = {
      {9.5f, 10.5f, true, 12.0f, true, true, 0},
      {9.5f, 10.5f, false, 12.0f, true, true, 0},
      {10.5f, 11.5f, true, 0.0f, false, false, 0},
      {19.5f, 20.5f, true, 24.0f, false, false, 0},
      {19.5f, 20.5f, false, 0.0f, false, false, 0},
      {4.0f, 6.0f, true, 0.0f, false, false, M::kEyeOffset},
      {4.0f, 6.0f, false, 0.0f, false, false, 0},
      {14.0f, 16.0f, true, 0.0f, false, false, M::kTargetOffset},
      {29.5f, 30.5f, true, 0.0f, false, false, 0},
      {39.5f, 40.5f, true, 0.0f, false, false, M::kHoldEye},
      {49.0f, 50.0f, true, 0.0f, false, false, M::kHoldTarget},
  };
  StateTestCharacter other;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << "-" << c.current << (c.followed ? " followed" : ""));
    CameraManager camera;
    camera.Init();
    camera.SetFollowTarget(c.followed ? static_cast<CCast*>(&chara) : &other, 0);
    chara.SetCameraManager(&camera);
    FacialController face;
    face.Setup(faceBlock.data(), faceBlock.size(), nullptr);
    chara.face = &face;
    GetBlur().Stop();
    Use(image, c.current);
    chara.SetFrames(c.previous, c.current);
    chara.UpdateLocomotion();
    EXPECT_FLOAT_EQ(camera.GetShakeStrength(), c.shake);
    if (c.shake > 0.0f) {
      EXPECT_FLOAT_EQ(camera.GetShakeFrames(), 16.0f);
    }
    EXPECT_EQ(face.GetRequestedExpression(), c.smiles ? face.GetExpression(1) : nullptr);
    EXPECT_EQ(GetBlur().running(), c.blurs);
    if (c.blurs) {
      EXPECT_FLOAT_EQ(GetBlur().duration(), 15.0f);
      EXPECT_FLOAT_EQ(GetBlur().strength(), 0.8f);
    }
    EXPECT_EQ(camera.GetRequests(), c.requests);
    chara.SetCameraManager(nullptr);
    chara.face = nullptr;
    camera.Release();
  }
  GetBlur().Stop();
}

TEST_F(CharacterMotion, AnAttacksTimedEffectCueIsTakenWhenReached) {
  static TimedEffectDef def;
  std::memset(&def, 0, sizeof def);
  def.key = NameHash("ATKUP");
  def.kind = 2;
  def.value = 1.5f;
  def.seconds = 10;
  def.effect = -1;
  CharaCombatHooks hooks;
  hooks.findTimedEffectDef = [](std::uint32_t key) -> const TimedEffectDef* { return key == def.key ? &def : nullptr; };
  SetCharaCombatHooks(hooks);
  struct Cue {
    std::int32_t codes[2], value;
    float time;
    std::uint32_t key;
    std::int32_t mode;
  };
  // Mode 0 gives the character the effect; mode 1 does nothing here.
  const Cue cues[2] = {{{0, 0}, 0, 12.0f, def.key, 0}, {{0, 0}, 0, 4.0f, def.key, 1}};
  RunAttackWithList(kHitDataTimedEffectCueList, cues);
  float factor = 0.0f;
  struct Case {
    float previous, current;
    bool taken;
  };
  for (const Case& c : {Case{3.5f, 4.5f, false}, Case{10.0f, 11.0f, false}, Case{11.5f, 12.5f, true}}) {
    SCOPED_TRACE(c.current);
    chara.SetFrames(c.previous, c.current);
    chara.UpdateLocomotion();
    EXPECT_EQ(chara.SumTimedEffect(2, &factor), c.taken);
  }
  SetCharaCombatHooks(CharaCombatHooks{});
}

TEST_F(CharacterMotion, FallVelocityAndGravity) {
  // A fall keeps its speed in the offset and the vertical velocity at 0.
  chara.SetVelocity(Vec4(2, 0, 0, 0));
  chara.SetVerticalOffset(-3.0f);
  chara.IntegrateVelocity();
  EXPECT_FLOAT_EQ(chara.VelocityMove().x, 2.0f);
  EXPECT_FLOAT_EQ(chara.VelocityMove().y, -3.0f);
  EXPECT_FLOAT_EQ(chara.GetVerticalOffset(), -3.0f);
  EXPECT_FLOAT_EQ(chara.GetVerticalVelocity(), 0.0f);
  // A rise takes the offset into the velocity.
  chara.SetVelocity(Vec4(0, 10, 0, 0));
  chara.SetVerticalOffset(-4.0f);
  chara.IntegrateVelocity();
  EXPECT_FLOAT_EQ(chara.VelocityMove().y, 6.0f);
  EXPECT_FLOAT_EQ(chara.GetVerticalVelocity(), 6.0f);
  EXPECT_FLOAT_EQ(chara.GetVerticalOffset(), 0.0f);

  // In an attack with a step of 10 the step counts as 6: -9 per frame.
  chara.SetStanceWord(2);
  chara.SetStateWords(3, 0, 0);
  chara.SetEffectiveStep(10.0f);
  chara.SetVerticalOffset(0.0f);
  chara.UpdateFallSpeed();
  chara.UpdateFallSpeed();
  EXPECT_FLOAT_EQ(chara.GetVerticalOffset(), -18.0f);
  // A gravity window of scale 0 holds the character where it is.
  ActionRecordImage image;
  image.Add(kActionGravityList, std::vector<ActionGravityEntry>{{0, 0.0f, -1.0f, 0.0f}});
  Use(image, 5.0f);
  chara.UpdateFallSpeed();
  EXPECT_FLOAT_EQ(chara.GetVerticalOffset(), 0.0f);
  // Airborne in (4, 3) the state's gravity is 1.125 per step.
  const ActionRecordImage none;
  Use(none, 5.0f);
  chara.SetEffectiveStep(1.0f);
  chara.SetStateWords(4, 3, 4);
  chara.UpdateFallSpeed();
  EXPECT_FLOAT_EQ(chara.GetVerticalOffset(), -1.125f);
  // On the ground a downward speed is cancelled.
  chara.SetVelocity(Vec4(0, 0, 0, 0));
  chara.SetStanceWord(1);
  chara.UpdateFallSpeed();
  EXPECT_FLOAT_EQ(chara.GetVerticalOffset(), 0.0f);
}

TEST_F(CharacterMotion, RecoveryBelowTheStage) {
  for (int kind : {kCastPlayer, kCastEnemy}) {
    SCOPED_TRACE(kind);
    chara.SetKind(kind);
    chara.SetHitPoints(50.0f);
    chara.SetStanceWord(1);
    chara.SetPosition(Vec4(100, 20, 200, 0));
    chara.RecoverFallOut();  // remembered as the last grounded position
    chara.SetStanceWord(2);
    chara.SetPosition(Vec4(900, -5001, 900, 0));
    chara.SetVelocity(Vec4(3, -40, 3, 0));
    chara.RecoverFallOut();
    const Vec4& p = *chara.GetPosition();
    EXPECT_TRUE(p.x == 100.0f && p.y == 320.0f && p.z == 200.0f);
    const Vec4 v = chara.GetFallVelocity();
    EXPECT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f);
    EXPECT_TRUE(chara.HasFallenOut());
    EXPECT_FLOAT_EQ(chara.GetHitPoints(), kind == kCastEnemy ? 0.0f : 50.0f);
    EXPECT_EQ(chara.IsInState(7, 1), kind == kCastEnemy);
    chara.ChangeState(0, 0, nullptr, -1, 0);
  }
  // An infinite position is recovered too.
  chara.SetKind(kCastPlayer);
  chara.SetPosition(Vec4(INFINITY, 0, 0, 0));
  chara.RecoverFallOut();
  EXPECT_FLOAT_EQ(chara.GetPosition()->x, 100.0f);
}

TEST_F(CharacterMotion, CarrierFollowIsCappedAt400PerStep) {
  StateTestCharacter carrier;
  carrier.SetBodyRadius(40.0f);
  carrier.SetBodyHeight(100.0f);
  carrier.SetPosition(Vec4(0, 0, 0, 0));
  chara.SetCarrier(&carrier, 10.0f);
  chara.SetEffectiveStep(2.0f);
  // Far away: the pull is cut to 400 per step.
  chara.SetPosition(Vec4(10000, 50, 0, 0));
  Vec4 move = chara.GetCarrierFollowMove();
  EXPECT_NEAR(std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z), 800.0f, 0.01f);
  // Near: 0.15 of the way to 1.5 radii beside the carrier's middle.
  chara.SetPosition(Vec4(100, 50, 0, 0));
  move = chara.GetCarrierFollowMove();
  EXPECT_NEAR(move.x, (60.0f - 100.0f) * 0.15f * 2.0f, 1e-4f);
  // Exactly above the anchor there is no direction and no NaN.
  chara.SetPosition(Vec4(0, 50, 0, 0));
  move = chara.GetCarrierFollowMove();
  EXPECT_TRUE(std::isfinite(move.x) && std::isfinite(move.z));
  EXPECT_FLOAT_EQ(move.x, 0.0f);
  chara.SetCarrier(nullptr, 0.0f);
}

TEST_F(CharacterMotion, CameraViewCone) {
  CCamera camera;
  camera.SetEye(Vec4(0, 0, 0, 1));
  camera.SetTarget(Vec4(0, 0, 1, 1));
  chara.SetBodyHeight(0.0f);
  struct Case {
    float k;
    bool hidden, side;
  };
  const Case cases[] = {{0.5f, false, false}, {0.49f, true, false}, {0.1f, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    // A character 1000 away at an angle whose cosine is k.
    const float s = std::sqrt(1.0f - c.k * c.k);
    chara.SetPosition(Vec4(1000.0f * s, 0, 1000.0f * c.k, 0));
    bool hidden = false, side = false;
    float distance = 0.0f;
    chara.TestInView(camera, 100.0f, &hidden, &side, &distance);
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(side, c.side);
    EXPECT_NEAR(distance, 1000.0f, 0.01f);
  }
  // Ahead but nearer than the radius: hidden.
  chara.SetPosition(Vec4(0, 0, 50, 0));
  bool hidden = false;
  chara.TestInView(camera, 100.0f, &hidden, nullptr, nullptr);
  EXPECT_TRUE(hidden);
}

TEST_F(CharacterMotion, ActionStartOffsetsTurnAndMove) {
  ActionRecordImage image;
  image.Add(kActionOffsetList, std::vector<ActionOffsetEntry>{{0, 0.0f, 0.0f, 100.0f, 60.0f}, {0, 0, 0, 0, 30.0f}});
  chara.SetActionRecord(&image.record, image.Image());
  chara.SetPosition(Vec4(0, 0, 0, 0));
  chara.SetRotation(Vec4(0, kPi / 2, 0, 0));
  chara.ApplyActionPlacement(&image.record);
  // 100 forward in the old facing (+x), then 90 degrees further.
  EXPECT_NEAR(chara.GetPosition()->x, 100.0f, 1e-3f);
  EXPECT_NEAR(chara.GetPosition()->z, 0.0f, 1e-3f);
  EXPECT_NEAR(chara.GetRotation()->y, kPi, 1e-5f);
  // A snap whose root bone stands within a unit of the origin moves nothing.
  ActionRecordImage snap;
  snap.record.last = 1;
  chara.SetActionRecord(&snap.record, snap.Image());
  chara.ApplyActionPlacement(&snap.record);
  EXPECT_NEAR(chara.GetPosition()->x, 100.0f, 1e-3f);
}

TEST_F(CharacterMotion, PostPassMakesThePendingStanceTheStance) {
  chara.SetStanceWord(1);
  chara.SetPendingStance(2);
  chara.PostPass();
  EXPECT_EQ(chara.GetStance(), 2);
  EXPECT_EQ(chara.GetPendingStance(), 0);
  // A released character in a carried reaction drops into (6, 42) or (6, 43).
  struct Case {
    int sub, to;
  };
  for (const Case& c : {Case{16, 42}, Case{33, 43}, Case{18, 18}}) {
    chara.SetStateWords(6, c.sub, 6);
    chara.SetReleaseFlag(1);
    chara.PostPass();
    EXPECT_EQ(chara.GetSubState(), c.to) << c.sub;
  }
}

TEST_F(CharacterMotion, LinkEntriesAndTriggers) {
  // Link definitions: slot, value, disabled, parameter, then the trigger words.
  auto entry = [](std::int32_t slot, std::int32_t value, std::int32_t parameter, std::int32_t source,
                  std::int32_t stance) {
    std::array<std::int32_t, 15> w{};
    w[0] = slot;
    w[1] = value;
    w[3] = parameter;
    w[7] = source;
    w[9] = -1;
    w[11] = stance;
    w[13] = -1;
    w[14] = -1;
    return w;
  };
  std::vector<std::array<std::int32_t, 15>> table = {
      entry(0, 5, 77, 2, 1),   // slot 0: value 5, fires only in the air
      entry(7, 9, 1, 2, -1),   // a slot outside 0..3 names nothing
      entry(1, 6, -3, 0, -1),  // slot 1: value 6 once marked triggered; parameter below 0 reads 0
  };
  data->linkCount = static_cast<std::int32_t>(table.size());
  data->linkEntries = reinterpret_cast<const std::uint8_t*>(table.data());
  chara.LoadLinkDefs();
  EXPECT_EQ(chara.GetLinks().count, 2);
  EXPECT_EQ(chara.GetLinks().values[0], 5);
  EXPECT_EQ(chara.GetLinks().values[1], 6);
  EXPECT_EQ(chara.GetLinks().parameters[1], 0);

  int parameter = -1;
  EXPECT_FALSE(chara.UseLinkEntry(0, &parameter));
  EXPECT_EQ(parameter, -1) << "an entry that is not ready leaves the parameter alone";
  chara.SetStanceWord(1);
  chara.CheckLinkTriggers();
  EXPECT_EQ(chara.GetPendingLinkValue(), 0);
  chara.SetStanceWord(2);
  chara.CheckLinkTriggers();
  EXPECT_EQ(chara.GetPendingLinkValue(), 5);
  EXPECT_TRUE(chara.UseLinkEntry(0, &parameter));
  EXPECT_EQ(parameter, 77);
  EXPECT_EQ(chara.GetPendingLinkValue(), 0);
  chara.MarkLinkTriggered(1);
  chara.CheckLinkTriggers();
  EXPECT_EQ(chara.GetPendingLinkValue(), 6);
  chara.ClearLinks();
  EXPECT_FALSE(chara.IsLinkTriggered(1));
  EXPECT_FALSE(chara.IsLinkTriggered(9));
  data->linkCount = 0;
  data->linkEntries = nullptr;
}

}  // namespace
