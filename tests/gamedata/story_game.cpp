// The story scene in the running game on the demo data, entered with the
// first story slot loaded as the title loads it: a new game in the empty
// slot, the prologue, the story menu's task loading its groups behind the
// general-tip loading screen, the story menu starting the demo quest, whose
// stage loads and runs on its harbour field with the party's stand-in drawn
// on OpenGL; a cleared quest grants its rewards, shows its result pages,
// records its result, asks to save, plays the scenes around it, and the
// menu's way back leads to the title. A game loaded
// from the demo data's story slot under way shows its best ranks and NEW
// marks in the menu, drawn on OpenGL.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "adv/adv_scene.h"
#include "adv/adv_talk_ui.h"
#include "asset/cat_archive.h"
#include "chara/character.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/runtime_area.h"
#include "gamedata/quest_tables.h"
#include "gamedata/runtime_area.h"
#include "flow/save_files.h"
#include "flow/story_scene.h"
#include "gfx/golden_support.h"
#include "graphics/screen_fade.h"
#include "flow/save_requests.h"
#include "gamedata/inventory.h"
#include "hud/result_flow.h"
#include "platform/gfx/device.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/cast_list.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"
#include "storymenu/quest_info_ctrl.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "support/title_notice.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/title_scene.h"
#include "system/csystem.h"
#include "ui/ui_asset_groups.h"

namespace {

// Ends the quest cleared from inside the stage's pass, as the stage's end
// phase will.
std::atomic<bool> g_clearQuest{false};
// The HUD's own late update, which the test's runs first (the result pages
// are stepped there).
void (*g_hudLateUpdate)() = nullptr;
void ClearQuestInPass() {
  if (g_hudLateUpdate) g_hudLateUpdate();
  if (!g_clearQuest.exchange(false)) return;
  SetQuestOutcome(kQuestCleared);
  SetStageState(kStageStateResults);
}

class StoryGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    BeforeStart();
    ClearAdvRequests();
    // The first slot loaded as the title loads it; a new game there when it
    // holds no file.
    game_.StartInStory(0);
    ASSERT_EQ(game_.Start(), 0);
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }
  virtual void BeforeStart() {}

  void Press(int key) {
    in_->SetKey(key, true);
    ASSERT_TRUE(game_.RunFrames(2));
    in_->SetKey(key, false);
    ASSERT_TRUE(game_.RunFrames(2));
  }
  // Runs passes until `done`, noting each adventure scene started meanwhile.
  ::testing::AssertionResult Until(const char* what, const std::function<bool()>& done) {
    return game_.RunUntil(what, done, [this](int) { NoteScenes(); });
  }
  void NoteScenes() {
    // An adventure scene waits for the reader: confirm, two passes down and two up.
    confirm_ = IsAdvScenePlaying() ? confirm_ + 1 : 0;
    in_->SetKey(kKeyK, (confirm_ & 2) != 0);
    if (GetAdvScenesPlayed() == scenes_seen_) return;
    scenes_seen_ = GetAdvScenesPlayed();
    played_.push_back(GetAdvRequestName());
  }

  ScopedScriptedInput in_;
  GameHarness game_;
  int scenes_seen_ = 0;
  int confirm_ = 0;
  std::vector<std::string> played_;
};

// A new game's road, drawn on OpenGL at 640 by 360: one frame of the stage is
// held against a golden image.
class NewStoryGame : public StoryGame {
 protected:
  void BeforeStart() override {
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
    // Only the passes that lead to the stage's picture draw.
    game_.SkipDrawing(true);
  }
};

TEST_F(NewStoryGame, NewGamePrologueMenuClearedQuestAndBackToTheTitle) {
  const std::filesystem::path file = std::filesystem::path(game_.work_dir()) / "savedata" / "qlo_story01.dat";

  // The prologue plays once; the menu's task loads its groups with the
  // general-tip kind chosen for the loading screen.
  bool tipKind = false;
  ASSERT_TRUE(Until("the story menu running", [&] {
    const StoryFlowView v = GetStoryFlowView();
    tipKind = tipKind ||
              (v.menuTask && v.menuStep == kStoryMenuLoading && GetNowLoadingKind() == kNowLoadingGeneralTip);
    return AtStoryMenu();
  }));
  EXPECT_TRUE(std::filesystem::exists(file)) << "the new game was saved";
  EXPECT_EQ(played_, std::vector<std::string>{"adv_s000"});
  // The prologue's two messages were shown and advanced into the back-log,
  // and the scene it opened by name is marked seen.
  ASSERT_GE(GetBackLogCount(), 2);
  EXPECT_NE(std::string(GetBackLogText(GetBackLogCount() - 1)).find("\x82\xb3\x82\xa0"), std::string::npos)
      << "the last message of the prologue";
  EXPECT_NE(GetGameVar("adv_s000"), 0);
  EXPECT_TRUE(tipKind);
  for (const CatSlot* group : {GetChaslUiAsset(), GetShopUiAsset(), GetStoryMenuUiAsset(), GetQuestSelUiAsset(),
                               GetTreasureUiAsset(), GetSetupPartsUiAsset(), GetCommandUiAsset()})
    EXPECT_TRUE(CatIsLoaded(group));

  // The menu chooses the first quest of the first scene, whose preset party is
  // characters 0 and 1. The stage loads and runs with the party's stand-in
  // drawn from the draw copy; the test then ends the quest cleared, as the
  // stage's end phase will.
  const int quest = FindQuestIndex(NameHash("act_s001"));
  ASSERT_GE(quest, 0);
  const int clears = GetStoryClearCount();
  ASSERT_TRUE(ChooseStoryQuest(game_, *in_, 0, 0));
  ASSERT_TRUE(Until("the quest chosen", [] { return GetStoryFlowView().menuResult == 1; }));
  EXPECT_EQ(GetQuestIndex(), quest);
  EXPECT_EQ(GetQuestId(), quest);
  EXPECT_EQ(GetPartyCount(), 2);
  ASSERT_TRUE(Until("the quest", [] { return GetStoryFlowView().phase == kStoryQuest; }));
  ASSERT_TRUE(Until("the stage running with the stand-in in the draw copy", [] {
    const CCastCtrl* drawn = GetCastList(1);
    return IsStageBuilt() && GetStageState() == kStageStateRunning && GetLocalPlayerCharacter() && drawn &&
           drawn->GetListCount() == 1 && drawn->GetEntry(0) == GetLocalPlayerCharacter();
  }));
  EXPECT_EQ(GetQuestTimeLimitSeconds(), 600) << "the demo quest's ten minutes";
  // The passes draw once the stage runs, so that those leading to the
  // picture are drawn.
  ASSERT_TRUE(game_.RunUntil(
      "play begun, the stage faded in and the loading screen gone",
      [] {
        return GetStagePhase() == kPhasePlay && GetStageFade().IsIdle() && !GetNowLoadingScreen()->IsActive() &&
               IsScreenFadeClear();
      },
      [&](int) { game_.SkipDrawing(!(IsStageBuilt() && GetStageState() == kStageStateRunning)); }));
  ASSERT_TRUE(game_.RunFrames(2));
  ASSERT_TRUE(game_.DrawWhile(false)) << "the passes before the picture were drawn";
  EXPECT_EQ(golden::Check("story_game_stage", PresentedFrame(), 640, 360, golden::kStagePlayTolerance), "");
  const StageHudHooks hud = GetStageHudHooks();
  StageHudHooks ending = hud;
  g_hudLateUpdate = hud.lateUpdate;
  ending.lateUpdate = ClearQuestInPass;
  SetStageHudHooks(ending);
  g_clearQuest.store(true);

  // The result pages: the figures are shown one by one beside the reward
  // list, then the player reads on to the end of the pages.
  const int money = GetMoney();
  const int items = GetItemCount(1);
  const int codes = GetCodeStock(1);
  ASSERT_TRUE(Until("the figures shown", [] {
    return GetResultFlowState() == kResultFlowPages && GetQuestResultScreen().step == kResultPageRank;
  }));
  EXPECT_EQ(GetMoney(), money + 500) << "the quest's credits";
  EXPECT_EQ(GetItemCount(1), std::min(items + 3, GetItemCarryLimit(1)));
  EXPECT_EQ(GetCodeStock(1), codes + 1);
  EXPECT_EQ(GetQuestResultScreen().main.List().QuestRowCount(), 4) << "credits and the three rewards";
  int resultPass = 0;
  ASSERT_TRUE(game_.RunUntil(
      "the result pages read through", [] { return GetResultFlowState() == kResultFlowIdle; },
      [&](int) {
        resultPass = resultPass + 1;
        in_->SetKey(kKeyK, (resultPass & 2) != 0);
      }));
  in_->SetKey(kKeyK, false);

  // The stage's save requests are asked once it has closed: yes.
  ASSERT_TRUE(Until("the save question",
                    [] {
                      const NotifyWinView v = NotifyWinGetView();
                      return v.kind == kNotifyYesNo && v.state == 3 && !IsStageBuilt();
                    }))
      << "story phase " << GetStoryFlowView().phase << " step " << GetStoryFlowView().subStep << ", stage state "
      << GetStageState() << ", built " << IsStageBuilt() << ", notify " << NotifyWinGetView().state << "/"
      << NotifyWinGetView().kind;
  SetStageHudHooks(hud);
  EXPECT_EQ(GetGameVar("Quest_Clear"), 1) << "the result is recorded before the question";
  Press(kKeyRight);
  Press(kKeyK);
  ASSERT_TRUE(Until("the menu again", AtStoryMenu));
  EXPECT_FALSE(DidSaveRequestsFail()) << "the cleared quest was saved";
  EXPECT_EQ(GetGameVar("Quest_Clear"), 1);
  EXPECT_EQ(GetGameVar("Quest_Failed"), 0);
  EXPECT_EQ(GetGameVar("act_s001"), 6)
      << "the clear rank recorded (a quest of a few seconds, no items or down time: the best)";
  EXPECT_EQ(GetStoryClearCount(), clears + 1);
  EXPECT_EQ(GetGameVar("SelectChara"), (1 << 0) | (1 << 1));
  EXPECT_EQ(played_, (std::vector<std::string>{"adv_s000", "ev_prologue", "adv_s010", "adv_s011", "adv_s012"}))
      << "the prologue, the event of the chosen scene, the scene before the quest and the two after it";

  // Back to the title: yes to the menu's question, then the menu leaves.
  ASSERT_TRUE(LeaveStoryForTheTitle(game_, *in_));
  ASSERT_TRUE(game_.RunUntil("the title", [] { return GetCurrentScene() == kSceneTitle; }));
  // The title's first run on this save folder announces the demo add-on.
  ASSERT_TRUE(RunToTitleMenu(game_));
  EXPECT_EQ(GetCurrentScene(), kSceneTitle);
}

// The test program's own folder (each game runs in a scratch folder of its
// own that goes with it): the screenshot is kept here.
const std::filesystem::path kTestDir = std::filesystem::current_path();

// The game under way of the demo data's story slot, in the first slot, drawn
// on OpenGL at 640 by 360.
class SavedStoryGame : public StoryGame {
 protected:
  void BeforeStart() override {
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
    // Only the passes that lead to the menu's pictures draw.
    game_.SkipDrawing(true);
    char name[64] = {};
    GetSaveFileName(0, name, sizeof name);
    const std::filesystem::path saves = std::filesystem::path(game_.work_dir()) / "savedata";
    std::filesystem::create_directories(saves);
    std::filesystem::copy_file(std::filesystem::path(game_.work_dir()) / "data" / "saves" / "story_cleared.dat",
                               saves / name);
  }
};

bool CutsReady() {
  StoryMenu* m = GetStoryMenu();
  return m->GetState() == kStoryMenuStateCutSelect && m->GetPhase() == kStoryPhaseRun && m->Cuts().AllBarsSteady() &&
         m->Cuts().GetSettle() == 2;
}
bool ScenesReady() {
  StoryMenu* m = GetStoryMenu();
  return m->GetState() == kStoryMenuStateSceneSelect && m->GetPhase() == kStoryPhaseRun &&
         m->Scenes().AllBarsSteady() && m->Scenes().GetSettle() >= 2;
}

TEST_F(SavedStoryGame, LoadedGameShowsItsRanksAndNewMarksInTheMenu) {
  // The first slot holds the game; the story starts with it loaded.
  ASSERT_TRUE(SaveSlotFileExists(0));
  // The passes draw from the menu's task on, so that those leading to the
  // bar's picture are drawn.
  ASSERT_TRUE(game_.RunUntil("the story menu running", AtStoryMenu, [this](int) {
    NoteScenes();
    game_.SkipDrawing(GetStoryFlowView().menuTask == nullptr);
  }));
  EXPECT_EQ(GetCurrentSlot(), 0);
  EXPECT_TRUE(played_.empty()) << "the prologue was seen in the loaded game";
  EXPECT_EQ(GetStoryClearCount(), 4);
  auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  char name[64] = {};
  GetSaveFileName(0, name, sizeof name);
  EXPECT_EQ(bytes(std::filesystem::path(game_.work_dir()) / "savedata" / name),
            bytes(std::filesystem::path(game_.work_dir()) / "data" / "saves" / "story_cleared.dat"))
      << "loading writes nothing";
  ASSERT_TRUE(game_.DrawWhile(false)) << "the passes before the bar's picture were drawn";
  const std::vector<std::uint32_t> bar = PresentedFrame();

  // Three scenes open; the first and third hold quests never played.
  StoryMenu* m = GetStoryMenu();
  ASSERT_TRUE(game_.RunUntil("the story menu's bar", AtStoryMenuBar));
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the scene list", ScenesReady));
  ASSERT_EQ(m->Scenes().GetTotal(), 3);
  EXPECT_TRUE(m->Scenes().Row(0).IsNew());
  EXPECT_FALSE(m->Scenes().Row(1).IsNew());
  EXPECT_TRUE(m->Scenes().Row(2).IsNew());

  // The first scene's cuts: the best ranks of the two cleared quests, no
  // emblem on the new one.
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the first scene's cuts", CutsReady));
  ASSERT_EQ(m->Cuts().GetTotal(), 3);
  const int ranks[3] = {6, 4, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m->Cuts().Row(i).GetRank(), ranks[i]) << "cut " << i;
    EXPECT_EQ(m->Cuts().Row(i).ShowsEmblem(), ranks[i] > 0) << "cut " << i;
  }
  EXPECT_FALSE(m->Cuts().Row(3).IsShown());
  // The passes draw from the cursor's move on, up to the cut menu's picture.
  game_.SkipDrawing(false);
  Press(kKeyDown);
  ASSERT_TRUE(game_.RunUntil("the cursor on the second cut", CutsReady));
  EXPECT_EQ(m->Cuts().GetCursor(), 1);
  EXPECT_EQ(m->Cuts().SelectedQuest(), FindQuestIndex(NameHash("act_s002")));

  // The quest panel finishes opening before the picture is taken: its text
  // lines show only in its loop motion, and fade in after it opens. The frame
  // presented trails the logic by one, so the panel is waited on until its
  // text is fully in.
  ASSERT_TRUE(game_.RunUntil("the quest panel open", [] {
    return GetQuestInfoCtrl()->IsMotion(kUiMotionLoop) && GetQuestInfoCtrl()->GetAlpha() >= 1.0f;
  }));

  // The cut menu on screen: the picture changed from the bar's, and it holds
  // more than a few flat colours. It is kept beside the test for a look.
  ASSERT_TRUE(game_.DrawWhile(false)) << "the passes before the cut menu's picture were drawn";
  const std::vector<std::uint32_t> cuts = PresentedFrame();
  ASSERT_EQ(cuts.size(), 640u * 360u);
  ASSERT_EQ(bar.size(), cuts.size());
  int changed = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) changed += cuts[i] != bar[i];
  EXPECT_GT(changed, static_cast<int>(cuts.size()) / 10);
  EXPECT_GT(std::set<std::uint32_t>(cuts.begin(), cuts.end()).size(), 64u);
  const std::vector<std::uint8_t> rgba = golden::ToRgba(cuts);
  EXPECT_NE(stbi_write_png((kTestDir / "story_game_cut_menu.png").c_str(), 640, 360, 4, rgba.data(), 640 * 4), 0);

  // Back to the scene list and into the second scene: both quests cleared.
  Press(kKeyL);
  ASSERT_TRUE(game_.RunUntil("the scene list again", ScenesReady));
  Press(kKeyDown);
  ASSERT_TRUE(game_.RunUntil("the cursor on the second scene", ScenesReady));
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the second scene's cuts", CutsReady));
  ASSERT_EQ(m->Cuts().GetTotal(), 2);
  EXPECT_EQ(m->Cuts().Row(0).GetRank(), 3);
  EXPECT_EQ(m->Cuts().Row(1).GetRank(), 5);
  EXPECT_TRUE(m->Cuts().Row(1).ShowsEmblem());
}

// A new game drawn on OpenGL at 640 by 360: the prologue on screen.
class PrologueOnScreen : public StoryGame {
 protected:
  void BeforeStart() override {
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
    // Only the passes that lead to the prologue's picture draw.
    game_.SkipDrawing(true);
  }
};

TEST_F(PrologueOnScreen, TheFirstMessageShowsOverTheSceneAndTheMenuFollows) {
  // The first message fully revealed in its open window; the frame presented
  // trails the logic by one, so a few more passes run before the picture.
  // The passes draw once the scene plays.
  CAdvTalkUi& talk = GetAdvController().Windows().Talk();
  ASSERT_TRUE(game_.RunUntil(
      "the prologue's first message",
      [&] {
        return IsAdvScenePlaying() && talk.IsMotion(1) && talk.GetTotalCount() > 0 &&
               talk.GetRevealedCount() >= talk.GetTotalCount() && !IsScreenFadeRunning();
      },
      [&](int) { game_.SkipDrawing(!IsAdvScenePlaying()); }));
  ASSERT_TRUE(game_.RunFrames(4));
  ASSERT_TRUE(game_.DrawWhile(false)) << "the passes before the picture were drawn";
  const std::vector<std::uint32_t> px = PresentedFrame();
  ASSERT_EQ(px.size(), 640u * 360u);
  // Not a black screen: the message window and its text bring many colours.
  EXPECT_GT(std::set<std::uint32_t>(px.begin(), px.end()).size(), 32u);
  const std::vector<std::uint8_t> rgba = golden::ToRgba(px);
  EXPECT_NE(stbi_write_png((kTestDir / "story_game_prologue.png").c_str(), 640, 360, 4, rgba.data(), 640 * 4), 0);
  ASSERT_TRUE(Until("the story menu running", AtStoryMenu));
}

}  // namespace
