// The story scene in the running game on the demo data, from the title: a new
// game in an empty slot, the prologue, the story menu's task loading its
// groups behind the general-tip loading screen. The test writes the menu's
// state word as the menu will: a cleared quest records its result and plays
// the scenes around it, and the menu's way back leads to the title.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "asset/cat_archive.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "flow/story_scene.h"
#include "graphics/screen_fade.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/quest_stage.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "support/title_notice.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "sysmenu/title_scene.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"

namespace {

class StoryGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    SetTitleCursors(0, 0, 0);
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunToTitleMenu(game_));
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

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
    if (GetAdvScenesPlayed() == scenes_seen_) return;
    scenes_seen_ = GetAdvScenesPlayed();
    played_.push_back(GetAdvRequestName());
  }

  ScopedScriptedInput in_;
  GameHarness game_;
  int scenes_seen_ = 0;
  std::vector<std::string> played_;
};

TEST_F(StoryGame, NewGamePrologueMenuClearedQuestAndBackToTheTitle) {
  const std::filesystem::path file = std::filesystem::path(game_.work_dir()) / "savedata" / "qlo_story01.dat";
  // Story, the empty first slot, yes to the new game.
  ASSERT_EQ(GetTitleMainCursor(), kTitleEntryStory);
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }));
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the new-game question", [] {
    const NotifyWinView v = NotifyWinGetView();
    return v.kind == kNotifyYesNo && v.state == 3;
  }));
  ClearAdvRequests();
  Press(kKeyRight);
  Press(kKeyK);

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
  EXPECT_TRUE(tipKind);
  for (const CatSlot* group : {GetChaslUiAsset(), GetShopUiAsset(), GetStoryMenuUiAsset(), GetQuestSelUiAsset(),
                               GetTreasureUiAsset(), GetSetupPartsUiAsset(), GetCommandUiAsset()})
    EXPECT_TRUE(CatIsLoaded(group));

  // The menu chooses the first quest of the first scene, whose preset party is
  // characters 0 and 1; the stage clears it.
  const int quest = FindQuestIndex(NameHash("act_s001"));
  ASSERT_GE(quest, 0);
  SetQuestOutcome(kQuestCleared);
  const int clears = GetStoryClearCount();
  const int stages = GetStagesStarted();
  ASSERT_TRUE(ChooseStoryQuest(game_, *in_, 0, 0));
  ASSERT_TRUE(Until("the quest chosen", [] { return GetStoryFlowView().menuResult == 1; }));
  EXPECT_EQ(GetQuestIndex(), quest);
  EXPECT_EQ(GetQuestId(), quest);
  EXPECT_EQ(GetPartyCount(), 2);
  ASSERT_TRUE(Until("the quest", [] { return GetStoryFlowView().phase == kStoryQuest; }));
  ASSERT_TRUE(Until("the menu again", AtStoryMenu));
  EXPECT_EQ(GetStagesStarted(), stages + 1);
  EXPECT_EQ(GetGameVar("Quest_Clear"), 1);
  EXPECT_EQ(GetGameVar("Quest_Failed"), 0);
  EXPECT_EQ(GetGameVar("act_s001"), 6) << "the clear rank recorded (no time, items or down time: the best)";
  EXPECT_EQ(GetStoryClearCount(), clears + 1);
  EXPECT_EQ(GetGameVar("SelectChara"), (1 << 0) | (1 << 1));
  EXPECT_EQ(played_, (std::vector<std::string>{"adv_s000", "ev_prologue", "adv_s010", "adv_s011", "adv_s012"}))
      << "the prologue, the event of the chosen scene, the scene before the quest and the two after it";

  // Back to the title: yes to the menu's question, then the menu leaves.
  ASSERT_TRUE(LeaveStoryForTheTitle(game_, *in_));
  ASSERT_TRUE(game_.RunUntil("the title's menu", [] {
    return GetCurrentScene() == kSceneTitle && GetTitleSceneStep() == kTitleStepMenuWait && IsScreenFadeClear();
  }));
}

}  // namespace
