// The game's achievements over its online user: what play unlocks is in the
// profile's statistics store and reads back on the next start; signed out the
// game runs with no table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "asset/load_queue.h"
#include "core/scene.h"
#include "gamedata/achievements.h"
#include "gamedata/inventory.h"
#include "platform/input/scripted_input.h"
#include "platform/online/online_service.h"
#include "support/game_harness.h"

namespace {

constexpr int kRichAchievement = 15;  // money reaches 100,000

::testing::AssertionResult StartToTheTitle(GameHarness& game) {
  game.StartAt(kSceneTitle);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return game.RunUntil("the title with the load queue idle",
                       [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); });
}

int CountUnlocked() {
  int n = 0;
  for (int i = 0; i < kAchievementCount; ++i) n += IsAchievementUnlocked(i);
  return n;
}

}  // namespace

TEST(AchievementsGame, AnUnlockInPlayReadsBackAfterARestart) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;

  ASSERT_TRUE(StartToTheTitle(game));
  ASSERT_TRUE(GameOnlineService().LoggedOn());
  ASSERT_TRUE(AreAchievementsReady());
  EXPECT_EQ(CountUnlocked(), 0) << "a new profile has nothing unlocked";
  AddMoney(100000);
  EXPECT_TRUE(IsAchievementUnlocked(kRichAchievement));
  game.RunFrames(2);
  EXPECT_EQ(game.Finish(), 0);
  EXPECT_FALSE(IsAchievementUnlocked(kRichAchievement)) << "the table goes with the service";
  EXPECT_TRUE(std::filesystem::exists(game.work_dir() + "/savedata/online_stats.db"));

  // The same profile folder again: the table is read from the store.
  ASSERT_TRUE(StartToTheTitle(game));
  ASSERT_TRUE(AreAchievementsReady());
  EXPECT_TRUE(IsAchievementUnlocked(kRichAchievement));
  EXPECT_EQ(CountUnlocked(), 1);
  EXPECT_EQ(game.Finish(), 0);
}

TEST(AchievementsGame, SignedOutTheBootGoesOnWithNoTable) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.WriteConfig("[online]\nbackend=offline\n");

  ASSERT_TRUE(StartToTheTitle(game)) << "the boot does not wait for a table that cannot come";
  EXPECT_FALSE(GameOnlineService().LoggedOn());
  EXPECT_TRUE(AreAchievementsReady());
  AddMoney(100000);
  EXPECT_EQ(CountUnlocked(), 0) << "without a table nothing unlocks";
  EXPECT_EQ(game.Finish(), 0);
}
