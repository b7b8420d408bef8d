// The support character a quest brings, in the running game on the demo
// data: the cleared demo save's story menu, the bridge quest ("act_s003") of
// the first scene, its target's defeat reported as the enemy's death reports
// it, the result pages read through with the unlock's notice among them, yes
// to the story scene's save question, and the story menu again after the
// scenes that follow; with the record in memory wiped, a second game on the
// written slot still has the new support type; chosen for slot 0 on the
// setup screen and saved, it is slot 0's again after a restart.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "adv/adv_scene.h"
#include "core/name_hash.h"
#include "core/timer.h"
#include "flow/save_files.h"
#include "flow/save_requests.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "graphics/screen_fade.h"
#include "hud/action_hud.h"
#include "hud/result_flow.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/event_ctrl.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "storymenu/setup_screen.h"
#include "support/story_menu_script.h"
#include "sysmenu/now_loading_screen.h"
#include "ui/notify_window.h"
#include "ui/ui_text_utils.h"

namespace {

std::atomic<std::int64_t> g_now{400000};
std::int64_t FakeClock() { return g_now.load(); }

TEST(SupportUnlockGame, TheBridgeQuestsSupportCharacterIsSavedWithTheSlot) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(StartInStoryOnSave(game, {}, false));
  SetCalendarClock(FakeClock);

  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  ASSERT_FALSE(IsSupportCharaUnlocked(3)) << "the demo save has not cleared the bridge";
  // The first scene's third cut, which the second quest's clear opened.
  ASSERT_TRUE(ChooseStoryQuest(game, *in, 0, 2));
  ASSERT_EQ(GetQuestIndex(), FindQuestIndex(NameHash("act_s003")));
  ASSERT_TRUE(RunUntilReading(game, *in, "play begun on the bridge quest", [] {
    return IsStageBuilt() && GetStagePhase() == kPhasePlay && GetStageFade().IsIdle() &&
           !GetNowLoadingScreen()->IsActive() && IsScreenFadeClear();
  }));
  GetEventCtrl().AddDefeat(static_cast<std::int32_t>(NameHash("en04_00")));

  // Read through: confirm, two passes down and two up, on every page and
  // message; the text of the notice the support page opens is kept.
  int pass = 0;
  std::string notice;
  ASSERT_TRUE(game.RunUntil(
      "the save question", [] { return YesNoQuestionOpen() && !IsStageBuilt(); },
      [&](int) {
        if (GetResultFlowState() == kResultFlowPages && GetQuestResultScreen().step == kResultPageSupportWait &&
            notice.empty() && NotifyWinLastText())
          notice = NotifyWinLastText();
        pass = GetResultFlowState() != kResultFlowIdle || IsAdvScenePlaying() ? pass + 1 : 0;
        in->SetKey(kKeyK, (pass & 2) != 0);
      }));
  in->SetKey(kKeyK, false);
  EXPECT_EQ(GetQuestOutcome(), kQuestCleared);
  EXPECT_EQ(notice, TextByKey("GET_SUPCHARA00", 0)) << "the unlock's notice";
  EXPECT_TRUE(IsSupportCharaUnlocked(3));

  // Yes: the slot is written. A second game on a copy of it reads it back.
  ASSERT_TRUE(AnswerYes(game, *in));
  ASSERT_TRUE(game.RunUntil("the slot written", [] { return !IsGameSavePending() && GetPendingSystemSave() == -1; }));
  EXPECT_FALSE(DidSaveRequestsFail());
  // The scenes after the clear read through, the story goes back to its menu:
  // the save's final quest was cleared long ago, its end already seen.
  bool ending = false;
  ASSERT_TRUE(RunUntilReading(game, *in, "the story menu after the clear", [&] {
    ending = ending || GetStoryFlowView().phase == kStoryEnding || GetStoryFlowView().storyEndPending;
    return ending || AtStoryMenu();
  }));
  EXPECT_FALSE(ending) << "the story's end played again";
  char name[64] = {};
  ASSERT_TRUE(GetSaveFileName(0, name, sizeof name));
  const std::filesystem::path work(game.work_dir());
  const std::filesystem::path copy = work.parent_path() / (work.filename().string() + "_slot.dat");
  std::filesystem::copy_file(work / "savedata" / name, copy, std::filesystem::copy_options::overwrite_existing);
  SetCalendarClock(nullptr);
  EXPECT_EQ(game.Finish(), 0);

  InitGameRecord(false);
  ASSERT_FALSE(IsSupportCharaUnlocked(3));
  ScopedScriptedInput again;
  GameHarness second;
  ASSERT_TRUE(StartInStoryOnSave(second, copy, false));
  std::filesystem::remove(copy);
  ASSERT_TRUE(RunToStoryMenuBar(second, *again));
  EXPECT_TRUE(IsSupportCharaUnlocked(3)) << "the unlock came back with the slot";
  EXPECT_GT(GetGameVar("act_s003"), 0) << "the clear's rank came back with it";

  // The setup screen (the second bar): up from its first row to the support
  // page, confirm to edit slot 0, right past slot 1's type to the new one,
  // confirm to take it; back closes the screen and START saves.
  EXPECT_EQ(GetSupportCharaType(0), 1);
  EXPECT_EQ(GetSupportCharaType(1), 2);
  SetupScreen* setup = GetSetupScreen();
  const auto resting = [setup](int page) {
    return setup->IsActive() && setup->GetPhase() == kSetupRunning && setup->GetPage() == page &&
           !setup->MainWindow().IsBusy() && !setup->Cursor().IsBusy();
  };
  ASSERT_TRUE(TapStoryKey(second, *again, kKeyDown));
  ASSERT_TRUE(TapStoryKey(second, *again, kKeyK));
  ASSERT_TRUE(second.RunUntil("the setup screen's top page", [&] { return resting(kSetupPageTop); }));
  ASSERT_TRUE(TapStoryKey(second, *again, kKeyUp));
  ASSERT_TRUE(second.RunUntil("the support page", [&] { return resting(kSetupPageSupport); }));
  ASSERT_TRUE(setup->GetSupportSide()) << "slot 0 selected";
  ASSERT_TRUE(TapStoryKey(second, *again, kKeyK));
  ASSERT_TRUE(setup->IsSupportEditing());
  ASSERT_TRUE(TapStoryKey(second, *again, kKeyRight));
  EXPECT_EQ(setup->GetSupportTypeIndex() + 1, 3) << "past slot 1's type 2 to the bridge's";
  ASSERT_TRUE(TapStoryKey(second, *again, kKeyK));
  EXPECT_EQ(GetSupportCharaType(0), 3);
  ASSERT_TRUE(TapStoryKey(second, *again, kKeyL));
  ASSERT_TRUE(second.RunUntil("the bar again", AtStoryMenuBar));
  ASSERT_TRUE(SaveFromStoryMenu(second, *again));
  const std::vector<char> saved = ReadStorySlot(second, 0);
  EXPECT_EQ(second.Finish(), 0);

  // A restart: the record in memory wiped, a new game on the written slot.
  InitGameRecord(false);
  ScopedScriptedInput third;
  GameHarness restarted;
  ASSERT_TRUE(StartStoryOnSlot(restarted, *third, saved));
  EXPECT_EQ(GetSupportCharaType(0), 3) << "the chosen support type came back with the slot";
  EXPECT_EQ(GetSupportCharaType(1), 2);
  EXPECT_EQ(restarted.Finish(), 0);
}

}  // namespace
