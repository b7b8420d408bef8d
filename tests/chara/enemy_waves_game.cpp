// The first demo quest's enemies in the running game: entered directly, the
// stage loads its enemy kinds and reads its appearance scenes; the lone
// "en01_00" comes at the start, its defeat calls the group, the sixth
// defeat calls the boss "en50_00", and the boss's defeat meets the quest's
// goal. The leader is moved and enemies are knocked down by taking their
// hit points away.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "asset/load_queue.h"
#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "platform/input/scripted_input.h"
#include "stage/event_ctrl.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/log_capture.h"
#include "support/quest_party.h"

namespace {

std::atomic<int> g_signal{0};
int32_t ParentMain(CTask* parent) {
  if (parent->GetWork() == 0) {
    CreateStageTask(parent);
    parent->SetWork(1);
  }
  if (parent->GetChildSignal() != 0) g_signal.store(parent->GetChildSignal());
  return 0;
}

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

TEST(EnemyWavesGame, WavesComeAndTheBossDefeatMeetsTheGoal) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(
      game.RunUntil("the title with the loader idle", [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));
  const int quest = FindQuestIndex(NameHash("act_s001"));
  ASSERT_GE(quest, 0);
  SetQuestIndex(quest);
  FormQuestParty(GetQuestIndex());
  ASSERT_EQ(GetQuestGoalType(), 1);
  LogCapture log;
  g_signal.store(0);
  CTask* parent = StartTask(GetRootTask(), ParentMain, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(
      game.RunUntil("play begun", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; }));
  ASSERT_NE(GetEnemyManager(), nullptr);
  const CEnemySceneCtrl& scenes = GetEnemySceneCtrl();
  ASSERT_EQ(scenes.GetCount(), 3) << "the solo, the group and the boss";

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

  // Each defeat is counted once; the group comes after the first.
  int defeated = 0;
  auto knockDown = [&](CPlayableCharacter* body) {
    body->SetPartGauge(0, 0.0f);
    ++defeated;
    return game.RunUntil("the defeat booked", [&] { return GetEnemyManager()->GetDefeatCount() == defeated; });
  };
  ASSERT_TRUE(knockDown(first));
  ASSERT_TRUE(game.RunUntil("the group's first enemy", [] { return !Standing(kGrunt).empty(); }));
  EXPECT_TRUE(scenes.GetScene(1)->IsStarted());
  EXPECT_EQ(GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(kGrunt)), 1);
  while (defeated < 6) {
    ASSERT_TRUE(game.RunUntil("another group enemy", [] { return !Standing(kGrunt).empty(); })) << defeated;
    ASSERT_TRUE(knockDown(*Standing(kGrunt).begin())) << defeated;
  }
  EXPECT_EQ(GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(kGrunt)), 6);

  // The sixth defeat calls the boss, in a large slot.
  ASSERT_TRUE(game.RunUntil("the boss", [] { return Standing(kBoss).size() == 1; }));
  EXPECT_TRUE(scenes.GetScene(2)->IsStarted());
  EXPECT_TRUE(GetEnemyManager()->AnyLargeAlive());
  EXPECT_FALSE(TestEventFlag(kEventFlagGoal));
  ASSERT_TRUE(knockDown(*Standing(kBoss).begin()));
  ASSERT_TRUE(game.RunUntil("the goal met", [] { return TestEventFlag(kEventFlagGoal); }));
  EXPECT_EQ(GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(kBoss)), 1);
  ASSERT_TRUE(game.RunUntil("the boss's scene cleared", [&] { return scenes.GetScene(2)->IsCleared(); }));

  parent->Kill();
  ASSERT_TRUE(game.RunUntil("the stage torn down", [] { return !IsStageBuilt(); }));
  EXPECT_EQ(GetEnemyManager(), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
