// The per-frame state logic: the reaction chains' rules, defeats with and
// without the alternate update, falls off a ledge, the jump chain and the
// defeated state's steps.
#include <gtest/gtest.h>

#include "chara/state_fixture.h"

namespace {

using namespace chara_test;

class CharacterLogic : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    chara.ResetStats(0);
    chara.SetHitPoints(100.0f);
    chara.SetStanceWord(1);
    chara.SetEffectiveStep(1.0f);
    chara.SetKind(kCastPlayer);
  }
  void Put(int state, int sub, bool ended, int stance) {
    chara.ChangeState(state, sub, nullptr, -1, 0);
    chara.SetStanceWord(stance);
    chara.SetMotionEndedLatch(ended ? 1 : 0);
  }
};

TEST_F(CharacterLogic, ReactionChainRules) {
  struct Case {
    int sub;
    bool ended;
    int stance;
    int state, next;
    bool voice;
  };
  const Case cases[] = {
      {2, true, 1, 0, 0, false},    {2, false, 1, 6, 2, false},    // A
      {10, true, 1, 6, 11, false},  {10, false, 1, 6, 10, false},  // B
      {11, false, 1, 6, 12, false}, {11, false, 2, 6, 11, false},  // C
      {17, true, 2, 0, 0, true},    {17, false, 1, 6, 17, false},  // D
      {36, false, 2, 6, 37, false},                                // F
      {42, true, 1, 0, 0, true},    {42, true, 2, 6, 42, false},   // G
      {43, false, 1, 0, 0, true},   {43, false, 2, 6, 43, false},  // H
      {45, true, 1, 6, 46, false},                                 // I
      {49, true, 1, 10, 1, false},                                 // J
      {41, true, 1, 6, 41, false},                                 // none
  };
  for (int n : {11, 12, 37, 46}) SetStateMotion(6, n, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    Put(6, c.sub, c.ended, c.stance);
    chara.voices.clear();
    chara.UpdateState();
    EXPECT_EQ(chara.GetState(), c.state);
    EXPECT_EQ(chara.GetSubState(), c.next);
    EXPECT_EQ(!chara.voices.empty() && chara.voices.back() == 421, c.voice);
  }
  // A rising knock-up (rule E) goes on once the rise drops below 7.5.
  SetStateMotion(6, 20, true);
  Put(6, 19, false, 2);
  chara.SetVelocity(Vec4(0, 8, 0, 0));
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(6, 19));
  chara.SetVelocity(Vec4(0, 7, 0, 0));
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(6, 20));
  // A rule B sub-state still running on the ground plays at 2.5 times its speed.
  SetStateMotion(6, 10, true);
  Put(6, 10, false, 1);
  chara.UpdateState();
  EXPECT_FLOAT_EQ(chara.GetMotionSpeed(), 2.5f);
  // Without a motion for the next sub-state the chain drops to neutral.
  SetStateMotion(6, 11, false);
  Put(6, 10, true, 1);
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(0, 0));
}

TEST_F(CharacterLogic, DefeatsWithAndWithoutTheAlternateUpdate) {
  for (int n : {13, 21}) SetStateMotion(6, n, true);
  // Normal update: any defeated character outside state 7 goes to (7, 0).
  Put(6, 20, false, 1);
  chara.SetHitPoints(0.0f);
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(7, 0));
  // Alternate update: only the lying-down and final sub-states end the chain.
  chara.SetAltUpdateFlag(1);
  struct Case {
    int sub;
    bool ended;
    int stance;
    Vec4 push;
    bool defeat;
  };
  const Case cases[] = {
      {12, false, 1, Vec4(0, 0, 0, 0), true},  {12, false, 1, Vec4(1, 0, 0, 0), false},
      {12, false, 2, Vec4(0, 0, 0, 0), false}, {17, true, 2, Vec4(5, 0, 0, 0), true},
      {22, false, 1, Vec4(0, 0, 0, 0), true},  {22, false, 2, Vec4(0, 0, 0, 0), false},
      {36, false, 2, Vec4(5, 0, 0, 0), true},  {39, false, 2, Vec4(0, 0, 0, 0), true},
      {20, false, 1, Vec4(0, 0, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    chara.SetHitPoints(100.0f);
    Put(6, c.sub, c.ended, c.stance);
    chara.SetHitPoints(0.0f);
    chara.SetPushWord(c.push);
    chara.UpdateState();
    EXPECT_EQ(chara.IsInState(7, 0), c.defeat);
  }
  chara.SetAltUpdateFlag(0);
}

TEST_F(CharacterLogic, LedgeFallsAfterFiveFramesInTheAir) {
  struct Case {
    int state, sub;
    float stanceTime;
    Vec4 push;
    bool falls;
  };
  const Case cases[] = {
      {0, 0, 5.5f, Vec4(0, 0, 0, 0), true},  {0, 0, 5.0f, Vec4(0, 0, 0, 0), false},
      {0, 0, 9.0f, Vec4(0, 0, 3, 0), false}, {1, 0, 6.0f, Vec4(0, 0, 0, 0), true},
      {2, 1, 6.0f, Vec4(0, 0, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << "," << c.sub << " " << c.stanceTime);
    Put(c.state, c.sub, false, 2);
    chara.SetStanceTime(c.stanceTime);
    chara.SetPushWord(c.push);
    chara.SetRequestWord(0x1u);
    chara.UpdateState();
    EXPECT_EQ(chara.IsInState(4, 3), c.falls);
  }
}

TEST_F(CharacterLogic, JumpChainAndLanding) {
  for (int n : {0, 1, 2, 3, 4}) SetStateMotion(4, n, true);
  Put(4, 1, false, 2);
  chara.SetVelocity(Vec4(0, 7, 0, 0));
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(4, 2));
  // In (4, 2) landing wins over the motion's end.
  Put(4, 2, true, 1);
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(4, 4));
  // The landing slows the jump's sideways speed and ends in neutral.
  chara.SetVelocity(Vec4(10, 0, 0, 0));
  chara.SetMotionEndedLatch(0);
  chara.UpdateState();
  EXPECT_FLOAT_EQ(chara.GetFallVelocity().x, 8.0f);
  chara.SetMotionEndedLatch(1);
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(0, 0));
}

TEST_F(CharacterLogic, DefeatedStateSteps) {
  // Without a defeat motion (7, 0) moves on at once.
  SetStateMotion(7, 0, false);
  Put(7, 0, false, 1);
  chara.SetHitPoints(0.0f);
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(7, 1));
  // A player goes on to (7, 2); an enemy stays for the enemy manager.
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(7, 2));
  chara.SetKind(kCastEnemy);
  Put(7, 1, false, 1);
  chara.UpdateState();
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(7, 1));
  // Revived in (7, 1): back to neutral.
  chara.SetHitPoints(30.0f);
  chara.UpdateState();
  EXPECT_TRUE(chara.IsInState(0, 0));
}

}  // namespace
