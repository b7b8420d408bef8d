// What a brain may ask of a character and when: the permission windows of
// every state, the cancel, jump and turn windows of a running attack, and the
// commands built on them (moving, turning, dashing, jumping, attacking,
// holding, lock-on, stance changes).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "chara/brain/brain.h"
#include "chara/state_fixture.h"
#include "graphics/camera/camera_manager.h"

namespace {

using namespace chara_test;

constexpr float kPi = 3.14159265f;

// A window of a running attack: cancel [start, end), jump threshold, turn
// window and step, with the condition codes of the entry.
struct Window {
  float cancelStart, cancelEnd, jump, turnStart, turnEnd, turnStep;
  std::int32_t codeA = 0, codeB = 0;
};

// A hold record: its window and the button its kind picks.
struct Hold {
  float start, end;
  std::int32_t kind;
};

// Lays out hit-data entry 0 of the attack table with its window list (and,
// when given, an air-carry factor, homing windows and hold records).
void AddWindows(CharaData* data, const std::vector<Window>& windows, float carry = -1.0f,
                const std::vector<std::array<float, 3>>& homing = {}, const std::vector<Hold>& holds = {}) {
  std::vector<std::uint8_t>& store = data->attack.store;
  store.assign(8, 0);
  data->attack.hits[0] = HitDataEntry{};
  auto add = [&](int list, const void* bytes, std::size_t size, int count) {
    data->attack.hits[0].lists[list].count = count;
    data->attack.hits[0].lists[list].entries.offset = static_cast<std::uint32_t>(store.size());
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    store.insert(store.end(), b, b + size);
  };
  std::vector<std::int32_t> words;
  for (const Window& w : windows) {
    const float f[6] = {w.cancelStart, w.cancelEnd, w.jump, w.turnStart, w.turnEnd, w.turnStep};
    words.push_back(w.codeA);
    words.push_back(w.codeB);
    words.push_back(0);
    for (float v : f) words.push_back(Bits(v));
  }
  if (!words.empty()) add(kHitDataWindowList, words.data(), words.size() * 4, static_cast<int>(windows.size()));
  if (carry >= 0.0f) {
    const std::int32_t entry[4] = {0, 0, 0, Bits(carry)};
    add(kHitDataAirCarryList, entry, sizeof entry, 1);
  }
  std::vector<std::int32_t> homingWords;
  for (const auto& h : homing)
    for (std::int32_t w : {0, 0, 0, Bits(h[0]), Bits(h[1]), Bits(h[2])}) homingWords.push_back(w);
  if (!homing.empty())
    add(kHitDataHomingList, homingWords.data(), homingWords.size() * 4, static_cast<int>(homing.size()));
  std::vector<std::int32_t> holdWords;
  for (const Hold& h : holds)
    for (std::int32_t w : {0, 0, 0, Bits(h.start), Bits(h.end), Bits(80.0f), h.kind, 0, 0}) holdWords.push_back(w);
  if (!holds.empty()) add(kHitDataHoldList, holdWords.data(), holdWords.size() * 4, static_cast<int>(holds.size()));
  data->attack.hitCount = 1;
}

class CharacterCommands : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    chara.SetStanceWord(1);
    chara.SetKind(0);
    chara.SetHitPoints(100.0f);
  }
  // Puts the character in (state, sub) at sub-state time t.
  void Enter(int state, int sub, float t = 0.0f) {
    chara.ClearStatuses();
    chara.ChangeState(state, sub, nullptr, -1, 0);
    chara.SetStateTimes(0.0f, t);
  }
  void Attack(float previous, float current) {
    chara.ChangeState(3, 0, nullptr, -1, 0);
    chara.SetRunningAttack(&attackEntry, &data->attack.hits[0]);
    chara.SetFrames(previous, current);
  }
  std::int32_t attackEntry[5] = {2, 0, 0, 0, 0};
};

TEST_F(CharacterCommands, PermissionWindowsOfTheStates) {
  struct Case {
    int state, sub;
    float time;
    int stance, jumps, status;
    int s, k;
    bool allowed;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 0, -1, 1, -1, true},     // walk from neutral
      {0, 0, 0, 1, 0, -1, 0, 0, false},     // neutral is never requested
      {0, 0, 0, 1, 0, -1, 5, -1, false},    // no air dash from the ground
      {0, 4, 0, 1, 0, -1, 10, 0, false},    // guard is not open in (0, 4)
      {0, 0, 0, 1, 0, 2, 1, -1, false},     // statuses 2, 3 and 4 refuse everything
      {0, 0, 0, 1, 0, 3, 9, -1, false},     //
      {0, 0, 0, 1, 0, 4, 0, 0, false},      //
      {7, 1, 0, 1, 0, 4, 7, 2, true},       // ...except the removal from (7, 1)
      {7, 0, 0, 1, 0, -1, 7, 2, false},     //
      {2, 0, 0, 1, 0, -1, 2, -1, false},    // no dash while dashing
      {2, 1, 0, 1, 0, -1, 2, -1, false},    //
      {2, 2, 6, 1, 0, -1, 2, -1, false},    // the dash stop opens at 7
      {2, 2, 7, 1, 0, -1, 2, -1, true},     //
      {2, 2, 6, 1, 0, -1, 1, -1, false},    //
      {2, 2, 7, 1, 0, -1, 1, -1, true},     //
      {4, 3, 0, 2, 1, -1, 4, 5, true},      // a second jump with one left
      {4, 3, 0, 2, 0, -1, 4, 5, false},     // none left
      {4, 1, 2, 1, 0, -1, 3, -1, false},    // attack from the jump at 3
      {4, 1, 3, 1, 0, -1, 3, -1, true},     //
      {4, 0, 50, 1, 0, -1, 3, -1, false},   // the crouch allows nothing
      {6, 10, 5, 2, 0, -1, 5, -1, true},    // air dash out of a blow
      {6, 10, 4, 2, 0, -1, 5, -1, false},   //
      {6, 16, 0, 2, 0, -1, 5, -1, true},    //
      {6, 23, 99, 1, 0, -1, 5, -1, false},  //
      {10, 0, 4, 1, 0, -1, 4, 0, false},    // jump out of the guard from 5
      {10, 0, 5, 1, 0, -1, 4, 0, true},     //
      {10, 0, 0, 2, 0, -1, 10, 0, false},   // no guard in the air
      {6, 49, 0, 1, 0, -1, 10, 1, true},    // (6, 49) lets the guard hold at once
      {6, 49, 0, 1, 0, -1, 10, 0, false},   //
      {9, 6, 0, 1, 0, -1, 1, -1, false},    // (9, 6): its windows start and end at 0
      {9, 6, 0, 1, 0, -1, 10, 0, false},    //
      {9, 6, 0, 1, 0, -1, 9, -1, true},     // state 9 is always allowed
      {8, 3, 0, 1, 0, -1, 1, -1, false},    // nothing during the paired special
      {0, 0, 0, 1, 0, -1, 8, -1, false},    // no partner, no paired special
      {11, 5, 0, 1, 0, -1, 1, -1, false},   //
  };
  for (const Case& c : cases) {
    Enter(c.state, c.sub, c.time);
    chara.SetStanceWord(c.stance);
    chara.EditStateMachineWords().airJumpsLeft = c.jumps;
    if (c.status >= 0) chara.SetStatus(c.status);
    EXPECT_EQ(chara.CanChangeState(c.s, c.k), c.allowed)
        << "in (" << c.state << ", " << c.sub << ") at " << c.time << " asking (" << c.s << ", " << c.k << ")";
  }
  chara.ClearStatuses();
  chara.ResetStateWords();
  EXPECT_FALSE(chara.CanChangeState(1, -1)) << "state -1 allows nothing";
}

TEST_F(CharacterCommands, AttackWindowsDecideCancelsAndJumps) {
  AddWindows(data.get(), {{10, 20, 15, 5, 20, 3}, {30, -1, 40, 99, 99, 0, /*codeA*/ 3}});
  struct Case {
    float previous, current;
    int stance, s;
    bool allowed;
  };
  const Case cases[] = {
      {8, 9, 1, 3, false},       // before the cancel window
      {9, 10, 1, 3, true},       // its first frame
      {19, 20, 1, 3, true},      // the previous frame is still inside
      {20, 21, 1, 8, false},     // the paired special needs its motion and a partner
      {20, 21, 1, 3, false},     // past its end
      {35, 36, 1, 3, false},     // the open window's conditions fail (no hold input)
      {14, 14.5f, 1, 4, false},  // jump threshold 15 not reached
      {14, 15, 1, 4, true},      //
      {14, 15, 2, 4, false},     // never in the air
      {14, 15, 1, 10, true},     // guard follows the jump threshold
      {12, 13, 1, 1, false},     // walking out of an attack is never allowed
      {12, 13, 1, 9, true},      //
  };
  for (const Case& c : cases) {
    Attack(c.previous, c.current);
    chara.SetStanceWord(c.stance);
    EXPECT_EQ(chara.CanChangeState(c.s, -1), c.allowed) << c.previous << "-" << c.current << " asking " << c.s;
  }
  // A hold input satisfies the second entry's condition.
  Attack(35, 36);
  chara.EditStateMachineWords().holdFlags[0] = 1;
  EXPECT_TRUE(chara.CanChangeState(3, -1));
  chara.EditStateMachineWords().holdFlags[0] = 0;

  // The special sub-states allow no other request, and (3, 4) no (3, 5).
  Attack(12, 13);
  chara.ChangeState(3, 4, nullptr, -1, 0);
  chara.SetFrames(12, 13);
  EXPECT_FALSE(chara.CanChangeState(3, 5));
  EXPECT_TRUE(chara.CanChangeState(3, 0));
  EXPECT_FALSE(chara.CanChangeState(10, 0));
  // Without an action table nothing but state 9.
  chara.ChangeState(3, 0, nullptr, -1, 0);
  chara.SetRunningAttack(nullptr, nullptr);
  EXPECT_FALSE(chara.CanChangeState(3, -1));
  EXPECT_TRUE(chara.CanChangeState(9, -1));
}

TEST_F(CharacterCommands, TurningWindowsAndAttackValues) {
  float step = -1.0f;
  int limited = 0;
  Enter(0, 0);
  EXPECT_TRUE(chara.CanTurn(&step, &limited));
  EXPECT_EQ(limited, 0) << "a state's own window gives no step";
  Enter(4, 0);
  EXPECT_FALSE(chara.CanTurn(&step, &limited));

  AddWindows(data.get(), {{10, 20, 15, 5, 20, 3}, {0, 0, 0, 30, -1, 7}}, 0.5f);
  Attack(5, 6);
  EXPECT_TRUE(chara.CanTurn(&step, &limited));
  EXPECT_FLOAT_EQ(step, 3.0f);
  EXPECT_EQ(limited, 1);
  Attack(20, 21);
  limited = 0;
  EXPECT_FALSE(chara.CanTurn(&step, &limited));
  Attack(30, 300);
  EXPECT_TRUE(chara.CanTurn(&step, &limited)) << "a negative turn end stays open";
  EXPECT_FLOAT_EQ(step, 7.0f);

  float factor = 0.0f;
  EXPECT_TRUE(chara.GetAirCarryFactor(&factor));
  EXPECT_FLOAT_EQ(factor, 0.5f);

  // Homing: the first window holding the frame answers; a negative end is open.
  AddWindows(data.get(), {}, -1.0f, {{10, 20, 4}, {15, -1, 9}});
  Attack(19, 20);
  float speed = 0.0f;
  EXPECT_TRUE(chara.GetHomingSpeed(&speed));
  EXPECT_FLOAT_EQ(speed, 4.0f);
  Attack(99, 100);
  EXPECT_TRUE(chara.GetHomingSpeed(&speed));
  EXPECT_FLOAT_EQ(speed, 9.0f);
  Attack(8, 9);
  EXPECT_FALSE(chara.GetHomingSpeed(&speed));
  AddWindows(data.get(), {{10, 20, 15, 5, 20, 3}}, 0.5f);
  Attack(5, 6);
  EXPECT_TRUE(chara.GetAirCarryFactor(&factor));
  EXPECT_FLOAT_EQ(factor, 0.5f);
  chara.SetRunningAttack(nullptr, nullptr);
  EXPECT_FALSE(chara.GetAirCarryFactor(&factor));
}

TEST_F(CharacterCommands, ThePairedSpecialNeedsAReadyPartner) {
  StateTestCharacter partner;
  partner.Init();
  partner.SetCharaData(data.get());
  partner.SetHitPoints(100.0f);
  data->action.rows[162] = data->action.rows[0];  // (8, 2) has a motion
  const struct {
    bool partnered, ready;
    float gauge;
    int state, sub, stance;
    bool allowed;
  } cases[] = {
      {true, true, 50, 0, 0, 1, true},   {true, true, 49, 0, 0, 1, false}, {false, true, 50, 0, 0, 1, false},
      {true, false, 50, 0, 0, 1, false}, {true, true, 50, 0, 0, 2, false}, {true, true, 50, 4, 2, 1, false},
      {true, true, 50, 1, 0, 1, true},
  };
  for (const auto& c : cases) {
    Enter(c.state, c.sub);
    chara.SetStanceWord(c.stance);
    chara.partner = c.partnered ? &partner : nullptr;
    partner.queryFlagC = c.ready;
    chara.SetSpecial(c.gauge);
    EXPECT_EQ(chara.CanStartStateEight(), c.allowed) << c.gauge << " in (" << c.state << ", " << c.sub << ")";
  }
  Enter(0, 0);
  chara.partner = &partner;
  partner.queryFlagC = true;
  chara.SetSpecial(60.0f);
  // A think block (a form change or partner switch just begun) holds it
  // back; the think lock does not.
  chara.SetThinkBlockTimer(10.0f);
  EXPECT_FALSE(chara.CanStartStateEight());
  chara.SetThinkBlockTimer(0.0f);
  chara.SetThinkLock(1);
  EXPECT_TRUE(chara.CanStartStateEight());
  chara.SetThinkLock(0);
  EXPECT_TRUE(chara.RequestStateEight());
  EXPECT_TRUE(chara.IsInState(8, 0));
  chara.partner = nullptr;
  partner.Release();
}

TEST_F(CharacterCommands, TheStateOfAnAction) {
  int state = -1, sub = -1;
  EXPECT_TRUE(chara.FindStateOfAction(131, &state, &sub));
  EXPECT_EQ(state, 3);
  EXPECT_EQ(sub, -1);
  EXPECT_TRUE(chara.FindStateOfAction(5, &state, &sub));
  EXPECT_EQ(state, 1);
  EXPECT_EQ(sub, 1);
  EXPECT_FALSE(chara.FindStateOfAction(18, &state, &sub)) << "no state plays action 18";
}

// ---- brain commands ----

class TestBrain : public CBrainBase {
 public:
  void Update(float) override {}
  void SetTarget(CCast* target) override { this->target = target; }
  CCast* target = nullptr;
};

TEST_F(CharacterCommands, MoveTurnsFirstAndWalksWhenFacing) {
  Enter(0, 0);
  const Vec4 back(0, 0, -1, 0);
  chara.RequestMove(back);
  EXPECT_NEAR(std::fabs(chara.GetDesiredFacing().y), kPi, 1e-5f);
  EXPECT_FLOAT_EQ(chara.GetRotation()->y, 0.0f) << "a pad-driven body turns later";
  EXPECT_EQ(chara.GetState(), 0) << "a player facing away does not walk yet";
  EXPECT_TRUE(chara.TestRequestBits(0x1));
  EXPECT_FLOAT_EQ(chara.GetMoveInput().z, -1.0f);

  chara.SetRotation(Vec4(0, kPi, 0, 1));
  chara.RequestMove(back);
  EXPECT_TRUE(chara.IsInState(1, 0)) << "facing the way, it walks";

  // An enemy never starts walking by a move.
  Enter(0, 0);
  chara.SetKind(1);
  chara.RequestMove(back);
  EXPECT_EQ(chara.GetState(), 0);

  // An automatic brain turns the body at once, so a player walks at once.
  chara.SetKind(0);
  TestBrain brain;
  chara.SetBrain(&brain);
  chara.SetRotation(Vec4(0, 0, 0, 1));
  chara.RequestMove(back);
  EXPECT_NEAR(std::fabs(chara.GetRotation()->y), kPi, 1e-5f);
  EXPECT_TRUE(chara.IsInState(1, 0));
  chara.SetBrain(nullptr);
}

TEST_F(CharacterCommands, AirSteeringIsCappedAt15) {
  Enter(4, 2);
  chara.SetStanceWord(2);
  chara.SetVelocity(Vec4(10, -3, 0, 0));
  chara.RequestMove(Vec4(100, 0, 0, 0));
  EXPECT_FLOAT_EQ(chara.Velocity().x, 15.0f);
  EXPECT_FLOAT_EQ(chara.Velocity().z, 0.0f);
  EXPECT_FLOAT_EQ(chara.Velocity().y, -3.0f) << "the vertical speed is not steered";
  chara.SetVelocity(Vec4(2, 0, 0, 0));
  chara.RequestMove(Vec4(3, 0, 4, 0));
  EXPECT_FLOAT_EQ(chara.Velocity().x, 5.0f);
  EXPECT_FLOAT_EQ(chara.Velocity().z, 4.0f);
}

TEST_F(CharacterCommands, TurnRequestsStepAtMostFourSteps) {
  Enter(0, 0);
  chara.SetRotation(Vec4(0, 0, 0, 1));
  chara.SetDesiredFacing(Vec4(0, 0.5f, 0, 0));
  EXPECT_TRUE(chara.RequestTurn(Vec4(std::sin(0.01f), 0, std::cos(0.01f), 0)));
  EXPECT_FLOAT_EQ(chara.GetDesiredFacing().y, 0.5f) << "under one degree changes nothing";
  const float limit = chara.GetStepTimes4() * kPi / 180.0f;
  ASSERT_GT(limit, 0.0f);
  EXPECT_TRUE(chara.RequestTurn(Vec4(1, 0, 0, 0)));
  EXPECT_NEAR(chara.GetDesiredFacing().y, limit, 1e-4f) << "at most four steps of a degree";
  EXPECT_TRUE(chara.RequestTurn(Vec4(-1, 0, 0, 0)));
  EXPECT_NEAR(chara.GetDesiredFacing().y, -limit, 1e-4f) << "the short way round";
  Enter(4, 0);
  EXPECT_FALSE(chara.RequestTurn(Vec4(1, 0, 0, 0)));
  EXPECT_TRUE(chara.TestRequestBits(0x2));
}

TEST_F(CharacterCommands, DashJumpAndAirDash) {
  Enter(0, 0);
  EXPECT_TRUE(chara.RequestDash());
  EXPECT_TRUE(chara.IsInState(2, 0));
  EXPECT_FALSE(chara.RequestDash());
  EXPECT_TRUE(chara.TestRequestBits(0x10));

  Enter(0, 0);
  EXPECT_TRUE(chara.RequestJump());
  EXPECT_TRUE(chara.IsInState(4, 0));

  Enter(4, 3);
  chara.SetStanceWord(2);
  chara.EditStateMachineWords().airJumpsLeft = 1;
  EXPECT_TRUE(chara.RequestJump());
  EXPECT_TRUE(chara.IsInState(4, 5));
  EXPECT_EQ(chara.Words().airJumpsLeft, 0);
  EXPECT_FALSE(chara.RequestJump()) << "no jump left and no air dash from (4, 5)";
  EXPECT_TRUE(chara.IsInState(4, 5));

  Enter(6, 10, 5);
  chara.SetStanceWord(2);
  EXPECT_TRUE(chara.RequestJump()) << "a blow allows the air dash";
  EXPECT_TRUE(chara.IsInState(5, 0));
  EXPECT_TRUE(chara.TestRequestBits(0x20));
}

TEST_F(CharacterCommands, StrafeStruggleStepAndForcedStates) {
  Enter(0, 0);
  EXPECT_TRUE(chara.RequestStrafe(7)) << "allowed, but no such direction";
  EXPECT_TRUE(chara.IsInState(0, 0));
  EXPECT_TRUE(chara.RequestStrafe(2));
  EXPECT_TRUE(chara.IsInState(1, 2));
  EXPECT_FALSE(chara.RequestStrafe(3)) << "walking allows no other walk";

  chara.ClearRequests();
  EXPECT_FALSE(chara.Struggle());
  EXPECT_TRUE(chara.TestRequestBits(0x1000));
  chara.SetStatusWithTimer(4, 30.0f);
  EXPECT_TRUE(chara.Struggle());
  EXPECT_FLOAT_EQ(chara.StatusTimer4(), 25.0f);

  chara.ClearStatuses();
  chara.ResetStats(0);
  chara.RequestStep(Vec4(0, 0, 1, 0));
  EXPECT_FLOAT_EQ(chara.GetCommandMove().z, 0.3f * 24.0f);
  EXPECT_TRUE(chara.TestRequestBits(0x800 | 0x2));

  EXPECT_FALSE(chara.ForceState(4, 0)) << "only under the alternate update";
  chara.SetAltUpdateFlag(1);
  EXPECT_TRUE(chara.ForceState(4, 0));
  EXPECT_TRUE(chara.IsInState(4, 0));
  chara.SetAltUpdateFlag(0);

  Enter(6, 49);
  EXPECT_TRUE(chara.RequestStateTen(1));
  EXPECT_TRUE(chara.IsInState(10, 1));
  EXPECT_FALSE(chara.RequestStateEleven(0)) << "the guard allows no state 11";
}

TEST_F(CharacterCommands, AttackRequestsKeepOrDropTheirQueuedInput) {
  // No attack starts yet (no chain table): what stays queued is the point.
  const struct {
    int old, input, queued;
  } cases[] = {{5, 10, 5}, {5, 11, 5}, {5, 0, 0}, {5, 24, 5}, {-1, 25, 25}, {-1, 3, 3}};
  for (const auto& c : cases) {
    Enter(0, 0);
    chara.SetQueuedAttack1(c.old);
    EXPECT_FALSE(chara.RequestAttack(c.input));
    EXPECT_EQ(chara.QueuedAttack1(), c.queued) << c.input;
  }
  Enter(0, 0);
  chara.SetQueuedAttack1(5);
  chara.SetStatus(2);
  chara.ClearRequests();
  EXPECT_FALSE(chara.RequestAttack(0));
  EXPECT_EQ(chara.QueuedAttack1(), 5) << "a refused request queues nothing";
  EXPECT_TRUE(chara.TestRequestBits(0x100));
}

TEST_F(CharacterCommands, HoldCountsOnlyWithARunningAttack) {
  Enter(0, 0);
  chara.ClearRequests();
  chara.EditStateMachineWords().holdEnabled[1] = 1;
  EXPECT_FALSE(chara.RequestHold(1));
  EXPECT_EQ(chara.GetRequestBits(), 0u) << "without an attack entry no bit is set";
  AddWindows(data.get(), {{10, 20, 15, 5, 20, 3}});
  chara.SetRunningAttack(&attackEntry, &data->attack.hits[0]);
  EXPECT_TRUE(chara.RequestHold(1));
  EXPECT_FLOAT_EQ(chara.Words().holdSteps[1], chara.GetEffectiveStep());
  EXPECT_FALSE(chara.RequestHold(0));
  EXPECT_TRUE(chara.TestRequestBits(0x40 | 0x80));

  // In an attack the hold records decide: kind 4 picks button 0 for input
  // kind 2; the hold counts once its window has begun.
  AddWindows(data.get(), {}, -1.0f, {}, {{10, 20, 4}});
  Attack(7, 8);
  EXPECT_FALSE(chara.RequestHold(0)) << "before the hold window";
  Attack(9, 10);
  EXPECT_TRUE(chara.RequestHold(0));
  EXPECT_EQ(chara.Words().holdFlags[0], 1) << "the window began within this frame";
  EXPECT_FALSE(chara.RequestHold(1)) << "the record picked the other button";
  attackEntry[0] = 3;
  Attack(12, 13);
  EXPECT_FALSE(chara.RequestHold(0)) << "no hold flag: input kind 3 picks button 1, whose window began earlier";
}

TEST_F(CharacterCommands, LockOnAndItsRelease) {
  StateTestCharacter target;
  target.Init();
  target.SetSpawned(1);
  target.SetHitPoints(50.0f);
  CameraManager camera;
  chara.SetCameraManager(&camera);
  camera.SetFollowTarget(&chara, 0);
  TestBrain brain;
  chara.SetBrain(&brain);

  EXPECT_TRUE(chara.LockOn(&target));
  EXPECT_EQ(chara.LockOnTarget(), &target);
  EXPECT_EQ(chara.LockOnFlag(), 1);
  EXPECT_EQ(chara.voices, (std::vector<int>{2110})) << "the followed character calls out the lock";
  chara.SetMarker(3);
  EXPECT_TRUE(chara.ReleaseLockOn());
  EXPECT_EQ(chara.LockOnFlag(), 0);
  EXPECT_EQ(chara.LockOnTarget(), nullptr);
  EXPECT_EQ(chara.Marker(), -1);
  EXPECT_TRUE(chara.TestRequestBits(0x4 | 0x8));

  chara.SetLockOnTarget(&target, 2);
  EXPECT_EQ(brain.target, &target);
  EXPECT_EQ(chara.LockOnFlag(), 1);
  EXPECT_EQ(chara.FindAttackTarget(100.0f, 30.0f, false), &target);
  chara.SetLockOnTarget(nullptr, 0);
  EXPECT_EQ(chara.LockOnFlag(), 0);

  chara.SetHitPoints(0.0f);
  chara.ClearRequests();
  EXPECT_FALSE(chara.LockOn(&target)) << "a defeated character locks on to nothing";
  EXPECT_EQ(chara.LockOnFlag(), 0);
  EXPECT_FALSE(chara.TestRequestBits(0x4));
  chara.SetBrain(nullptr);
  chara.SetCameraManager(nullptr);
  target.Release();
}

TEST_F(CharacterCommands, LandingAndTakeOff) {
  const struct {
    int state, sub;
    float vy;
    int toState, toSub;
  } cases[] = {
      {4, 2, -1, 4, 4}, {4, 0, -1, 4, 4},  {4, 5, -1, 4, 7},  {4, 6, -1, 4, 7},  {4, 2, 1, 4, 2},   {4, 4, -1, 4, 4},
      {5, 0, 1, 4, 4},  {6, 15, 0, 6, 17}, {6, 11, 0, 6, 12}, {6, 33, 0, 6, 34}, {6, 12, 0, 6, 12},
  };
  for (const auto& c : cases) {
    Enter(c.state, c.sub);
    chara.SetStanceWord(2);
    chara.SetVerticalVelocity(c.vy);
    chara.EditStateMachineWords().airJumpAllowance = 2;
    chara.SetStance(1);
    EXPECT_TRUE(chara.IsInState(c.toState, c.toSub)) << "landing in (" << c.state << ", " << c.sub << ")";
    EXPECT_EQ(chara.Words().airJumpsLeft, 2);
    EXPECT_FLOAT_EQ(chara.Words().decelBlend, 0.15f);
    EXPECT_EQ(chara.GetStance(), 1);
  }
  chara.SetStateTimes(0, 0);
  chara.SetStance(2);
  EXPECT_FLOAT_EQ(chara.Words().decelBlend, 0.0375f);
  EXPECT_FLOAT_EQ(chara.GetStanceTime(), 0.0f);
  EXPECT_TRUE(chara.SetNeutral());
  EXPECT_TRUE(chara.IsInState(4, 2)) << "neutral in the air is the fall";
  chara.SetStanceWord(1);
  EXPECT_TRUE(chara.SetNeutral());
  EXPECT_TRUE(chara.IsInState(0, 0));
}

}  // namespace
