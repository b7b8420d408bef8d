// The combat rules of the demo data as the first quest plays them, through
// the stage's own passes: the state area on the way to the first enemy gives
// the leader "ATKUP" and the leader's blows hurt by half as much again; the
// blows that reach the grunt's head wear down its horn until it breaks and the
// grunt reels in its part-break reaction; the grunt's claw takes "DRAIN" and heals it by a quarter of
// what it deals; and a grunt of the guarding variant turns every blow aside.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>

#include "chara/chara_data.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/party/party.h"
#include "chara/chara_game_start.h"
#include "core/name_hash.h"
#include "core/task.h"
#include "gamedata/quest_tables.h"
#include "platform/input/scripted_input.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/quest_party.h"
#include "support/stage_parent.h"

namespace {

// The first live, undefeated enemy.
CPlayableCharacter* FirstEnemy() {
  EnemyManager* m = GetEnemyManager();
  for (int i = 0; m && i < EnemyManager::kSlots; ++i)
    if (m->IsAlive(i) && !m->GetBody(i).IsDefeated()) return &m->GetBody(i);
  return nullptr;
}

bool RunsTimedEffect(const CCharacter* c, const char* name) {
  for (int i = 0; i < 32; ++i)
    if (c->GetTimedEffectRecord(i).key == NameHash(name)) return true;
  return false;
}

class CombatRulesGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(chara_game::StartAtTitleWithLoaderIdle(game));
    const int quest = FindQuestIndex(NameHash("act_s001"));
    ASSERT_GE(quest, 0);
    SetQuestIndex(quest);
    FormQuestParty(GetQuestIndex());
    parent = StartTask(GetRootTask(), stage_parent::Main, nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(
        game.RunUntil("play begun", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; }));
    leader = GetLocalPlayerCharacter();
    ASSERT_NE(leader, nullptr);
  }
  void TearDown() override {
    if (parent) {
      parent->Kill();
      EXPECT_TRUE(game.RunUntil("the stage torn down", [] { return !IsStageBuilt(); }));
    }
    EXPECT_EQ(game.Finish(), 0);
  }

  // The first enemy, come onto the stage, with the leader standing within
  // reach of it and facing it.
  CPlayableCharacter* MeetTheFirstEnemy() {
    leader->SetPosition(Vec4(0, 0, 600, 1));
    if (!game.RunUntil("the first enemy", [] { return FirstEnemy() != nullptr; })) return nullptr;
    CPlayableCharacter* enemy = FirstEnemy();
    if (!game.RunUntil("the enemy on the stage", [enemy] { return !enemy->IsInState(0, 6); })) return nullptr;
    if (!game.RunUntil("the leader standing", [this] { return leader->IsInState(0, -1); })) return nullptr;
    const Vec4 at = *enemy->GetPosition();
    const Vec4 from = *leader->GetPosition();
    const float yaw = std::atan2(at.x - from.x, at.z - from.z);
    leader->SetRotation(Vec4(0, yaw, 0, 0));
    leader->SetPosition(Vec4(at.x - 80.0f * std::sin(yaw), at.y, at.z - 80.0f * std::cos(yaw), 1));
    return enemy;
  }

  // The attack button tapped until the combo's third blow has run out.
  bool RunTheCombo(const std::function<void()>& watch = nullptr) {
    std::uint32_t packet = 0;
    bool third = false;
    auto tap = [&](int frame) {
      if (watch) watch();
      third = third || leader->GetActionNumber() == 133;
      PadDeviceState pad;
      pad.buttons = !third && frame % 6 < 2 ? kPadX : 0;
      pad.packet = ++packet;
      in->ConnectPad(pad);
    };
    return game.RunUntil(
               "the third blow", [&] { return third; }, tap) &&
           game.RunUntil(
               "the combo over", [this] { return leader->GetState() != 3; }, tap);
  }

  ScopedScriptedInput in;
  GameHarness game;
  CTask* parent = nullptr;
  CCharacter* leader = nullptr;
};

TEST_F(CombatRulesGame, AttackUpHornBreakAndDrainFromTheDemoData) {
  // Walking through the state area gives the leader "ATKUP" (x1.5 for 30
  // seconds): its attack power rises by half.
  const float plain = leader->GetAttackPower(1);
  leader->SetPosition(Vec4(0, 0, 300, 1));
  ASSERT_TRUE(game.RunUntil("attack up", [this] { return RunsTimedEffect(leader, "ATKUP"); }));
  EXPECT_FLOAT_EQ(leader->GetAttackPower(1), plain * 1.5f);

  CPlayableCharacter* enemy = MeetTheFirstEnemy();
  ASSERT_NE(enemy, nullptr);
  // A body that outlives the combo; its horn keeps its own gauge (the hit
  // points of the data).
  const float horn = enemy->GetGauge(1);
  ASSERT_GT(horn, 0.0f);
  ASSERT_EQ(enemy->GetHitPartCount(), 2) << "the grunt's body and horn";
  enemy->SetMaxHitPoints(5000.0f);
  enemy->SetPartMaximum(0, 5000.0f);
  enemy->SetPartGauge(0, 5000.0f);
  const float before = enemy->GetHitPoints();
  ASSERT_TRUE(RunTheCombo());
  // Each blow landed with the raised attack: the first blow alone (a tenth
  // of the attack per power point, power 10) takes at least its damage.
  const float firstBlow = ComputeDamage(plain * 1.5f, enemy->GetDefencePower(), false, 1.0f, -1, -1, -1);
  EXPECT_LE(enemy->GetHitPoints(), before - firstBlow);
  // Blows that reach the head wear the horn down through the stage's hit
  // pass until it breaks: the grunt is thrown into its part-break reaction
  // (the horn is a required part), after which the horn grows back.
  float lowestHorn = horn;
  bool breakReaction = false;
  auto watch = [&] {
    lowestHorn = std::min(lowestHorn, enemy->GetGauge(1));
    breakReaction = breakReaction || enemy->GetPartBrokenFlag() != 0;
  };
  for (int round = 0; round < 6 && !breakReaction; ++round) {
    ASSERT_NE(MeetTheFirstEnemy(), nullptr);
    ASSERT_TRUE(RunTheCombo(watch));
  }
  EXPECT_LE(lowestHorn, 0.0f) << "the horn never broke";
  EXPECT_TRUE(breakReaction) << "no part-break reaction";

  // The leader waits; the hurt grunt's claw takes "DRAIN" and heals it by a
  // quarter of the damage it deals.
  enemy->SetPartGauge(0, 1000.0f);
  const float leaderHp = leader->GetHitPoints();
  // Put back within its reach now and then, should it back off.
  ASSERT_TRUE(game.RunUntil(
      "the claw lands", [&] { return leader->GetHitPoints() < leaderHp; },
      [&](int frame) {
        if (frame % 120 == 0 && !RunsTimedEffect(enemy, "DRAIN")) MeetTheFirstEnemy();
      }));
  EXPECT_TRUE(RunsTimedEffect(enemy, "DRAIN"));
  const float dealt = leaderHp - leader->GetHitPoints();
  EXPECT_NEAR(enemy->GetHitPoints(), 1000.0f + 0.25f * dealt, 0.01f);
}

TEST_F(CombatRulesGame, AGuardingGruntTurnsTheBlowsAside) {
  CPlayableCharacter* enemy = MeetTheFirstEnemy();
  ASSERT_NE(enemy, nullptr);
  // The guarding variant's parameter row (as a spawn record naming variant
  // 2 sets it up) carries ability byte 0.
  enemy->SetVariant(2);
  ASSERT_TRUE(enemy->TestAbilityFlag(0));
  const float hp = enemy->GetHitPoints();
  ASSERT_TRUE(RunTheCombo());
  EXPECT_FLOAT_EQ(enemy->GetHitPoints(), hp) << "a blow was not turned aside";
  EXPECT_EQ(leader->GetAttackResult().hitCount, 0);
}

}  // namespace
