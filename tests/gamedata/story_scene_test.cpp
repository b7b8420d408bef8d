// The story flow scene over its seams: the adventure player, the story menu,
// the quest stage and the ending movie answer at once, so the tests choose
// the events, the menu's state word and the quest's outcome and watch the
// phases, the variables and the achievements the flow writes.
#include "flow/story_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "core/task.h"
#include "gamedata/game_record.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "flow/save_requests.h"
#include "gamedata_fixture.h"
#include "graphics/screen_fade.h"
#include "lib/database_writer.h"
#include "stage/quest_stage.h"
#include "system/chardware.h"
#include "system/csystem.h"
#include "storymenu/story_menu.h"
#include "support/notify_script.h"

namespace {

const char* const kVars =
    "bit 1 adv_s000 0\nbit 1 adv_s010 0\nbit 1 adv_s011 0\nbit 1 adv_s012 0\nbit 1 adv_s200 0\nbit 1 adv_s210 0\n"
    "int32 0 Quest_Id 0\nint32 0 SelectChara 0\nint32 0 NSelectChara 0\nint8 0 Quest_Clear 0\n"
    "int8 0 Quest_Failed 0\nint8 1 SuccessScene 0\nbit 1 Ending 1\nint8 1 act_s001 0\nint8 1 act_s053 0\n"
    "int8 1 Scene01 0\nint8 1 Scene02 0\nint8 1 NowOpenScene 1\n";

QuestRecord Quest(const char* name, int scene) {
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "%s", name);
  q.kind = 0;
  q.scene = static_cast<uint8_t>(scene);
  return q;
}

// The ending movie, over in its first frame; counted.
int g_movies = 0;
int32_t MovieOverAtOnce(CTask* task) {
  task->SignalParent(1);
  task->Kill();
  return 0;
}

// The quest stage, over in its first frame with the outcome the test chose;
// counted.
int g_stages = 0;
int32_t StageOverAtOnce(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
    task->Kill();
  }
  return 0;
}
CTask* StartStageOverAtOnce(CTask* parent) {
  ++g_stages;
  return StartTask(parent, StageOverAtOnce, nullptr);
}

// The adventure scene, over in its first frame (this test runs no loader);
// counted. The requests are the adventure layer's own.
int g_advScenes = 0;
int32_t AdvOverAtOnce(CTask* task) {
  task->SignalParent(4);
  task->Kill();
  return 0;
}

// Tasks are made inside a frame: the root starts the scene when asked.
bool g_startStory = false;
CTask* g_storyTask = nullptr;
int32_t RootEarly(CTask* root) {
  if (g_startStory) {
    g_startStory = false;
    g_storyTask = StartStoryScene(root);
  }
  return 0;
}

// The system wait handle as the test sets it.
bool g_waitBusy = false;
ButtonMask g_padSeenByMenu = 0;
int g_menuFrames = 0;

class StorySceneTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars(kVars);
    quests_ = BuildQuestTable({Quest("act_s001", 1), Quest("act_s053", 2)});
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    ResetPlayState();
    ResetStoryFlow();
    ClearAdvRequests();
    ResetSaveRequests();
    SetQuestOutcome(kQuestRunning);
    GetStoryMenu()->Reset();
    g_movies = 0;
    g_waitBusy = false;
    g_padSeenByMenu = 0;
    g_menuFrames = 0;
    // The registered services, with the movie and the wait handle the test's.
    savedScreens_ = SetStoryScreenHooks(nullptr);
    screens_ = savedScreens_ ? *savedScreens_ : StoryScreenHooks{};
    screens_.startEndingMovie = [](CTask* parent) {
      ++g_movies;
      return StartTask(parent, MovieOverAtOnce, nullptr);
    };
    screens_.startQuestStage = StartStageOverAtOnce;
    screens_.waitPoll = nullptr;
    screens_.waitIsIdle = [] { return !g_waitBusy; };
    screens_.optionsInit = screens_.optionsRelease = nullptr;
    SetStoryScreenHooks(&screens_);
    g_advScenes = 0;
    savedAdv_ = SetStoryAdventureHooks(nullptr);
    adv_ = savedAdv_ ? *savedAdv_ : StoryAdventureHooks{};
    adv_.startAdvTask = [](CTask* parent) {
      ++g_advScenes;
      return StartTask(parent, AdvOverAtOnce, nullptr);
    };
    SetStoryAdventureHooks(&adv_);
    savedMenu_ = SetStoryMenuHooks(nullptr);
    menu_ = savedMenu_ ? *savedMenu_ : StoryMenuHooks{};
    // The menu's logic sees the pad the flow leaves it.
    menu_.logic = [] {
      g_padSeenByMenu |= GetPadState()->pressed;
      ++g_menuFrames;
    };
    SetStoryMenuHooks(&menu_);
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    ASSERT_EQ(CreateRenderDevice(), 0);
    InitScreenFade();
    StartFrameThreads();
    SetBootLoaded(1);
    root_ = CreateRootTask(RootEarly);
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override {
    if (CTask* root = GetRootTask()) root->Kill();
    StopFrameThreads();
    SetStoryScreenHooks(savedScreens_);
    SetStoryMenuHooks(savedMenu_);
    SetStoryAdventureHooks(savedAdv_);
    ReleaseScreenFade();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    ClearSaveRequests();
    UnbindQuestTables();
    ResetStoryFlow();
    GameDataTest::TearDown();
  }
  // One frame: the task tree, then the screen fade and the notify window as
  // the system overlay steps them.
  void Frame() {
    RunFrame();
    UpdateScreenFade(1.0f);
    StepSaveMachines();
    notify_.Tick();
  }
  bool RunUntil(const std::function<bool()>& done, int bound = 400) {
    for (int i = 0; i < bound && !done(); ++i) Frame();
    return done();
  }
  bool RunToPhase(int phase, int subStep = -1) {
    return RunUntil([&] {
      const StoryFlowView v = GetStoryFlowView();
      return v.phase == phase && (subStep < 0 || v.subStep == subStep);
    });
  }
  bool RunToMenu() {
    return RunUntil([] {
      const StoryFlowView v = GetStoryFlowView();
      return v.phase == kStoryMenuPhase && v.menuTask && v.menuStep == kStoryMenuRunning;
    });
  }
  // With the menu running: a quest is chosen and the menu leaves.
  void ChooseQuest(const char* quest) {
    ASSERT_TRUE(RunToMenu());
    // The menu's party: two characters, the second in its other form.
    SetPartyCount(2);
    SetPartySlot(0, 3, 0);
    SetPartySlot(1, 5, 1);
    SetQuestId(FindQuestIndex(NameHash(quest)));
    SetQuestIndex(FindQuestIndex(NameHash(quest)));
    GetStoryMenu()->state = kStoryMenuStateQuestChosen;
    Frame();
    GetStoryMenu()->state = kStoryMenuStateLeaving;
    ASSERT_TRUE(RunToPhase(kStoryQuest));
    GetStoryMenu()->state = 0;
  }
  // Starts the scene under the root in the next frame.
  CTask* StartStory() {
    g_storyTask = nullptr;
    g_startStory = true;
    Frame();
    return g_storyTask;
  }
  bool Unlocked(int n) const { return MemoryAchievementTable::unlocked[n]; }

  Bytes quests_;
  const StoryScreenHooks* savedScreens_ = nullptr;
  const StoryMenuHooks* savedMenu_ = nullptr;
  const StoryAdventureHooks* savedAdv_ = nullptr;
  StoryAdventureHooks adv_;
  StoryScreenHooks screens_;
  StoryMenuHooks menu_;
  CTask* root_ = nullptr;
  NotifyScript notify_;
};

TEST_F(StorySceneTest, PrologueWithoutItsEventStillUnlocksAndOpensTheMenu) {
  InstallEvents("ev_other 2 0 0 1 1\n");
  InitAchievements();
  ASSERT_NE(StartStory(), nullptr);
  ASSERT_TRUE(RunToMenu());
  EXPECT_TRUE(Unlocked(16));
  EXPECT_EQ(g_advScenes, 0) << "no prologue scene was started";
}

TEST_F(StorySceneTest, PrologueEventPlaysOnceThenUnlocks) {
  InstallEvents("adv_s000 10 0 0 1 1\n");
  InitAchievements();
  ASSERT_NE(StartStory(), nullptr);
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(g_advScenes, 1);
  EXPECT_STREQ(GetAdvRequestName(), "adv_s000");
  EXPECT_TRUE(Unlocked(16));
  // Seen before: the next story scene skips it.
  TearDown();
  SetUp();
  InstallEvents("adv_s000 10 0 0 1 1\n");
  SetGameVar("adv_s000", 1);
  ASSERT_NE(StartStory(), nullptr);
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(g_advScenes, 0);
}

struct OutcomeCase {
  const char* what;
  int outcome;
  int clear, failed;
  bool rankRecorded;
  int clearsAfter;
};

TEST_F(StorySceneTest, QuestOutcomesWriteTheirVariables) {
  const OutcomeCase cases[] = {
      {"cleared", kQuestCleared, 1, 0, true, 1},
      {"failed", kQuestFailed, 0, 1, false, 0},
      {"abandoned", kQuestAbandoned, 0, 0, false, 0},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    InstallEvents("adv_s000 10 0 0 1 1\n");
    InitAchievements();
    SetGameVar("Quest_Failed", 7);  // stale values of an earlier quest
    SetGameVar("Quest_Clear", 7);
    SetQuestOutcome(c.outcome);
    const int stages = g_stages;
    ASSERT_NE(StartStory(), nullptr);
    ChooseQuest("act_s001");
    ASSERT_TRUE(RunToPhase(kStoryMenuPhase));
    EXPECT_EQ(GetGameVar("Quest_Clear"), c.clear);
    EXPECT_EQ(GetGameVar("Quest_Failed"), c.failed);
    // A quest of no time, no items and no down time earns the best rank.
    EXPECT_EQ(GetGameVar("act_s001") == 6, c.rankRecorded);
    EXPECT_EQ(GetStoryClearCount(), c.clearsAfter);
    EXPECT_EQ(static_cast<uint32_t>(GetGameVar("Quest_Id")), NameHash("act_s001"));
    // The party's character bits, the transformed form counted as its character.
    EXPECT_EQ(GetGameVar("SelectChara"), (1 << 3) | (1 << 5));
    EXPECT_EQ(GetGameVar("NSelectChara"), (1 << 3) | (1 << 5));
    EXPECT_EQ(g_stages, stages + 1);
  }
}

TEST_F(StorySceneTest, TheHundredthClearUnlocksItsAchievement) {
  InstallEvents("adv_s000 10 0 0 1 1\n");
  InitAchievements();
  SetStoryClearCount(98);
  SetQuestOutcome(kQuestCleared);
  ASSERT_NE(StartStory(), nullptr);
  ChooseQuest("act_s001");
  ASSERT_TRUE(RunToPhase(kStoryMenuPhase));
  EXPECT_EQ(GetStoryClearCount(), 99);
  EXPECT_FALSE(Unlocked(7));
  ChooseQuest("act_s001");
  ASSERT_TRUE(RunToPhase(kStoryMenuPhase));
  EXPECT_EQ(GetStoryClearCount(), 100);
  EXPECT_TRUE(Unlocked(7));
}

TEST_F(StorySceneTest, ScenesBeforeAndAfterAQuestPlayInTheirOrder) {
  InstallEvents(
      "adv_s000 10 0 0 1 1\nadv_s010 2 0 0 1 1\nadv_s011 3 0 1 1 1 Quest_Clear 1\n"
      "adv_s012 1 0 3 1 1 Quest_Clear 1\n");
  InitAchievements();
  SetGameVar("adv_s000", 1);
  SetQuestOutcome(kQuestCleared);
  ASSERT_NE(StartStory(), nullptr);
  ChooseQuest("act_s001");
  std::vector<std::string> played;
  std::string last;
  const int before = g_advScenes;
  int seen = before;
  ASSERT_TRUE(RunUntil([&] {
    if (g_advScenes != seen) {
      seen = g_advScenes;
      played.push_back(GetAdvRequestName());
    }
    return GetStoryFlowView().phase == kStoryMenuPhase;
  }));
  EXPECT_EQ(played, (std::vector<std::string>{"adv_s010", "adv_s011", "adv_s012"}));
}

TEST_F(StorySceneTest, FinalQuestEndsTheStoryWithOrWithoutItsEvent) {
  for (const bool withEvent : {false, true}) {
    SCOPED_TRACE(withEvent ? "with a kind-7 event" : "without one");
    TearDown();
    SetUp();
    InstallEvents(withEvent ? "adv_s000 10 0 0 1 1\nadv_s200 7 0 1 1 1 act_s053 >=1\nadv_s210 8 0 1 1 1\n"
                            : "adv_s000 10 0 0 1 1\n");
    InitAchievements();
    SetGameVar("adv_s000", 1);
    MarkStoryFlagAchievement(2);
    MarkStoryFlagAchievement(13);  // outside 1-12: ignored
    SetQuestOutcome(kQuestCleared);
    ASSERT_NE(StartStory(), nullptr);
    ChooseQuest("act_s053");
    if (!withEvent) {
      ASSERT_TRUE(RunToPhase(kStoryMenuPhase));
      EXPECT_TRUE(Unlocked(1));
      EXPECT_TRUE(Unlocked(19));
      EXPECT_EQ(g_movies, 0);
      const StoryFlowView v = GetStoryFlowView();
      EXPECT_FALSE(v.storyEndPending);
      EXPECT_FALSE(v.storyEndSeen);
      continue;
    }
    ASSERT_TRUE(RunToPhase(kStoryEnding, 4));
    EXPECT_EQ(g_movies, 1);
    EXPECT_TRUE(Unlocked(1));
    EXPECT_TRUE(Unlocked(19));
    EXPECT_STREQ(GetAdvRequestName(), "adv_s210");
    // The save prompt asks; "no" ends the scene without a save.
    ASSERT_TRUE(RunUntil([] { return NotifyWinGetView().state == 3; }));
    notify_.Tick(kButtonCircle);
    ASSERT_TRUE(RunUntil([&] { return root_->GetFirstChild() == nullptr; }));
    EXPECT_EQ(root_->GetChildSignal(), 1) << "the scene ends with 1";
    EXPECT_EQ(GetGameVar("Ending"), 0);
  }
}

TEST_F(StorySceneTest, AfterTheEndingMovieWithoutAKind8EventTheFlowGoesOn) {
  InstallEvents("adv_s000 10 0 0 1 1\nadv_s200 7 0 1 1 1 act_s053 >=1\n");
  InitAchievements();
  SetGameVar("adv_s000", 1);
  SetQuestOutcome(kQuestCleared);
  ASSERT_NE(StartStory(), nullptr);
  ChooseQuest("act_s053");
  ASSERT_TRUE(RunToPhase(kStoryEnding, 4)) << "waited on a scene that was never started";
  EXPECT_EQ(g_movies, 1);
}

TEST_F(StorySceneTest, BackToTitleFromTheMenuEndsTheScene) {
  InstallEvents("adv_s000 10 0 0 1 1\n");
  SetGameVar("adv_s000", 1);
  ASSERT_NE(StartStory(), nullptr);
  ASSERT_TRUE(RunToMenu());
  // State 6 with the question answered yes, then 7 (leaving).
  NotifyWinSetText("Back to the title?");
  NotifyWinSetDefault(true);
  NotifyWinOpen(kNotifyYesNo);
  ASSERT_TRUE(RunUntil([] { return NotifyWinGetView().state == 3; }));
  notify_.Tick(kButtonCross);
  GetStoryMenu()->state = kStoryMenuStateBackToTitle;
  ASSERT_TRUE(RunUntil([] { return NotifyWinIsIdle(); }));
  Frame();
  EXPECT_EQ(GetStoryFlowView().menuResult, -1);
  GetStoryMenu()->state = kStoryMenuStateLeaving;
  ASSERT_TRUE(RunUntil([&] { return root_->GetFirstChild() == nullptr; }));
  EXPECT_EQ(root_->GetChildSignal(), 1) << "the scene ends with 1";
}

TEST_F(StorySceneTest, BusyWaitHandleLeavesTheMenuAnAllZeroPad) {
  InstallEvents("adv_s000 10 0 0 1 1\n");
  SetGameVar("adv_s000", 1);
  ASSERT_NE(StartStory(), nullptr);
  ASSERT_TRUE(RunToMenu());
  struct Case {
    bool busy;
    ButtonMask seen;
  };
  for (const Case c : {Case{true, 0}, Case{false, kButtonCross}}) {
    g_waitBusy = c.busy;
    g_padSeenByMenu = 0;
    const int frames = g_menuFrames;
    GetPadState()->pressed = kButtonCross;
    Frame();
    EXPECT_GT(g_menuFrames, frames);
    EXPECT_EQ(g_padSeenByMenu, c.seen) << (c.busy ? "busy" : "idle");
  }
  GetPadState()->pressed = 0;
}

}  // namespace
