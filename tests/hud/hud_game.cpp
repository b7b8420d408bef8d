// The quest HUD in the running game on the demo data, on the road a player
// takes to the first quest: the stage's HUD entry points called between passes as the
// stage's phases call them, the gauge panel and the hit counter fed by the
// party's own report of its leader; the act menu opened from the keyboard through the pad's menu
// action, as a player opens it. Drawn on OpenGL at 640 by 360, the START
// banner and the act menu are held against golden images.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "asset/load_queue.h"
#include "chara/character.h"
#include "chara/party/party.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "gamedata/achievements.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gfx/golden_support.h"
#include "graphics/screen_fade.h"
#include "hud/act_menu.h"
#include "hud/combo_display.h"
#include "hud/hud_controller.h"
#include "hud/hud_gauges.h"
#include "hud/quest_banners.h"
#include "hud/quest_counters.h"
#include "hud/view_mode_overlay.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/attack.h"
#include "stage/quest_flow.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"
#include "storymenu/setup_screen.h"
#include "support/game_harness.h"
#include "storymenu/quest_info_ctrl.h"
#include "support/story_menu_script.h"
#include "sysmenu/now_loading_screen.h"

namespace {

// The act menu's frame without the leader in the middle: the draw may take
// the leader's pose before or after the next update's first pass has moved
// it, so its picture is one of two, while the menu and the HUD are what the
// frame is about.
std::vector<std::uint32_t> WithoutTheLeader(std::vector<std::uint32_t> frame) {
  for (int y = 135; y < 300; ++y)
    for (int x = 285; x < 355; ++x) frame[static_cast<std::size_t>(y) * 640 + x] = 0xFF000000u;
  return frame;
}

class HudGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
    // The road a player takes: a new story, its menu, the first quest.
    game_.StartInStory(0);
    ASSERT_EQ(game_.Start(), 0);
    // Only the START banner's and the act menu's pictures are read: the
    // rest of the road draws nothing.
    game_.SkipDrawing(true);
    ASSERT_TRUE(RunToStoryMenuBar(game_, *in_));
    ASSERT_TRUE(ChooseStoryQuest(game_, *in_, 0, 0));
    ASSERT_TRUE(RunUntilReading(game_, *in_, "the quest", [] { return GetStoryFlowView().phase == kStoryQuest; }));
    ASSERT_EQ(GetQuestIndex(), FindQuestIndex(NameHash("act_s001")));
    ASSERT_TRUE(RunUntilReading(game_, *in_, "the stage built and running its start",
                                [] { return IsStageBuilt() && GetStageState() == kStageStateRunning; }));
  }
  void TearDown() override { game_.Finish(); }

  static const StageHudHooks& Hud() { return GetStageHudHooks(); }
  ::testing::AssertionResult Tap(int key) {
    in_->SetKey(key, true);
    if (!game_.RunFrames(2)) return ::testing::AssertionFailure() << "the game ended";
    in_->SetKey(key, false);
    if (!game_.RunFrames(2)) return ::testing::AssertionFailure() << "the game ended";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult MenuList() {
    return game_.RunUntil("the act menu's list", [] { return GetActMenu().GetState() == kActMenuList; });
  }
  ::testing::AssertionResult MenuChosen() {
    return game_.RunUntil("the act menu's choice", [] { return Hud().menuChosen(); });
  }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(HudGame, StartBannersPlayTheGaugePanelTheActMenuViewModeAndTheQuestEnd) {
  // The stage's start phase sets the HUD up and, once it has faded in,
  // starts the count-down: its ticks fall on the 21st, 73rd and 121st frame.
  ASSERT_TRUE(game_.RunUntil("the count-down begun", [] { return GetQuestBannerSet().countdown.shown; }));
  EXPECT_EQ(GetHudMode(), kHudModeSetup);
  std::vector<int> ticks;
  const CQuestDirec123& countdown = GetQuestBannerSet().countdown;
  for (int frame = 1; frame <= 130; ++frame) {
    const int before = countdown.cuePlayed[0] + countdown.cuePlayed[1] + countdown.cuePlayed[2];
    ASSERT_TRUE(game_.RunFrames(1));
    const int after = countdown.cuePlayed[0] + countdown.cuePlayed[1] + countdown.cuePlayed[2];
    if (after > before) ticks.push_back(frame);
    EXPECT_FALSE(GetHudDrawTrace() & kHudTraceGauges);
  }
  EXPECT_EQ(ticks, (std::vector<int>{21, 73, 121}));
  // START follows; the demo quest has no first-time pages, so play begins
  // with it.
  ASSERT_TRUE(game_.RunUntil("the START banner begun", [] { return GetQuestBannerSet().start.shown; }));
  game_.SkipDrawing(false);
  ASSERT_TRUE(game_.RunFrames(20));
  EXPECT_FALSE(GetNowLoadingScreen()->IsActive());
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  EXPECT_EQ(GetHudMode(), kHudModePlay);
  EXPECT_EQ(golden::Check("hud_game_start", PresentedFrame(), 640, 360, golden::kStagePlayTolerance), "");
  game_.SkipDrawing(true);

  // Play: the gauge panel shows the leader as the party reports it every
  // frame, nothing handed to the HUD by the test: its name, hit points,
  // special gauge and charge.
  CStoryPlayable* leader = GetLocalStoryPlayer();
  ASSERT_NE(leader, nullptr);
  const auto hurt = [leader](int) {
    leader->SetHitPoints(leader->GetMaxHitPoints() * 0.5f);
    leader->SetSpecialGauge(30.0f);
  };
  ASSERT_TRUE(game_.RunFrames(2, hurt));
  EXPECT_TRUE(GetHudGauges().Updated());
  const HudGaugeRecord& shown = GetPlayerGaugeRecord(0);
  EXPECT_EQ(shown.nameKey, leader->GetCharaHash());
  ASSERT_GT(leader->GetMaxHitPoints(), 0.0f);
  EXPECT_EQ(shown.hp, static_cast<int>(leader->GetHitPoints()));
  EXPECT_EQ(shown.maxHp, static_cast<int>(leader->GetMaxHitPoints()));
  EXPECT_FLOAT_EQ(GetHudGauges().HpRatio(), static_cast<float>(shown.hp) / static_cast<float>(shown.maxHp));
  EXPECT_NEAR(GetHudGauges().HpRatio(), 0.5f, 0.05f);
  EXPECT_EQ(shown.special, static_cast<int>(leader->GetSpecialGauge()));
  EXPECT_FLOAT_EQ(GetHudGauges().SpecialRatio(), static_cast<float>(shown.special) / 100.0f);
  EXPECT_EQ(GetLocalGaugeSlot(), 0);
  EXPECT_EQ(GetChargeValue(), static_cast<int>(leader->GetChargeGauge()));
  EXPECT_TRUE(GetHudDrawTrace() & kHudTraceGauges);

  // The leader's combo, counted by its attack controller as its hits count
  // it: the hit counter slides in with the count and the combo damage panel
  // with the damage.
  CAtkCtrl& combo = leader->GetAtkCtrl();
  combo.AddCombo(12);
  combo.AddDamage(3456.0f);
  ASSERT_TRUE(game_.RunFrames(1));
  const ComboDisplay& counter = GetComboDisplay();
  ASSERT_GT(combo.GetComboCount(), 0u);
  EXPECT_EQ(GetQuestHitCount(), static_cast<std::int32_t>(combo.GetComboCount()));
  EXPECT_EQ(counter.shownHits, static_cast<std::int32_t>(combo.GetComboCount()));
  EXPECT_TRUE(counter.counterVisible);
  EXPECT_EQ(counter.shownDamage, static_cast<std::int32_t>(combo.GetComboDamage()));
  // The report of a count past 1000 unlocks that achievement.
  EXPECT_FALSE(IsAchievementUnlocked(35));
  combo.AddCombo(1000);
  ASSERT_TRUE(game_.RunFrames(1));
  EXPECT_GE(GetQuestHitCount(), 1000);
  EXPECT_TRUE(IsAchievementUnlocked(35));
  EXPECT_FALSE(IsAchievementUnlocked(6));
  ASSERT_TRUE(game_.RunFrames(2));
  EXPECT_GT(counter.counterVertexCount, 0) << "the counter is drawn";
  EXPECT_GT(counter.damageVertexCount, 0) << "the combo damage is drawn";
  // The combo ends with its window; the counter follows it back to 0.
  combo.SetComboTimer(0.0f);
  ASSERT_TRUE(game_.RunUntil("the combo over on the HUD", [] { return GetQuestHitCount() == 0; }));
  ASSERT_TRUE(game_.RunFrames(1));
  EXPECT_FALSE(GetComboDisplay().running);

  // The act menu from the keyboard: START (Tab) is the pad's menu action,
  // which the stage takes in play and hands to the HUD. Offline it lists
  // seven entries, no chat.
  ASSERT_TRUE(Tap(kKeyTab));
  ASSERT_TRUE(MenuList());
  EXPECT_TRUE(TestStageFlagBit(kStageFlagMenuOpen));
  // Offline the menu holds the quest: the stage and its clock stand still.
  EXPECT_TRUE(IsStageFrozen());
  EXPECT_EQ(GetHudOverlay(), kHudOverlayActMenu);
  EXPECT_EQ(GetActMenu().GetCount(), 7);
  EXPECT_EQ(GetActMenu().GetEntryId(1), kActEntrySetup);
  game_.SkipDrawing(false);
  ASSERT_TRUE(game_.RunFrames(10));
  EXPECT_EQ(
      golden::Check("hud_game_act_menu", WithoutTheLeader(PresentedFrame()), 640, 360, golden::kStagePlayTolerance),
      "");
  game_.SkipDrawing(true);
  EXPECT_FALSE(Hud().menuChosen());
  // The menu's block keeps the down arrow (the pause action in play) from
  // the stage: it only moves the cursor.
  ASSERT_TRUE(Tap(kKeyDown));
  EXPECT_EQ(GetActMenu().GetCursor(), 1);
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  ASSERT_TRUE(Tap(kKeyK));
  // SETUP opens the setup screen in its reduced mode; back, once its top
  // page takes input, closes it and the list takes input again.
  SetupScreen* setup = GetSetupScreen();
  ASSERT_TRUE(game_.RunUntil("the setup screen open", [setup] { return setup->IsActive(); }));
  EXPECT_TRUE(setup->IsReduced());
  int pass = 0;
  ASSERT_TRUE(game_.RunUntil(
      "the setup screen closing", [setup] { return setup->GetPhase() == kSetupClosing || setup->IsClosed(); },
      [&](int) { in_->SetKey(kKeyL, (++pass & 2) != 0); }));
  in_->SetKey(kKeyL, false);
  ASSERT_TRUE(game_.RunUntil("the setup screen closed", [setup] { return setup->IsClosed(); }));
  ASSERT_TRUE(MenuList());
  EXPECT_FALSE(Hud().menuChosen());
  // START again closes the menu; the stage takes its choice and play goes
  // on with the menu's block lifted.
  ASSERT_TRUE(Tap(kKeyTab));
  ASSERT_TRUE(game_.RunUntil("play resumed", [] { return !TestStageFlagBit(kStageFlagMenuOpen); }));
  EXPECT_EQ(GetHudOverlay(), kHudOverlayNone);
  EXPECT_EQ(GetActMenu().GetResult(), 0) << "the stage has taken the choice";
  EXPECT_EQ(GetStagePhase(), kPhasePlay);

  EXPECT_FALSE(IsStageFrozen());

  // The quest information panel, from the menu reopened on the entry chosen
  // last: it shows the quest with its time left. Back closes it and gives
  // the list back; only the next press closes the menu.
  ASSERT_TRUE(Tap(kKeyTab));
  ASSERT_TRUE(MenuList());
  EXPECT_EQ(GetActMenu().GetCursor(), 1);
  ASSERT_TRUE(Tap(kKeyDown));
  ASSERT_TRUE(Tap(kKeyDown));
  ASSERT_EQ(GetActMenu().GetEntryId(GetActMenu().GetCursor()), kActEntryQuestInfo);
  ASSERT_TRUE(Tap(kKeyK));
  ASSERT_TRUE(game_.RunUntil("the quest panel", [] { return GetActMenu().GetState() == kActMenuQuestInfo; }));
  EXPECT_FALSE(GetQuestInfoCtrl()->IsClosed());
  EXPECT_EQ(GetQuestInfoCtrl()->GetQuest(), GetQuestId());
  ASSERT_TRUE(Tap(kKeyL));
  EXPECT_TRUE(GetQuestInfoCtrl()->IsClosed());
  ASSERT_TRUE(game_.RunFrames(5));
  EXPECT_EQ(GetActMenu().GetState(), kActMenuList);
  EXPECT_TRUE(TestStageFlagBit(kStageFlagMenuOpen));
  ASSERT_TRUE(Tap(kKeyL));
  ASSERT_TRUE(game_.RunUntil("play resumed", [] { return !TestStageFlagBit(kStageFlagMenuOpen); }));
  EXPECT_EQ(GetHudOverlay(), kHudOverlayNone);

  // Retire: reported once the entries' motions have finished; the menu
  // reopens on the entry chosen last.
  Hud().openMenu();
  ASSERT_TRUE(MenuList());
  EXPECT_EQ(GetActMenu().GetCursor(), 3);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Tap(kKeyDown));
  EXPECT_EQ(GetActMenu().GetEntryId(GetActMenu().GetCursor()), kActEntryRetire);
  ASSERT_TRUE(Tap(kKeyK));
  EXPECT_FALSE(Hud().menuChosen()) << "not before the motions";
  ASSERT_TRUE(MenuChosen());
  EXPECT_EQ(Hud().menuChoice(), 8);
  Hud().forgetChoice();
  Hud().returnToPlay();

  // View mode: confirm hides the help, then shows it again; the camera icon
  // blinks from its 61st tick.
  Hud().openPauseView();
  EXPECT_EQ(GetHudMode(), kHudModeView);
  for (int i = 0; i < 61; ++i) {
    Hud().updatePauseView();
    ASSERT_TRUE(game_.RunFrames(1));
  }
  EXPECT_GT(GetViewModeOverlay().camera.Alpha(), 0.0f);
  ASSERT_TRUE(Tap(kKeyK));
  EXPECT_FALSE(GetViewModeOverlay().IsHelpShown());
  EXPECT_TRUE(GetViewModeOverlay().camera.shown);
  ASSERT_TRUE(Tap(kKeyK));
  EXPECT_TRUE(GetViewModeOverlay().IsHelpShown());
  Hud().closePauseView();
  EXPECT_EQ(GetHudMode(), kHudModePlay);

  // The item window with an empty bag is refused.
  EXPECT_FALSE(Hud().openItemWindow());
  EXPECT_EQ(GetHudOverlay(), kHudOverlayNone);

  // CLEAR for 420 frames, then the result pages, which wait for the player
  // and end once read through.
  Hud().startClearBanner();
  EXPECT_EQ(GetHudMode(), kHudModeQuestEnd);
  int frames = 0;
  ASSERT_TRUE(game_.RunUntil(
      "CLEAR over", [&] { return Hud().clearBannerDone(); }, [&](int) { ++frames; }));
  EXPECT_EQ(frames, 420);
  Hud().startResults();
  EXPECT_EQ(GetHudMode(), kHudModeResults);
  EXPECT_FALSE(Hud().resultsDone());
  int resultPass = 0;
  ASSERT_TRUE(game_.RunUntil(
      "the result pages read through", [] { return Hud().resultsDone(); },
      [&](int) {
        ++resultPass;
        in_->SetKey(kKeyK, (resultPass & 2) != 0);
      }));
  in_->SetKey(kKeyK, false);
}

}  // namespace
