// The scene flow inside the real main loop: boot, logo, opening movie, title;
// the title's choices lead to their scenes and back, and the game-end choice
// ends the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene.h"
#include "core/task.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "support/title_notice.h"
#include "sysmenu/gallery_scene.h"
#include "sysmenu/gallery_ui.h"

TEST(SceneFlowGame, TitleChoicesReturnToTheTitleAndGameEndQuits) {
  ScopedScriptedInput in;
  GameHarness game;
  // The gallery's window comes from the demo data: without it the gallery
  // never shows a menu to leave by.
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  ASSERT_EQ(game.Start(), 0);
  std::vector<int> scenes;  // each distinct scene in the order it ran
  const auto record = [&](int) {
    const int current = GetCurrentScene();
    if (scenes.empty() || scenes.back() != current) scenes.push_back(current);
  };
  // The player picks an entry once the title has run for a few frames.
  const auto choose = [&](int scene) {
    int frames = 0;
    ASSERT_TRUE(game.RunUntil(
        "the title", [&] { return GetCurrentScene() == kSceneTitle && ++frames > 3; }, record));
    CTask* title = GetSceneManagerTask()->GetFirstChild();
    ASSERT_NE(title, nullptr);
    title->SignalParent(scene);
  };
  const auto gallery_menu = [] {
    const GallerySceneRecord* s = GetActiveGalleryScene();
    return s && s->state == kGalleryMenu && s->menuStep == kGalleryStepMenu;
  };
  // Its window takes input once its first entry's motion rests.
  const auto gallery_menu_idle = [&] {
    return gallery_menu() && GetGalleryUi()->IsMotion(CGalleryUI::kMotionMenuSound);
  };

  // The boot's loads run on "LoadThread": their length in passes is unknown.
  ASSERT_TRUE(game.RunUntil(
      "the title", [] { return GetCurrentScene() == kSceneTitle; }, record));
  ASSERT_TRUE(RunPastAddOnNotice(game));
  choose(kSceneGallery);
  ASSERT_TRUE(game.RunUntil("the gallery's menu", gallery_menu_idle, record));
  // Back leaves the gallery.
  for (int i = 0; i < 10 && gallery_menu(); ++i) {
    in->SetKey(kKeyL, i % 2 == 0);
    ASSERT_TRUE(game.RunFrames(1, record));
  }
  in->SetKey(kKeyL, false);
  EXPECT_FALSE(gallery_menu());
  choose(kSceneEndingMovie);
  choose(kSceneStory);
  ASSERT_TRUE(game.RunUntil(
      "the story scene", [] { return GetCurrentScene() == kSceneStory; }, record));
  ASSERT_TRUE(LeaveStoryForTheTitle(game, *in));
  choose(kSceneGameEnd);
  EXPECT_TRUE(game.RunUntilLoopEnds("the game-end choice to end the program", record));
  EXPECT_EQ(scenes,
            (std::vector<int>{0, kSceneBoot, kSceneLogo, kSceneOpeningMovie, kSceneTitle, kSceneGallery, kSceneTitle,
                              kSceneEndingMovie, kSceneTitle, kSceneStory, kSceneTitle, kSceneGameEnd}));
  EXPECT_EQ(game.Finish(), 0);
}
