// The scene flow inside the real main loop: boot, logo, opening movie, title;
// the title's choices lead to their scenes and back, and the game-end choice
// ends the program.
#include <gtest/gtest.h>

#include <vector>

#include "core/scene.h"
#include "core/task.h"
#include "support/game_harness.h"

TEST(SceneFlowGame, TitleChoicesReturnToTheTitleAndGameEndQuits) {
  GameHarness game;
  ASSERT_EQ(game.Start(), 0);
  std::vector<int> scenes;  // each distinct scene in the order it ran
  const int choices[] = {kSceneGallery, kSceneEndingMovie, kSceneStory, kSceneGameEnd};
  size_t next_choice = 0;
  int title_frames = 0;
  // The boot's loads run on "LoadThread": their length in passes is unknown.
  EXPECT_TRUE(game.RunUntilLoopEnds("the game-end choice to end the program", [&](int) {
    const int current = GetCurrentScene();
    if (scenes.empty() || scenes.back() != current) scenes.push_back(current);
    // The player picks the next entry after the title has run for a few frames.
    if (current != kSceneTitle || next_choice == std::size(choices)) return;
    if (++title_frames < 3) return;
    title_frames = 0;
    CTask* title = GetSceneManagerTask()->GetFirstChild();
    ASSERT_NE(title, nullptr);
    title->SignalParent(choices[next_choice++]);
  }));
  EXPECT_EQ(scenes,
            (std::vector<int>{0, kSceneBoot, kSceneLogo, kSceneOpeningMovie, kSceneTitle, kSceneGallery, kSceneTitle,
                              kSceneEndingMovie, kSceneTitle, kSceneStory, kSceneTitle, kSceneGameEnd}));
  EXPECT_EQ(game.Finish(), 0);
}
