// The online ranking in the running game on the demo data, drawn on OpenGL:
// from the title's MULTI menu into scene 6, which asks whether to post the
// ranking points, posts them to the demo board of 25 players, shows the page
// that holds the player's rank (held against a golden image), and returns to
// the title when the player goes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/scene.h"
#include "flow/ranking_scene.h"
#include "gamedata/game_record.h"
#include "gfx/golden_support.h"
#include "net/net_play.h"
#include "net/net_signin.h"
#include "net/ranking_flow.h"
#include "net/ranking_screen.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"

namespace {

// The demo data, OpenGL at 640 by 360, the title with its MULTI entry and the
// ranking under the cursors.
void PrepareRankingGame(GameHarness& game) {
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  // Only the passes that lead to the page's picture draw.
  game.SkipDrawing(true);
  SetTitleCursors(kTitleEntryMulti, 1, 0);
  game.StartAt(kSceneTitle);
}

bool IsOwnPageBrowsed() {
  net::RankingScreen& screen = net::GameRankingScreen();
  return screen.state() == net::RankingScreen::kBrowsing && screen.page().state() == net::RankingPage::kBrowsing &&
         screen.page().list().state() == net::RankingListWidget::kBrowse && net::GameRankingFlow().IsIdle();
}

class RankingGame : public ::testing::Test {
 protected:
  void Start() {
    ASSERT_NO_FATAL_FAILURE(PrepareRankingGame(game_));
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
  // MULTI, a new game in the empty first slot, then the ranking entry of the
  // MULTI menu.
  void EnterRanking() {
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }, {}, kWait));
    Press(kKeyK);
    ASSERT_TRUE(AtQuestion("the new-game question"));
    Press(kKeyRight);
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the MULTI menu", [] { return GetTitleMenu()->GetState() == TitleMenu::kMulti; }, {}, kWait));
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the ranking scene", [] { return GetCurrentScene() == kSceneOnlineRanking; }, {}, kWait));
  }
  ::testing::AssertionResult AtQuestion(const char* what) {
    return game_.RunUntil(
        what,
        [] {
          const NotifyWinView v = NotifyWinGetView();
          return v.kind == kNotifyYesNo && v.state == 3;
        },
        {}, kWait);
  }
  static constexpr double kWait = 60;

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(RankingGame, PostsThePointsShowsTheOwnPageAndReturnsToTheTitle) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(EnterRanking());
  // The new game starts without points: these are what is posted.
  AddMultiPoints(555555);
  ASSERT_TRUE(AtQuestion("the upload question"));
  Press(kKeyK);
  net::RankingListWidget& list = net::GameRankingScreen().page().list();
  ASSERT_TRUE(game_.RunUntil("the own page browsed", IsOwnPageBrowsed, {}, kWait));
  // Twelve of the demo players score above 555555.
  EXPECT_EQ(net::GameRankingFlow().OwnRank(), 13);
  EXPECT_EQ(list.total(), 26);
  EXPECT_EQ(list.page_start(), 10);
  EXPECT_EQ(list.cursor_row(), 2);
  ASSERT_EQ(list.rows_on_page(), 10);
  EXPECT_EQ(list.entry(0).rank, 11);
  EXPECT_EQ(list.entry(2).score, 555555);
  EXPECT_STREQ(list.entry(2).name, "Player");
  EXPECT_STREQ(list.entry(0).name, "Kestrel");
  EXPECT_STREQ(list.entry(3).name, "Brisk");
  EXPECT_TRUE(list.scroll_bar_shown());
  EXPECT_FALSE(net::GameNetIcon().shown);

  // The page is drawn once the background and the list have settled: the
  // last of these passes draw.
  ASSERT_TRUE(game_.RunFrames(90 - GameHarness::kDrawnBeforePicture));
  game_.SkipDrawing(false);
  ASSERT_TRUE(game_.RunFrames(GameHarness::kDrawnBeforePicture));
  ASSERT_TRUE(game_.DrawWhile(false)) << "the passes before the picture were drawn";
  EXPECT_EQ(golden::Check("ranking_game_page", PresentedFrame(), 640, 360), "");

  Press(kKeyL);
  ASSERT_TRUE(game_.RunUntil(
      "the title", [] { return GetCurrentScene() == kSceneTitle && !IsSceneRequestPending(); }, {}, kWait));
  EXPECT_EQ(GetRankingSceneState(), -1);
}

}  // namespace
