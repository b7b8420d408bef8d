// The first demo quest's enemies in the running game: entered directly, the
// stage loads its enemy kinds and reads its appearance scenes; the lone
// "en01_00" comes at the start, its defeat calls the group, the sixth
// defeat calls the boss "en50_00", whose presence switches the quest's music
// to its second piece, and the boss's defeat meets the quest's goal. The
// defeats' experience reaches the result pages. The leader is moved and
// enemies are knocked down by blows from the leader that take all their hit
// points.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <set>
#include <string>

#include "asset/load_queue.h"
#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "chara/party/party.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "graphics/model_object.h"
#include "hud/result_flow.h"
#include "platform/input/scripted_input.h"
#include "sound/sound_layer.h"
#include "stage/attack.h"
#include "stage/event_ctrl.h"
#include "stage/quest_flow.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/stage_parent.h"
#include "support/log_capture.h"
#include "support/quest_party.h"

namespace {

const std::uint32_t kGrunt = NameHash("en01_00");
const std::uint32_t kBoss = NameHash("en50_00");

// The live, undefeated enemies of a kind.
std::set<CPlayableCharacter*> Standing(std::uint32_t key) {
  std::set<CPlayableCharacter*> out;
  EnemyManager* m = GetEnemyManager();
  for (int i = 0; m && i < EnemyManager::kSlots; ++i)
    if (m->IsAlive(i) && m->GetBody(i).GetCharaHash() == key) out.insert(&m->GetBody(i));
  return out;
}

// A blow from the leader far above any enemy's hit points, offered to the
// body as the stage's hit pass offers one.
void Strike(CCharacter* leader, CPlayableCharacter* body) {
  AttackParams p;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  p.position = *body->GetPosition();
  p.radius = 50.0f;
  p.height = 50.0f;
  p.actionId = 1;
  p.reserved = -1;
  p.mode = 2;
  p.power = 100000.0f;
  p.life = 10.0f;
  p.hitsLeft = 1;
  p.hitEffect1 = p.hitEffect2 = -1;
  p.hitTag = -1;
  CAtkObj* blow = nullptr;
  if (leader->GetAtkCtrl().Spawn(p, &blow) && blow) blow->OnHit(*body, *body->GetPosition(), 1);
}

constexpr int kGruntReward = 30;
constexpr int kBossReward = 120;

// The first demo quest entered directly from the title with its party
// formed; play has begun when this returns. The log keeps what the stage
// says, not the boot.
::testing::AssertionResult EnterFirstQuest(GameHarness& game, LogCapture& log, CTask** parent) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  game.StartAt(kSceneTitle);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  if (auto r = game.RunUntil("the title with the loader idle",
                             [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); });
      !r)
    return r;
  const int quest = FindQuestIndex(NameHash("act_s001"));
  if (quest < 0) return ::testing::AssertionFailure() << "no act_s001";
  SetQuestIndex(quest);
  FormQuestParty(GetQuestIndex());
  log.Clear();
  stage_parent::signal.store(0);
  *parent = StartTask(GetRootTask(), stage_parent::Main, nullptr);
  if (!*parent) return ::testing::AssertionFailure() << "no parent task";
  return game.RunUntil("play begun", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; });
}

class EnemyWavesGame : public ::testing::Test {
 protected:
  ScopedScriptedInput in;
  GameHarness game;
  LogCapture log;
  CTask* parent = nullptr;
};

TEST_F(EnemyWavesGame, WavesComeAndTheBossDefeatMeetsTheGoal) {
  ASSERT_TRUE(EnterFirstQuest(game, log, &parent));
  ASSERT_EQ(GetQuestGoalType(), 1);
  ASSERT_NE(GetEnemyManager(), nullptr);
  const CEnemySceneCtrl& scenes = GetEnemySceneCtrl();
  ASSERT_EQ(scenes.GetCount(), 3) << "the solo, the group and the boss";
  EXPECT_EQ(GetGameVar("en01_00"), 0);
  EXPECT_EQ(GetExperience(), 0);

  // Nothing comes while the leader stands at the start; walked into the
  // lone enemy's area, it comes where its scene stands.
  ASSERT_TRUE(game.RunFrames(10));
  EXPECT_TRUE(Standing(kGrunt).empty());
  CCharacter* leader = GetLocalPlayerCharacter();
  ASSERT_NE(leader, nullptr);
  leader->SetPosition(Vec4(0, 0, 600, 1));
  ASSERT_TRUE(game.RunUntil("the first enemy", [] { return Standing(kGrunt).size() == 1; }));
  EXPECT_TRUE(scenes.GetScene(0)->IsStarted());
  EXPECT_FALSE(scenes.GetScene(1)->IsStarted()) << "the group waits for a defeat";
  CPlayableCharacter* first = *Standing(kGrunt).begin();
  EXPECT_NEAR(first->GetPosition()->z, 900.0f, 1.0f);

  // From the character data: the grunt's group, which a group condition
  // compares (the leader has none, so a condition about it passes); the
  // link entries the spawn took, the leader's from its "DEMO_PARAM" (value
  // 1, parameter 10; the entry naming slot 5 is not taken); and an enemy's
  // link partner, the party's first member.
  EXPECT_EQ(first->GetGroupId(), NameHash("beasts"));
  EXPECT_EQ(leader->GetGroupId(), 0u);
  const std::int32_t sameGroup[3] = {0, static_cast<std::int32_t>(NameHash("beasts")), 0};
  const std::int32_t otherGroup[3] = {0, static_cast<std::int32_t>(NameHash("birds")), 0};
  EXPECT_TRUE(first->TestCondition(0, sameGroup, nullptr));
  EXPECT_FALSE(first->TestCondition(0, otherGroup, nullptr));
  EXPECT_TRUE(leader->TestCondition(0, otherGroup, nullptr));
  EXPECT_EQ(leader->GetLinks().count, 1);
  EXPECT_EQ(leader->GetLinks().values[0], 1);
  EXPECT_EQ(leader->GetLinks().parameters[0], 10);
  EXPECT_EQ(first->GetLinks().count, 1);
  EXPECT_EQ(first->GetLinkPartner(), PartySlotGetCast(0));
  EXPECT_EQ(leader->GetLinkPartner(), nullptr) << "only an enemy has a partner";

  // The online exchange's record of the grunt carries the number of the
  // action it plays, its claw (attack entry 0, action 131 on row 60), and a
  // body given that record plays the claw as an attack again.
  first->PlayActionByIndex(131, 0);
  EnemySyncRecord row;
  FillEnemySyncRecord(*first, 0x10000, nullptr, &row);
  EXPECT_EQ(row.action, 131);
  first->PlayActionByIndex(0, 0);
  ASSERT_EQ(first->GetActionNumber(), 0);
  ApplyEnemySyncRecord(row, first, nullptr);
  EXPECT_EQ(first->GetActionNumber(), 131);
  EXPECT_EQ(first->GetLastActionIndex(), 60);
  EXPECT_TRUE(first->IsInState(3, -1)) << "replayed as the attack";

  // Each defeat is counted once, in the enemies' count and in its kind's;
  // the group comes after the first. The party's second member fights too
  // and may fell an enemy the test is not striking (how soon depends on
  // how many passes the loads take), so each knock-down waits for its own
  // body's defeat to be booked.
  auto countedOnce = [] {
    return GetEnemyManager()->GetDefeatCount() == GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(kGrunt)) +
                                                      GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(kBoss));
  };
  // Until it falls, the body takes a blow before each pass (one may land
  // while it cannot be hit yet).
  auto knockDown = [&](CPlayableCharacter* body) {
    int slot = -1;
    for (int i = 0; i < EnemyManager::kSlots && slot < 0; ++i)
      if (&GetEnemyManager()->GetBody(i) == body) slot = i;
    if (slot < 0) return ::testing::AssertionFailure() << "the body stands in no slot";
    return game.RunUntil(
        "the defeat booked", [&] { return GetEnemyManager()->GetSlot(slot).IsDefeatBooked(); },
        [&](int) {
          if (!body->IsDefeated()) Strike(leader, body);
        });
  };
  auto grunts = [] { return GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(kGrunt)); };
  ASSERT_TRUE(knockDown(first));
  EXPECT_TRUE(countedOnce());
  ASSERT_TRUE(game.RunUntil("the group's first enemy", [] { return !Standing(kGrunt).empty(); }));
  EXPECT_TRUE(scenes.GetScene(1)->IsStarted());
  EXPECT_EQ(grunts(), 1);
  while (grunts() < 6) {
    ASSERT_TRUE(game.RunUntil("another group enemy", [&] { return !Standing(kGrunt).empty() || grunts() >= 6; }))
        << grunts();
    if (grunts() < 6) {
      ASSERT_TRUE(knockDown(*Standing(kGrunt).begin())) << grunts();
    }
    EXPECT_TRUE(countedOnce()) << grunts();
  }
  EXPECT_GE(grunts(), 6) << "two may fall in one pass";

  // The sixth defeat calls the boss, in a large slot; it comes in its entry
  // pose, which its brain waits out.
  ASSERT_TRUE(game.RunUntil("the boss", [] { return Standing(kBoss).size() == 1; }));
  EXPECT_TRUE(scenes.GetScene(2)->IsStarted());
  EXPECT_TRUE(GetEnemyManager()->AnyLargeAlive());
  CPlayableCharacter* boss = *Standing(kBoss).begin();
  // Its "CHARA_SCALE" entries: the body at 1.6, the tail's root thickened by
  // (1.3, 1.3, 1.0) on top.
  EXPECT_TRUE(boss->IsBodyScaled());
  EXPECT_FLOAT_EQ(boss->GetScale()->x, 1.6f);
  EXPECT_FLOAT_EQ(boss->GetScale()->y, 1.6f);
  EXPECT_FLOAT_EQ(boss->GetScale()->z, 1.6f);
  const ModelObject* bossModel = boss->GetModel(boss->GetMainModelSlot(), -1);
  ASSERT_NE(bossModel, nullptr);
  const int tail = bossModel->FindNodeByHash(NameHash("tail0"));
  ASSERT_GE(tail, 0);
  const Mat44* tailScale = bossModel->GetNodeOverrideMatrix(tail);
  ASSERT_NE(tailScale, nullptr);
  EXPECT_FLOAT_EQ(tailScale->r[0].x, 1.3f);
  EXPECT_FLOAT_EQ(tailScale->r[1].y, 1.3f);
  EXPECT_FLOAT_EQ(tailScale->r[2].z, 1.0f);
  EXPECT_TRUE(boss->IsInState(0, 6));
  EXPECT_EQ(boss->GetActionNumber(), 42);
  EXPECT_FALSE(boss->IsActionMotionFinished(0.0f)) << "an entry pose without a motion ends at once";
  EXPECT_FALSE(TestEventFlag(kEventFlagGoal));
  ASSERT_TRUE(game.RunUntil("the boss's music", [] { return std::strcmp(GetCurrentBgmName(), "bgm002") == 0; }));
  ASSERT_TRUE(knockDown(*Standing(kBoss).begin()));
  ASSERT_TRUE(game.RunUntil("the goal met", [] { return TestEventFlag(kEventFlagGoal); }))
      << "boss defeats counted " << GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(kBoss)) << ", stage state "
      << GetStageState() << " phase " << GetStagePhase() << (IsStageFrozen() ? " frozen" : "") << ", outcome "
      << GetQuestOutcome() << (TestEventFlag(kEventFlagLost) ? ", lost" : "") << ", leader at "
      << leader->GetHitPoints() << " hit points";
  EXPECT_EQ(GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(kBoss)), 1);
  ASSERT_TRUE(game.RunUntil("the boss's scene cleared", [&] { return scenes.GetScene(2)->IsCleared(); }));

  // Each kind, once off the field after its defeat, is marked in the game
  // record.
  ASSERT_TRUE(game.RunUntil("the kinds' defeat marks",
                            [] { return GetGameVar("en01_00") == 1 && GetGameVar("en50_00") == 1; }));

  // Every defeat's reward is the quest's experience, which each character
  // panel of the result pages counts in. The group's last enemy may have
  // fallen to the second member before the boss did.
  ASSERT_TRUE(game.RunUntil("the result pages", [] { return GetResultFlowState() == kResultFlowPages; }));
  EXPECT_TRUE(countedOnce());
  EXPECT_GE(grunts(), 6);
  const int earned = grunts() * kGruntReward + kBossReward;
  ASSERT_TRUE(game.RunUntil("the experience of the last defeat", [&] { return GetExperience() == earned; }));
  const ResultExpCounter& exp = GetQuestResultScreen().main.Panel(0).Exp();
  EXPECT_EQ(exp.Pending() + exp.Counted(), earned);

  parent->Kill();
  ASSERT_TRUE(game.RunUntil("the stage torn down", [] { return !IsStageBuilt(); }));
  EXPECT_EQ(GetEnemyManager(), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace

namespace {

float FlatDistance(const CCharacter& a, const CCharacter& b) {
  const Vec4& p = *a.GetPosition();
  const Vec4& q = *b.GetPosition();
  return std::hypot(p.x - q.x, p.z - q.z);
}

// Left alone, the first enemy comes out of its entry pose, closes in on the
// leader standing still, claws it, and between blows raises its guard or
// backs off, all of its own brain.
TEST_F(EnemyWavesGame, TheFirstEnemyLeavesItsEntryPoseClosesInAndFights) {
  ASSERT_TRUE(EnterFirstQuest(game, log, &parent));
  CCharacter* leader = GetLocalPlayerCharacter();
  ASSERT_NE(leader, nullptr);
  leader->SetPosition(Vec4(0, 0, 600, 1));
  ASSERT_TRUE(game.RunUntil("the first enemy", [] { return Standing(kGrunt).size() == 1; }));
  CPlayableCharacter* grunt = *Standing(kGrunt).begin();
  EXPECT_TRUE(grunt->IsInState(0, 6));
  const float start = FlatDistance(*grunt, *leader);
  const float fullHealth = leader->GetGauge(0);

  ASSERT_TRUE(game.RunUntil("out of the entry pose", [&] { return !grunt->IsInState(0, 6); }));
  ASSERT_TRUE(game.RunUntil("the first claw", [&] { return grunt->IsInState(3, -1); }));
  EXPECT_LT(FlatDistance(*grunt, *leader), start - 100.0f) << "it walked up to the leader";
  EXPECT_EQ(grunt->GetActionNumber(), 131) << "its claw, the first attack entry";

  // The claw lands; in the gaps the brain's follow-ups raise the guard and
  // back off.
  bool guarded = false, backedOff = false;
  auto watch = [&](int) {
    guarded = guarded || grunt->IsInState(10, -1);
    backedOff = backedOff || grunt->IsInState(1, 2);
  };
  ASSERT_TRUE(game.RunUntil(
      "the leader clawed, a guard and a back-off",
      [&] { return leader->GetGauge(0) < fullHealth && guarded && backedOff; }, watch));
  EXPECT_FALSE(grunt->IsDefeated());

  parent->Kill();
  ASSERT_TRUE(game.RunUntil("the stage torn down", [] { return !IsStageBuilt(); }));
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
