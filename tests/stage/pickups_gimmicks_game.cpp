// The second demo quest played to its clear on the demo data: its gimmicks
// are built from the scene pack's object data, the barrier comes out at once
// and goes after twenty seconds, an enemy's drop from its database row flies
// to the leader and reaches the inventory, the leader's blows break the crate, the leader walks into the three
// item areas and the pickups they drop fly to it and count, and the counted
// quest clears; its result pages are read through.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "asset/load_queue.h"
#include "chara/character.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "core/task.h"
#include "core/timer.h"
#include "gamedata/equip_tables.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "hud/result_flow.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/event_ctrl.h"
#include "stage/field_collision.h"
#include "stage/field_object_ctrl.h"
#include "stage/item_ctrl.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/stage_parent.h"
#include "support/log_capture.h"
#include "support/quest_party.h"

namespace {

// The quest's one-minute limit counts calendar seconds; held still, a busy
// machine's slow passes cannot run it out before the pickups are counted.
struct HeldCalendar {
  HeldCalendar() {
    SetCalendarClock([]() -> std::int64_t { return 1700000000; });
  }
  ~HeldCalendar() { SetCalendarClock(nullptr); }
};

TEST(PickupsGimmicksGame, TheBarrierComesAndGoesAndThePickupsClearTheQuest) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  const HeldCalendar calendar;
  ASSERT_TRUE(
      game.RunUntil("the title with the loader idle", [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));
  const int quest = FindQuestIndex(NameHash("act_s002"));
  ASSERT_GE(quest, 0);
  SetQuestIndex(quest);
  FormQuestParty(GetQuestIndex());
  ASSERT_EQ(GetQuestGoalType(), 3) << "three items of counter 0";
  LogCapture log;
  stage_parent::signal.store(0);
  CTask* parent = StartTask(GetRootTask(), stage_parent::Main, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(
      game.RunUntil("play begun", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; }));

  // The scene pack's gimmicks: the barrier, the crate and the gate leaf.
  CFieldObjectCtrl& objects = GetStageFieldObjectCtrl();
  ASSERT_EQ(objects.GetLiveCount(), 3);
  CObjectBase* barrier = objects.GetObject(0);
  CObjectBase* crate = objects.GetObject(1);
  CObjectBase* door = objects.GetObject(2);
  ASSERT_TRUE(barrier->IsBarrier());
  EXPECT_TRUE(crate->IsBreakable()) << "its \"_b0\" texture";
  EXPECT_TRUE(door->DrawsWithoutFade()) << "its \"_d\" texture";
  ASSERT_TRUE(game.RunUntil("the barrier out", [&] { return barrier->IsActive(); }));
  EXPECT_FALSE(door->IsAppeared()) << "the leader is not in the gate's footprint";
  // The barrier's top answers the floor queries with gimmicks; its camera
  // grid the camera's.
  const Vec4 overBarrier(0, 400, -900, 0);
  EXPECT_NEAR(StageGroundHeight(overBarrier, nullptr, true), 200.0f, 1.0f);
  EXPECT_NEAR(StageQueryGroundHeight(overBarrier, nullptr, true, true), 200.0f, 1.0f);
  EXPECT_NEAR(StageGroundHeight(overBarrier, nullptr, false), 0.0f, 1.0f) << "the quay under it";
  ASSERT_TRUE(game.RunUntil("the barrier gone", [&] { return !barrier->IsActive(); }));
  // Its end record: twenty seconds of game time (a frame's step is at most
  // three frames).
  EXPECT_GE(barrier->GetEnd().timer, 20 * GetTargetFpsF());
  EXPECT_LT(barrier->GetEnd().timer, 20 * GetTargetFpsF() + 3.01f);
  EXPECT_EQ(barrier->GetAnimState(), kGimmickAnimOut);
  EXPECT_LT(StageGroundHeight(overBarrier, nullptr, true), 1.0f) << "no longer collides";

  CCharacter* leader = GetLocalPlayerCharacter();
  ASSERT_NE(leader, nullptr);
  // The leader's blows (square, from the pad) break the crate beside the
  // start, facing it from 110 units.
  ASSERT_FALSE(crate->IsBroken());
  leader->SetPosition(Vec4(250, 0, -340, 0));
  leader->SetRotation(Vec4(0, 3.1415927f, 0, 0));
  bool attacked = false;
  ASSERT_TRUE(game.RunUntil(
      "the crate broken by the leader's blows", [&] { return crate->IsBroken(); },
      [&](int frame) {
        attacked = attacked || leader->GetState() == 3;
        in->SetKey(kKeyI, frame % 8 < 3);
      }));
  in->SetKey(kKeyI, false);
  EXPECT_TRUE(attacked);
  EXPECT_EQ(crate->GetDurability(), 0.0f);
  ASSERT_TRUE(game.RunUntil("what the crate left picked up", [] { return GetItemCtrl().GetLiveCount() == 0; }));
  // A defeated bridge guardian's drop, from its row of the demo database:
  // its first entry is certain, a code in the second look, thrown beside the
  // leader; it flies to the leader and waits in the inventory's pending codes.
  DropTableEntry guardian[kDropTableEntries];
  const std::uint8_t* record = FindTable7Record(NameHash("en04_00"));
  ASSERT_NE(record, nullptr);
  std::memcpy(guardian, record + kDropTableOffset, sizeof guardian);
  const int codes = GetPending(4, 0);
  DropFromTable(guardian, 1, *leader->GetPosition());
  ASSERT_EQ(GetItemCtrl().GetLiveCount(), 1);
  const CItemBase* drop = GetItemCtrl().GetItem(0);
  EXPECT_EQ(drop->GetItemKindValue(), kItemInventory);
  EXPECT_EQ(drop->GetItemId(), 4);
  EXPECT_EQ(drop->GetLook(), 1);
  EXPECT_TRUE(drop->IsSlotLoaded(0) && drop->IsSlotLoaded(1)) << "the second look's models";
  ASSERT_TRUE(game.RunUntil("the guardian's code picked up", [] { return GetItemCtrl().GetLiveCount() == 0; }));
  EXPECT_EQ(GetPending(4, 0), codes + 1);

  // Into each item area: its pickup drops there, flies to the leader and
  // counts.
  CEventCtrl& events = GetEventCtrl();
  const Vec4 areas[3] = {Vec4(-300, 0, -600, 0), Vec4(300, 0, -600, 0), Vec4(0, 0, -300, 0)};
  for (int i = 0; i < 3; ++i) {
    leader->SetPosition(areas[i]);
    ASSERT_TRUE(
        game.RunUntil("pickup " + std::to_string(i) + " counted", [&] { return events.GetIndexCounter(0) == i + 1; }));
    EXPECT_EQ(GetItemCtrl().GetLiveCount(), 0);
  }
  // The result pages wait for the player: confirm, two passes down and two
  // up, while they run.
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
  EXPECT_EQ(GetStageFieldObjectCtrl().GetLiveCount(), 0) << "the gimmicks go with the stage";
  parent->Kill();
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
