// The ranking scene (scene 6) in the real main loop: it loads the ranking UI,
// runs the ranking pages and flow the online layer hands in until the flow's
// state reaches 8, releases the UI and returns to the title. Without pages
// and flow it returns at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "asset/load_queue.h"
#include "core/scene.h"
#include "flow/addon_notice.h"
#include "flow/ranking_scene.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "ui/ui_asset_groups.h"

namespace {

// Pages and flow stood in by the test: the flow walks through its states one
// a frame, holding the list state for a few frames, then ends.
struct FakeRanking {
  static inline std::atomic<int> prepared{0}, inited{0}, updates{0}, pageDraws{0}, listDraws{0}, released{0};
  static inline std::atomic<int> steps{0};
  static int32_t Step() {
    const int n = steps++;
    if (n < kRankingStateList) return n;
    if (n < kRankingStateList + 5) return kRankingStateList;
    return kRankingStateEnd;
  }
  static const RankingSceneHooks* Hooks() {
    static const RankingSceneHooks hooks{[] { ++prepared; },  [] { ++inited; },    [] { ++updates; }, Step,
                                         [] { ++pageDraws; }, [] { ++listDraws; }, [] { ++released; }};
    return &hooks;
  }
};

::testing::AssertionResult StartAtTitle(GameHarness& game) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  game.StartAt(kSceneTitle);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  if (auto past = RunPastAddOnNotice(game); !past) return past;
  return game.RunUntil("the title with its add-on notice over",
                       [] { return GetCurrentScene() == kSceneTitle && IsAddOnNoticeDone() && LoaderIdle(); });
}

// Requests scene 6 from the title and runs until the game is back at the
// title.
void RunRankingScene(GameHarness& game, bool* sawScene) {
  *sawScene = false;
  RequestScene(kSceneOnlineRanking);
  EXPECT_TRUE(game.RunUntil("back at the title after the ranking scene", [&] {
    const int scene = GetCurrentScene();
    if (scene == kSceneOnlineRanking) *sawScene = true;
    return *sawScene && scene == kSceneTitle && !IsSceneRequestPending();
  }));
}

TEST(RankingScene, RunsThePagesUntilTheFlowEndsThenReturnsToTheTitle) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(StartAtTitle(game));

  // Without the online layer's pages the flow ends at once.
  SetRankingSceneHooks(nullptr);
  bool saw = false;
  RunRankingScene(game, &saw);
  EXPECT_TRUE(saw);
  EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kNetRank));
  EXPECT_EQ(GetRankingSceneState(), -1);

  SetRankingSceneHooks(FakeRanking::Hooks());
  RunRankingScene(game, &saw);
  SetRankingSceneHooks(nullptr);
  EXPECT_EQ(FakeRanking::prepared.load(), 1);
  EXPECT_EQ(FakeRanking::inited.load(), 1);
  EXPECT_EQ(FakeRanking::released.load(), 1);
  EXPECT_EQ(FakeRanking::steps.load(), kRankingStateList + 6);
  EXPECT_EQ(FakeRanking::updates.load(), FakeRanking::steps.load());
  EXPECT_GT(FakeRanking::pageDraws.load(), 0);
  // The list is drawn only while the flow is in its list state (five
  // updates); a frame's draw runs beside the next frame's update, so one
  // more draw may still see that state.
  EXPECT_GT(FakeRanking::listDraws.load(), 0);
  EXPECT_LE(FakeRanking::listDraws.load(), 6);
  EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kNetRank));
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
