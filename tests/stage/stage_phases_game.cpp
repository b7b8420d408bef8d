// Quests played to their end in the running game on the demo data, under a
// test parent: failed at the time limit of an injected clock, abandoned
// through the scripted in-action menu, and an online quest whose start,
// shared pause and end wait for a second member played over the loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "asset/load_queue.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "core/task.h"
#include "core/timer.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "stage/event_queries.h"
#include "stage/online_stage.h"
#include "stage/quest_flow.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"
#include "support/game_harness.h"
#include "support/stage_parent.h"
#include "support/log_capture.h"
#include "support/quest_party.h"

namespace {

std::atomic<std::int64_t> g_now{100000};
std::int64_t FakeClock() { return g_now.load(); }

// What the scripted HUD and party saw and answer.
struct Scripted {
  std::atomic<int> action{-1};
  std::atomic<int> menuChoice{-1};  // -1: the menu has no choice yet
  std::atomic<int> countdowns{0};
  std::atomic<int> gameOvers{0};
  std::atomic<int> clearBanners{0};
  std::atomic<int> results{0};
  std::atomic<int> pauseViews{0};
  std::atomic<int> menusOpened{0};
  std::atomic<int> maxPhase{0};
  std::atomic<bool> sawEnd{false};
};
Scripted* g_scripted = nullptr;
// The HUD's own entries, which the script's notes hand on to.
StageHudHooks g_hud;

class ScriptScope {
 public:
  explicit ScriptScope(Scripted* s) : hud_(GetStageHudHooks()), party_(GetStagePartyHooks()) {
    g_scripted = s;
    g_hud = hud_;
    StageHudHooks h = hud_;
    h.startCountdown = [] {
      ++g_scripted->countdowns;
      if (g_hud.startCountdown) g_hud.startCountdown();
    };
    h.startGameOver = [] {
      ++g_scripted->gameOvers;
      if (g_hud.startGameOver) g_hud.startGameOver();
    };
    h.startClearBanner = [] {
      ++g_scripted->clearBanners;
      if (g_hud.startClearBanner) g_hud.startClearBanner();
    };
    // The stage's own part of the ending: the HUD's result pages, which wait
    // for the player, are left out (the results count as over at once).
    h.startResults = [] { ++g_scripted->results; };
    h.resultsDone = nullptr;
    h.openPauseView = [] { ++g_scripted->pauseViews; };
    h.openMenu = [] { ++g_scripted->menusOpened; };
    h.menuChosen = [] { return g_scripted->menuChoice.load() >= 0; };
    h.menuChoice = [] { return g_scripted->menuChoice.load(); };
    h.lateUpdate = [] {
      if (GetStagePhase() == kPhaseEnd) g_scripted->sawEnd = true;
      if (g_hud.lateUpdate) g_hud.lateUpdate();
    };
    SetStageHudHooks(h);
    StagePartyHooks p = party_;
    p.decodePadAction = [] { return g_scripted->action.exchange(-1); };
    SetStagePartyHooks(p);
    SetCalendarClock(FakeClock);
  }
  ~ScriptScope() {
    SetStageHudHooks(hud_);
    SetStagePartyHooks(party_);
    SetCalendarClock(nullptr);
    g_scripted = nullptr;
  }

 private:
  StageHudHooks hud_;
  StagePartyHooks party_;
};

class StagePhasesGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(game_.RunUntil("the title with the loader idle",
                               [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));
    const int quest = FindQuestIndex(NameHash("act_s001"));
    ASSERT_GE(quest, 0);
    SetQuestIndex(quest);
    FormQuestParty(GetQuestIndex());
    stage_parent::signal.store(0);
    // The online quests here play their room through the stage's loopback,
    // not the game's member table.
    online_ = GetStageOnlineHooks();
    SetStageOnlineHooks(StageOnlineHooks{});
  }
  void TearDown() override {
    if (parent_) parent_->Kill();
    SetStageOnlineHooks(online_);
    LoopbackReset();
    stage_parent::online.store(false);
    EXPECT_EQ(game_.Finish(), 0);
  }
  void StartStage(bool online) {
    stage_parent::online.store(online);
    parent_ = StartTask(GetRootTask(), stage_parent::Main, nullptr);
    ASSERT_NE(parent_, nullptr);
  }

  GameHarness game_;
  CTask* parent_ = nullptr;
  StageOnlineHooks online_;
};

TEST_F(StagePhasesGame, AQuestFailsAtItsTimeLimitAndSignalsItsParent) {
  Scripted s;
  ScriptScope scope(&s);
  LogCapture log;
  StartStage(false);
  ASSERT_TRUE(game_.RunUntil("play", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; }));
  EXPECT_EQ(s.countdowns.load(), 1);
  EXPECT_EQ(GetQuestTimeLimitSeconds(), 600);
  ASSERT_TRUE(game_.RunFrames(5));
  EXPECT_EQ(GetStagePhase(), kPhasePlay) << "the quest plays on within its time";
  g_now += 599;
  ASSERT_TRUE(game_.RunFrames(3));
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  EXPECT_EQ(GetQuestTimeLeft(), 1);
  g_now += 1;
  ASSERT_TRUE(game_.RunUntil("the parent signalled", [] { return stage_parent::signal.load() != 0; }));
  EXPECT_EQ(stage_parent::signal.load(), 1);
  EXPECT_EQ(GetQuestOutcome(), kQuestFailed);
  EXPECT_TRUE(s.sawEnd.load());
  EXPECT_EQ(s.gameOvers.load(), 1);
  EXPECT_EQ(s.clearBanners.load(), 0);
  EXPECT_EQ(s.results.load(), 1) << "a failed quest shows its results";
  EXPECT_EQ(GetQuestElapsed32(), 600);
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
}

TEST_F(StagePhasesGame, AQuestAbandonedThroughTheMenuEndsFrozenWithoutResults) {
  Scripted s;
  ScriptScope scope(&s);
  StartStage(false);
  ASSERT_TRUE(game_.RunUntil("play", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; }));
  s.action = kPadActionMenu;
  ASSERT_TRUE(game_.RunUntil("the menu open", [&] { return s.menusOpened.load() == 1; }));
  ASSERT_TRUE(game_.RunFrames(3));
  EXPECT_TRUE(TestStageFlagBit(kStageFlagMenuOpen));
  EXPECT_EQ(GetStagePhase(), kPhasePlay) << "the menu waits for a choice";
  s.menuChoice = kMenuChoiceAbandon;
  ASSERT_TRUE(game_.RunUntil("the end", [] { return GetStagePhase() == kPhaseEnd; }));
  EXPECT_TRUE(IsStageFrozen());
  ASSERT_TRUE(game_.RunUntil("the parent signalled", [] { return stage_parent::signal.load() != 0; }));
  EXPECT_EQ(GetQuestOutcome(), kQuestAbandoned);
  EXPECT_EQ(GetStageState(), kStageStateAbandoned);
  EXPECT_EQ(s.gameOvers.load(), 1);
  EXPECT_EQ(s.results.load(), 0) << "no results for an abandoned quest";
}

// The goal counter and the finishing-blow queries on the demo quests' goals:
// "act_s012" defeats ten of one target (type 1), "act_s003" counts the
// quest's own progress up to one (type 2).
struct GoalProbe {
  bool shown = false;
  int remaining = -1;
  int calls = 0;
  std::int32_t defeats = 0;
  int done = 0;
  std::uint32_t target = 0;
};
GoalProbe* g_goal = nullptr;

TEST_F(StagePhasesGame, TheGoalCounterFollowsTheQuestsGoalType) {
  GoalProbe probe;
  g_goal = &probe;
  const StageHudHooks saved = GetStageHudHooks();
  StageHudHooks hud = saved;
  hud.setGoalCounter = [](bool shown, int remaining) {
    g_goal->shown = shown;
    g_goal->remaining = remaining;
    ++g_goal->calls;
  };
  hud.questTargetDone = [] { return g_goal->done; };
  SetStageHudHooks(hud);
  StageEventQueries events;
  events.defeatCount = [](std::uint32_t key) { return key == g_goal->target ? g_goal->defeats : 0; };
  SetStageEventQueries(events);

  SetQuestIndex(FindQuestIndex(NameHash("act_s012")));
  FormQuestParty(GetQuestIndex());
  ASSERT_EQ(GetQuestGoalType(), 1);
  ASSERT_EQ(GetQuestTargetNum(0), 10);
  probe.target = GetQuestTargetName(0);
  struct Defeat {
    std::int32_t defeats;
    int remaining;
    bool last;
  };
  const Defeat defeats[] = {{0, 10, false}, {2, 8, false}, {9, 1, true}, {10, 0, true}, {14, 0, true}};
  for (const Defeat& d : defeats) {
    probe.defeats = d.defeats;
    UpdateQuestGoalCounter();
    EXPECT_TRUE(probe.shown);
    EXPECT_EQ(probe.remaining, d.remaining) << d.defeats;
    int isTarget = 0;
    EXPECT_EQ(IsLastQuestTarget(probe.target, &isTarget), d.last) << d.defeats;
    EXPECT_EQ(isTarget, 1);
  }
  int isTarget = 0;
  EXPECT_TRUE(IsLastQuestTarget(probe.target + 1, &isTarget)) << "another character does not hold the last blow";
  EXPECT_EQ(isTarget, 0);

  SetQuestIndex(FindQuestIndex(NameHash("act_s022")));
  FormQuestParty(GetQuestIndex());
  ASSERT_EQ(GetQuestGoalType(), 2);
  probe.defeats = 0;
  for (int done : {0, 1, 3}) {
    probe.done = done;
    UpdateQuestGoalCounter();
    EXPECT_TRUE(probe.shown);
    EXPECT_EQ(probe.remaining, done >= 1 ? 0 : 1) << done;
  }
  EXPECT_FALSE(IsLastQuestTarget(probe.target, nullptr)) << "only a defeat quest has a last target";
  EXPECT_TRUE(IsLastQuestTargetOrAny(probe.target, nullptr));

  SetStageHudHooks(saved);
  SetStageEventQueries(StageEventQueries{});
  g_goal = nullptr;
}

// Member 1 of the room, played by the test: it sends its record each frame.
StageMemberRecord g_member{};
void SendMember1(int) {
  StagePayloadContents c;
  c.record = g_member;
  unsigned char buffer[kStagePayloadBytes] = {};
  WriteStagePayload(c, buffer);
  LoopbackSetPayload(1, buffer, kStagePayloadBytes);
}

TEST_F(StagePhasesGame, OnlineTheStartThePauseAndTheEndWaitForTheSecondMember) {
  Scripted s;
  ScriptScope scope(&s);
  LoopbackReset();
  LoopbackSetMember(1, true, false, false, kMemberPhaseInStage);
  // The room's two members: this machine and member 1, each with its setup.
  FormRoomParty(2);
  g_member = StageMemberRecord{};
  // The room lets its members pause.
  SetPauseAllowed(true);
  StartStage(true);
  ASSERT_TRUE(game_.RunUntil(
      "the start waiting for member 1", [] { return GetStagePhase() == 0 && GetOwnMemberRecord().sync == 1; },
      SendMember1));
  EXPECT_TRUE(GetOnlineFlag());
  ASSERT_TRUE(game_.RunFrames(10, SendMember1));
  EXPECT_EQ(GetStagePhase(), kPhaseStart) << "member 1 is not ready";
  EXPECT_EQ(s.countdowns.load(), 0);
  g_member.sync = kSyncReadyToStart;
  ASSERT_TRUE(game_.RunUntil(
      "play", [] { return GetStagePhase() == kPhasePlay; }, SendMember1));
  EXPECT_EQ(s.countdowns.load(), 1);
  int length = 0;
  const unsigned char* sent = LoopbackLocalPayload(&length);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(length, kStagePayloadBytes);

  // This machine is the host: its pause waits for member 1 to pause too. The
  // stage takes a pause once the HUD's START banner has left the screen.
  ASSERT_TRUE(IsNetHost());
  ASSERT_TRUE(game_.RunUntil(
      "START over", [] { return GetStageHudHooks().isReady(); }, SendMember1));
  s.action = kPadActionPause;
  ASSERT_TRUE(game_.RunUntil(
      "the pause", [] { return GetStagePhase() == kPhasePause; }, SendMember1));
  ASSERT_TRUE(game_.RunFrames(5, SendMember1));
  EXPECT_EQ(s.pauseViews.load(), 0);
  EXPECT_EQ(LoopbackLocalPayload(&length)[kPayloadMemberRecordAt + 2], 1) << "the own paused byte goes out";
  g_member.paused = 1;
  ASSERT_TRUE(game_.RunUntil(
      "the pause view", [&] { return s.pauseViews.load() == 1; }, SendMember1));
  g_member.resume = 1;
  ASSERT_TRUE(game_.RunUntil(
      "play again", [] { return GetStagePhase() == kPhasePlay && !IsStageFrozen(); }, SendMember1));
  g_member.paused = g_member.resume = 0;

  // Member 1 clears the quest: the room's outcome ends it here too, and the
  // end waits for member 1 to reach it.
  g_member.outcome = kQuestCleared;
  ASSERT_TRUE(game_.RunUntil(
      "the end", [] { return GetStagePhase() == kPhaseEnd; }, SendMember1));
  EXPECT_EQ(GetQuestOutcome(), kQuestCleared);
  ASSERT_TRUE(game_.RunFrames(10, SendMember1));
  EXPECT_FALSE(IsEndSyncDone());
  EXPECT_EQ(GetStageState(), kStageStateRunning);
  g_member.sync = kSyncReachedEnd;
  ASSERT_TRUE(game_.RunUntil(
      "the parent signalled", [] { return stage_parent::signal.load() != 0; }, SendMember1));
  EXPECT_EQ(s.clearBanners.load(), 1);
  EXPECT_EQ(s.results.load(), 1);
}

}  // namespace
