// The stage's events in the running game on the demo data: the second demo
// quest's events are read from its scene pack, the leader stands at its start
// point, and walking the leader into the goal area clears a reach quest.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "asset/load_queue.h"
#include "chara/character.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "hud/result_flow.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "lib/database_writer.h"
#include "stage/event_ctrl.h"
#include "stage/field_collision.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/stage_parent.h"
#include "support/log_capture.h"
#include "support/quest_party.h"

namespace {

// The quest table as the game bound it, with one quest's goal type changed,
// bound in its place; it stays bound to the end of the program, as the
// game's own table would.
bool BindQuestGoal(const char* quest, std::int16_t goalType) {
  static Bytes table;
  std::vector<QuestRecord> records;
  for (int i = 0; i < GetQuestCount(); ++i) {
    QuestRecord q = *GetQuestRecord(i);
    if (NameHash(q.name) == NameHash(quest)) q.goalType = goalType;
    records.push_back(q);
  }
  table = BuildQuestTable(records);
  return BindQuestTable(table.data(), static_cast<int>(table.size()));
}

bool Near(const Vec4& a, float x, float z) { return std::fabs(a.x - x) < 1.0f && std::fabs(a.z - z) < 1.0f; }

TEST(StageEventsGame, TheLeaderStartsAtTheStartAndClearsTheQuestInTheGoalArea) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(
      game.RunUntil("the title with the loader idle", [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));
  // The demo quest counts its collected items (goal type 3); here it is
  // played as a reach quest, ended by the goal area.
  ASSERT_TRUE(BindQuestGoal("act_s002", 4));
  const int quest = FindQuestIndex(NameHash("act_s002"));
  ASSERT_GE(quest, 0);
  SetQuestIndex(quest);
  FormQuestParty(GetQuestIndex());
  ASSERT_EQ(GetQuestGoalType(), 4);
  LogCapture log;
  stage_parent::signal.store(0);
  CTask* parent = StartTask(GetRootTask(), stage_parent::Main, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(
      game.RunUntil("play begun", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; }));

  // The scene pack's events: the start, three item areas, the goal, the
  // effect spot and the state area.
  CEventCtrl& events = GetEventCtrl();
  ASSERT_EQ(events.GetEventCount(), 7);
  const std::int32_t types[7] = {kEventStart,    kEventAreaItem, kEventAreaItem, kEventAreaItem,
                                 kEventAreaGoal, kEventEffect,   kEventAreaState};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(events.GetEvent(i)->GetType(), types[i]) << i;
  EXPECT_EQ(events.GetEvent(3)->GetNumber(), 3);
  EXPECT_TRUE(events.GetEvent(5)->HasEnd());
  CCharacter* leader = GetLocalPlayerCharacter();
  ASSERT_NE(leader, nullptr);
  EXPECT_TRUE(Near(*leader->GetPosition(), 0, -600)) << leader->GetPosition()->x << " " << leader->GetPosition()->z;
  EXPECT_NEAR(std::fabs(leader->GetRotation()->y), 3.14159265f, 1e-4f) << "facing the goal";
  // The effect spot burns from the start of play; the state area is applied
  // nowhere yet.
  ASSERT_TRUE(game.RunUntil("the effect spot lit", [&] { return events.GetEvent(5)->IsActive(); }));
  EXPECT_FALSE(TestEventFlag(kEventFlagState));

  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_FALSE(TestEventFlag(kEventFlagGoal)) << "the leader is not in the goal area";
  // The leader has come down on the field's floor (y = 0 where there is
  // none) and stands there.
  const float floor = StageGroundHeight(*leader->GetPosition(), nullptr, true);
  EXPECT_NEAR(leader->GetPosition()->y, floor < kFieldNoGroundLimit ? 0.0f : floor, 0.01f);
  EXPECT_EQ(leader->GetStance(), 1);
  // Into an item area, then the goal area.
  leader->SetPosition(Vec4(-300, 0, -600, 1));
  ASSERT_TRUE(game.RunUntil("the item area entered", [&] { return events.GetEvent(1)->IsActive(); }));
  leader->SetPosition(Vec4(50, 0, -1150, 1));
  ASSERT_TRUE(game.RunUntil("the goal reached", [] { return TestEventFlag(kEventFlagGoal); }));
  EXPECT_FALSE(TestEventFlag(kEventFlagLost));

  // The phases take the reached goal for a cleared quest: the stage ends and
  // its parent is signalled, once its result pages, which wait for the
  // player, are confirmed through (two passes down and two up).
  int resultPass = 0;
  ASSERT_TRUE(game.RunUntil(
      "the parent signalled", [] { return stage_parent::signal.load() != 0; },
      [&](int) {
        resultPass = GetResultFlowState() != kResultFlowIdle ? resultPass + 1 : 0;
        in->SetKey(kKeyK, (resultPass & 2) != 0);
      }));
  in->SetKey(kKeyK, false);
  EXPECT_EQ(stage_parent::signal.load(), 1);
  EXPECT_EQ(GetQuestOutcome(), kQuestCleared);
  ASSERT_TRUE(game.RunUntil("the stage torn down", [] { return !IsStageBuilt(); }));
  EXPECT_EQ(events.GetEventCount(), 0) << "the events go with the stage";
  parent->Kill();
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
