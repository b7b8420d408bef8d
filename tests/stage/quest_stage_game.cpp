// The quest stage scene in the running game on the demo data, started under a
// test parent from the title. The party and HUD hooks are wrapped so that the
// test sees the order of the stage's passes; a probe cast registered by the
// party's slot pass shows what the draw reads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "asset/load_queue.h"
#include "chara/character.h"
#include "core/region.h"
#include "core/scene.h"
#include "core/name_hash.h"
#include "core/task.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "stage/cast_list.h"
#include "stage/field_collision.h"
#include "stage/field_ctrl.h"
#include "stage/quest_flow.h"
#include "stage/quest_stage.h"
#include "stage/stage_scene_hooks.h"
#include "support/game_harness.h"
#include "support/stage_parent.h"
#include "support/log_capture.h"
#include "support/quest_party.h"

namespace {

// A cast that counts the times the draw reaches it.
class Probe : public CCast {
 public:
  Probe() { SetStateBit(kCastActive); }
  void Draw(const Mat44&, const Mat44&) override { draws.fetch_add(1); }
  std::atomic<int> draws{0};
};

struct Record {
  std::mutex mutex;
  std::vector<std::string> calls;  // update passes, in order
  std::atomic<int> hudDraws{0};
  int stageEnds = 0;
  int partyReleases = 0;
  bool registerProbe = true;
  Probe probe;
  StagePartyHooks party;
  StageHudHooks hud;

  void Note(const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(what);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};
Record* g_record = nullptr;

// The game's own party and HUD, each call noted first.
void InstallRecorder(Record* r) {
  g_record = r;
  r->party = GetStagePartyHooks();
  r->hud = GetStageHudHooks();
  StagePartyHooks p = r->party;
  p.storeStep = [](float step) {
    g_record->Note("store");
    if (g_record->party.storeStep) g_record->party.storeStep(step);
  };
  p.slotPass1 = [](int slot) {
    g_record->Note("slot");
    if (g_record->party.slotPass1) g_record->party.slotPass1(slot);
    if (slot == 0 && g_record->registerProbe) RegisterLiveCast(&g_record->probe);
  };
  p.sharedUpdate = [] {
    g_record->Note("shared");
    if (g_record->party.sharedUpdate) g_record->party.sharedUpdate();
  };
  p.updateEnemies = [](float) { g_record->Note("enemies"); };
  p.updateHitStop = [] {
    g_record->Note("hitstop");
    if (g_record->party.updateHitStop) g_record->party.updateHitStop();
  };
  p.lateUpdate = [] { g_record->Note("late"); };
  p.lateUpdateEnemies = [] { g_record->Note("lateEnemies"); };
  p.endEnemies = [] { ++g_record->stageEnds; };
  p.release = [] {
    ++g_record->partyReleases;
    if (g_record->party.release) g_record->party.release();
  };
  SetStagePartyHooks(p);
  StageHudHooks h = r->hud;
  h.update = [] {
    g_record->Note("hud");
    if (g_record->hud.update) g_record->hud.update();
  };
  h.lateUpdate = [] {
    g_record->Note("hudLate");
    if (g_record->hud.lateUpdate) g_record->hud.lateUpdate();
  };
  h.draw = [] {
    g_record->hudDraws.fetch_add(1);
    if (g_record->hud.draw) g_record->hud.draw();
  };
  SetStageHudHooks(h);
}

void RemoveRecorder(Record* r) {
  if (g_record != r) return;
  SetStagePartyHooks(r->party);
  SetStageHudHooks(r->hud);
  g_record = nullptr;
}

// The recorder for the scope of a test, also when an assertion ends it early.
struct RecorderScope {
  explicit RecorderScope(Record* r) : record(r) { InstallRecorder(r); }
  ~RecorderScope() { RemoveRecorder(record); }
  Record* record;
};

// The title, the loader idle and the demo quest chosen, as the story menu
// leaves it.
::testing::AssertionResult StartAtTitleWithDemoQuest(GameHarness& game) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  game.StartAt(kSceneTitle);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  auto up = game.RunUntil("the title with the loader idle",
                          [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); });
  if (!up) return up;
  const int quest = FindQuestIndex(NameHash("act_s001"));
  if (quest < 0) return ::testing::AssertionFailure() << "no demo quest";
  SetQuestIndex(quest);
  FormQuestParty(GetQuestIndex());
  return ::testing::AssertionSuccess();
}

// Ends the quest from inside the stage's pass, as the end phase will: the
// outcome, then the results state.
std::atomic<int> g_endWith{0};
void EndQuestInPass() {
  const int outcome = g_endWith.exchange(0);
  if (outcome == 0) return;
  SetQuestOutcome(outcome);
  SetStageState(kStageStateResults);
}

std::vector<std::string> OneFrame(GameHarness& game, Record& r) {
  r.Take();
  EXPECT_TRUE(game.RunFrames(1));
  return r.Take();
}

const CCastCtrl& DrawCopy() { return *GetCastList(1); }
bool InDrawCopy(const CCast* cast) {
  for (int i = 0; i < DrawCopy().GetListCount(); ++i)
    if (DrawCopy().GetEntry(i) == cast) return true;
  return false;
}

TEST(QuestStageGame, LoadsRunsItsPassesInOrderDrawsTheCopyAndTearsDownOnce) {
  GameHarness game;
  ASSERT_TRUE(StartAtTitleWithDemoQuest(game));
  LogCapture log;
  Record record;
  RecorderScope recorder(&record);
  stage_parent::signal.store(0);

  // The loads are held: each wait of the loading stays where it is, frame
  // after frame, until the queue has run.
  SetLoadQueueHeld(true);
  CTask* parent = StartTask(GetRootTask(), stage_parent::Main, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(game.RunUntil("the stage's loads queued", [] { return GetStageLoadStep() == 1 && !IsStageBuilt(); }));
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(GetStageLoadStep(), 1u) << "the first loads are waited for";
  EXPECT_FALSE(IsStageBuilt());
  ASSERT_TRUE(RunLoadsToIdle(20000));
  ASSERT_TRUE(game.RunUntil("the scene pack queued", [] { return IsStageBuilt() && GetStageLoadStep() == 2; }));
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(GetStageLoadStep(), 2u) << "the scene pack is waited for";
  // Loads queued meanwhile by others run until the field pack is queued.
  ASSERT_TRUE(game.RunUntil(
      "the field pack queued", [] { return GetStageLoadStep() == 6; },
      [](int) {
        if (GetStageLoadStep() != 6) RunLoadsToIdle(20000);
      }));
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(GetStageLoadStep(), 6u) << "the field pack is waited for";
  SetLoadQueueHeld(false);
  ASSERT_TRUE(game.RunUntil("the stage running", [] { return GetStageState() == kStageStateRunning; }));
  EXPECT_EQ(GetStagePhase(), 0);
  // The start phase fades the stage in and begins play.
  ASSERT_TRUE(game.RunUntil("play begun", [] { return GetStagePhase() == 1; }));

  // The quest's harbour field is built from its pack, shown once the start
  // phase has made it ready and registered for the stage's questions: the
  // quays' floor, the north outer wall, the floor's material under a position.
  EXPECT_TRUE(IsStageFieldReady());
  ASSERT_EQ(GetFieldCtrl(), &GetStageFieldCtrl());
  EXPECT_EQ(GetStageFieldCtrl().GetPartCount(), 3);
  EXPECT_TRUE(StageHasGround());
  EXPECT_FLOAT_EQ(StageQueryGroundHeight(Vec4{0, 50, -500, 1}, nullptr, false, false), 0.0f);
  SweepQuery toWall;
  InitSweepQuery(&toWall);
  SetSweepQuery(&toWall, Vec4{0, 50, 1300, 1}, Vec4{0, 50, 1800, 1}, nullptr, 50.0f, 1, 0, 0, 0.0f);
  Vec4 wall{0, 0, 0, 1};
  EXPECT_NE(StageWallSweep(toWall, &wall, nullptr, nullptr, 0, false, false) & kFieldHitWall, 0u);
  EXPECT_LE(wall.z, 1600.0f);
  EXPECT_GT(wall.z, 1300.0f);
  const std::int32_t cues[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  struct {
    Vec4 at;
    std::int32_t cue;
  } const grounds[] = {{{0, 0, 0, 1}, 11}, {{0, 20, 600, 1}, 12}, {{-1000, -150, 600, 1}, 10}};
  for (const auto& g : grounds) EXPECT_EQ(GroundMaterialEffect(cues, g.at), g.cue) << g.at.x << " " << g.at.z;

  // The passes of one frame in their order: the party's step and slots, the
  // stage update (the party's shared update, the enemies, hit-stop), the HUD;
  // then the late update.
  const std::vector<std::string> frame = {"store",   "slot",    "slot", "slot", "slot",        "shared",
                                          "enemies", "hitstop", "hud",  "late", "lateEnemies", "hudLate"};
  EXPECT_EQ(OneFrame(game, record), frame);

  // The live list is emptied at every copy: between frames the draw's copy
  // holds the local player and the probe, and the draw reaches the probe.
  ASSERT_NE(GetLocalPlayerCharacter(), nullptr);
  EXPECT_EQ(GetCastList(0)->GetListCount(), 0);
  ASSERT_EQ(DrawCopy().GetListCount(), 2);
  EXPECT_TRUE(InDrawCopy(GetLocalPlayerCharacter()));
  EXPECT_TRUE(InDrawCopy(&record.probe));
  ASSERT_TRUE(game.RunUntil("the probe drawn", [&] { return record.probe.draws.load() >= 2; }));

  // A cast that stops registering is missing from the next frame's draw.
  record.registerProbe = false;
  OneFrame(game, record);
  EXPECT_EQ(DrawCopy().GetListCount(), 1);
  EXPECT_FALSE(InDrawCopy(&record.probe));
  ASSERT_TRUE(game.RunFrames(2));
  int drawn = record.probe.draws.load();
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(record.probe.draws.load(), drawn);
  record.registerProbe = true;
  OneFrame(game, record);

  // Frozen: no stage update; the copy is kept and only re-sorted, the late
  // update still runs.
  SetStageFlagBit(kStageFlagPaused);
  const int late = GetStageLateUpdateCount();
  const std::vector<std::string> frozen = {"store", "slot", "slot",        "slot",   "slot",
                                           "hud",   "late", "lateEnemies", "hudLate"};
  // The probe still registers itself: the live list keeps what it is given
  // while no copy is made.
  EXPECT_EQ(OneFrame(game, record), frozen);
  EXPECT_EQ(GetStageLateUpdateCount(), late + 1);
  EXPECT_EQ(DrawCopy().GetListCount(), 2) << "the last copy is kept";
  EXPECT_TRUE(InDrawCopy(&record.probe));
  ClearStageFlagBit(kStageFlagPaused);
  OneFrame(game, record);
  EXPECT_EQ(GetCastList(0)->GetListCount(), 0);

  // Mode 4: no update and nothing of the 3D scene drawn; the HUD still draws.
  SetStageUpdateMode(kStageUpdateNone);
  ASSERT_TRUE(game.RunFrames(2));
  drawn = record.probe.draws.load();
  const int hud = record.hudDraws.load();
  const std::vector<std::string> none = {"store", "slot", "slot", "slot", "slot", "late", "lateEnemies", "hudLate"};
  EXPECT_EQ(OneFrame(game, record), none);
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(record.probe.draws.load(), drawn);
  EXPECT_GT(record.hudDraws.load(), hud);
  SetStageUpdateMode(kStageUpdateFull);

  // A kill of the parent tears the stage down once and rewinds regions 12, 5
  // and 4.
  std::vector<void*> marks;
  for (MemoryRegionId n : {12, 5, 4}) {
    RegionAlloc(n, 16, 16);
    marks.push_back(RegionAlloc(n, 16, 16));
  }
  EXPECT_EQ(record.stageEnds, 0);
  parent->Kill();
  EXPECT_EQ(record.stageEnds, 1);
  EXPECT_EQ(record.partyReleases, 1);
  EXPECT_FALSE(IsStageBuilt());
  EXPECT_EQ(GetLocalPlayerCharacter(), nullptr);
  EXPECT_FALSE(IsStageFieldReady());
  EXPECT_EQ(GetFieldCtrl(), nullptr) << "the field no longer answers";
  EXPECT_EQ(GroundMaterialEffect(cues, Vec4{0, 0, 0, 1}), 10);
  int i = 0;
  for (MemoryRegionId n : {12, 5, 4}) {
    void* again = RegionAlloc(n, 16, 16);
    EXPECT_LT(again, marks[i++]) << "region " << n << " rewound";
  }
  ASSERT_TRUE(game.RunFrames(2));
  EXPECT_EQ(record.stageEnds, 1);
  EXPECT_EQ(stage_parent::signal.load(), 0) << "a killed stage does not signal";
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
  EXPECT_EQ(game.Finish(), 0);
}

// A stage whose state reaches the results ends through its closing steps:
// the parent is signalled 1 and the stage is gone.
TEST(QuestStageGame, AStageInResultsClosesAndSignalsItsParent) {
  GameHarness game;
  ASSERT_TRUE(StartAtTitleWithDemoQuest(game));
  StageHudHooks saved = GetStageHudHooks();
  StageHudHooks hud = saved;
  hud.lateUpdate = EndQuestInPass;
  // The stage's own part of the ending: the HUD's result pages, which wait
  // for the player, are left out (the results count as over at once).
  hud.startResults = nullptr;
  hud.resultsDone = nullptr;
  SetStageHudHooks(hud);
  stage_parent::signal.store(0);
  CTask* parent = StartTask(GetRootTask(), stage_parent::Main, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(game.RunUntil("the stage running", [] { return GetStageState() == kStageStateRunning; }));
  g_endWith.store(kQuestCleared);
  ASSERT_TRUE(game.RunUntil("the parent signalled", [] { return stage_parent::signal.load() == 1; }));
  EXPECT_EQ(GetQuestOutcome(), kQuestCleared);
  ASSERT_TRUE(
      game.RunUntil("the stage torn down", [] { return !IsStageBuilt() && GetLocalPlayerCharacter() == nullptr; }));
  parent->Kill();
  SetStageHudHooks(saved);
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
