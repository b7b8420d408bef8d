// The road of a quest that runs out of time, in the running game on the demo
// data, drawn on OpenGL at 640 by 360: a new game in the first story slot,
// the story menu chooses the demo quest, the stage counts down and plays (one
// frame of play held against a golden image), the quest fails at its time
// limit on an injected clock, the result pages are read through, the story
// scene records the failure, asks to save and returns to its menu.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/name_hash.h"
#include "core/timer.h"
#include "flow/story_scene.h"
#include "gamedata/game_vars.h"
#include "gamedata/quest_tables.h"
#include "gfx/golden_support.h"
#include "graphics/screen_fade.h"
#include "hud/quest_banners.h"
#include "hud/result_flow.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "sysmenu/now_loading_screen.h"
#include "ui/notify_window.h"

namespace {

std::atomic<std::int64_t> g_now{200000};
std::int64_t FakeClock() { return g_now.load(); }

// The phases the stage went through, seen from its HUD's late update.
std::atomic<int> g_phasesSeen{0};
std::atomic<int> g_countdowns{0};
StageHudHooks g_savedHud;

TEST(QuestRoadGame, TheDemoQuestCountsDownPlaysFailsAtItsTimeLimitShowsItsResultsAndTheStoryAsksToSave) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  game.StartInStory(0);
  ASSERT_EQ(game.Start(), 0);
  // Only the passes before the picture of play draw.
  game.SkipDrawing(true);

  const StageHudHooks saved = GetStageHudHooks();
  g_savedHud = saved;
  StageHudHooks hud = saved;
  hud.startCountdown = [] {
    ++g_countdowns;
    if (g_savedHud.startCountdown) g_savedHud.startCountdown();
  };
  hud.lateUpdate = [] {
    g_phasesSeen.fetch_or(1 << GetStagePhase());
    if (g_savedHud.lateUpdate) g_savedHud.lateUpdate();
  };
  SetStageHudHooks(hud);
  SetCalendarClock(FakeClock);

  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  ASSERT_TRUE(ChooseStoryQuest(game, *in, 0, 0));
  ASSERT_TRUE(RunUntilReading(game, *in, "the stage counting down", [] {
    return IsStageBuilt() && GetStageState() == kStageStateRunning && GetStagePhase() == kPhaseStart;
  }));
  ASSERT_TRUE(game.RunUntil("play begun, the stage faded in and the loading screen gone", [&] {
    // Only the passes from the count-down's last tick on draw: play begins a
    // few dozen passes later.
    game.SkipDrawing(!GetQuestBannerSet().countdown.cuePlayed[2]);
    return GetStagePhase() == kPhasePlay && GetStageFade().IsIdle() && !GetNowLoadingScreen()->IsActive() &&
           IsScreenFadeClear();
  }));
  EXPECT_EQ(g_countdowns.load(), 1);
  EXPECT_EQ(GetQuestTimeLimitSeconds(), 600) << "the demo quest's ten minutes";
  ASSERT_TRUE(game.RunFrames(2));
  ASSERT_TRUE(game.DrawWhile(false)) << "the pictured pass was drawn without the passes before it";
  EXPECT_EQ(golden::Check("quest_road_play", PresentedFrame(), 640, 360, golden::kStagePlayTolerance), "");

  g_now += 600;
  // The result pages wait for the player on the rank page of a failed quest,
  // on each message and on the closing page: confirm, two passes down and two
  // up, while they run.
  int resultPass = 0;
  bool resultsSeen = false;
  ASSERT_TRUE(game.RunUntil(
      "the save question",
      [] {
        const NotifyWinView v = NotifyWinGetView();
        return v.kind == kNotifyYesNo && v.state == 3 && !IsStageBuilt();
      },
      [&](int) {
        const bool results = GetResultFlowState() != kResultFlowIdle;
        resultsSeen = resultsSeen || results;
        resultPass = results ? resultPass + 1 : 0;
        in->SetKey(kKeyK, (resultPass & 2) != 0);
      }));
  EXPECT_TRUE(resultsSeen) << "the quest's end went through the result pages";
  EXPECT_EQ(GetQuestOutcome(), kQuestFailed);
  EXPECT_NE(g_phasesSeen.load() & (1 << kPhaseEnd), 0) << "the stage went through its end";
  EXPECT_EQ(GetGameVar("Quest_Failed"), 1) << "the failure is recorded before the question";
  EXPECT_EQ(GetGameVar("Quest_Clear"), 0);
  ASSERT_TRUE(TapStoryKey(game, *in, kKeyK));
  int pass = 0;
  ASSERT_TRUE(game.RunUntil("the menu again", AtStoryMenu, [&](int) {
    // Any adventure scene on the way is read through.
    pass = IsAdvScenePlaying() ? pass + 1 : 0;
    in->SetKey(kKeyK, (pass & 2) != 0);
  }));
  in->SetKey(kKeyK, false);
  EXPECT_EQ(GetGameVar("act_s001"), 0) << "a failed quest records no rank";
  SetStageHudHooks(saved);
  SetCalendarClock(nullptr);
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
