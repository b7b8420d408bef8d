// The treasure screen in the running game on the demo data, drawn on OpenGL
// at 640 by 360: from the title into the demo save's story menu, TREASURE on
// its bar; the one complete treasure claimed, its reward popup closed, the
// slot saved through START's question; then a second game on that slot finds
// the money, the items and the claim again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/inventory.h"
#include "gamedata/progress.h"
#include "gfx/golden_support.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/story_menu.h"
#include "storymenu/treasure_screen.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "support/title_notice.h"

namespace {

// Left out of the image (left, top, right, bottom on the 640 by 360 screen):
// the navigator's balloon, which says one of three greetings picked at
// random, and the list's scroll arrow, which blinks on its own clock.
constexpr int kBalloon[4] = {0, 280, 260, 345};
constexpr int kScrollArrow[4] = {170, 80, 205, 110};

std::vector<std::uint32_t> WithoutBalloon(std::vector<std::uint32_t> frame) {
  for (const int* r : {kBalloon, kScrollArrow})
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x) frame[y * 640 + x] = 0xFF000000u;
  return frame;
}

CTreasureMainWin& Main() { return GetStoryMenu()->Treasure().Main(); }

bool Browsing() {
  return GetStoryMenu()->GetState() == kStoryMenuStateTreasure && Main().IsSteady() &&
         Main().SubStateNow() == CTreasureMainWin::kBrowsing;
}

TEST(TreasureGame, ClaimsTheCompleteTreasureAndTheRewardSurvivesASaveAndReload) {
  std::vector<char> saved;
  int money = 0, items = 0;
  {
    // The player's road: the title, STORY, the demo save loaded.
    ScopedScriptedInput in;
    GameHarness game;
    ASSERT_TRUE(StartDemoGameAtTitle(game, true));
    auto tap = [&](int key) { return TapStoryKey(game, *in, key); };
    ASSERT_TRUE(RunToTitleMenu(game));
    ASSERT_TRUE(EnterStoryFromTitle(game, *in, true));
    ASSERT_TRUE(RunToStoryMenuBar(game, *in));
    money = GetMoney();
    items = GetItemCount(2);
    ASSERT_TRUE(IsTreasureSetComplete(0));
    ASSERT_FALSE(IsTreasureSetRewarded(0));
    // TREASURE is the third bar.
    ASSERT_TRUE(tap(kKeyDown));
    ASSERT_TRUE(tap(kKeyDown));
    ASSERT_TRUE(tap(kKeyK));
    ASSERT_TRUE(game.RunUntil("the treasure list", Browsing));
    EXPECT_EQ(Main().Cursor(), 0);
    EXPECT_EQ(Main().GetCurrentMotion(), CTreasureMainWin::kIdleComplete);
    ASSERT_TRUE(game.RunFrames(30));
    const std::vector<std::uint32_t> shot = PresentedFrame();
    ASSERT_EQ(shot.size(), 640u * 360u);
    EXPECT_EQ(golden::Check("treasure_list", WithoutBalloon(shot), 640, 360, 16), "");

    ASSERT_TRUE(tap(kKeyK));
    ASSERT_TRUE(game.RunUntil("the reward popup", [] { return Main().Popup().IsOpen(); }));
    EXPECT_TRUE(IsTreasureSetRewarded(0));
    EXPECT_EQ(GetMoney(), money + 3000);
    EXPECT_EQ(GetItemCount(2), items + 3);
    ASSERT_TRUE(game.RunUntil("the OK button", [] { return Main().Popup().OkButton().IsMotion(1); }));
    ASSERT_TRUE(tap(kKeyK));
    ASSERT_TRUE(game.RunUntil("the list again", Browsing));
    EXPECT_EQ(Main().GetCurrentMotion(), CTreasureMainWin::kIdleObtained);

    // Back to the bar, and the slot saved through START's question.
    ASSERT_TRUE(tap(kKeyL));
    ASSERT_TRUE(SaveFromStoryMenu(game, *in));
    saved = ReadStorySlot(game, 0);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(game.Finish(), 0);
  }
  // A second game on the written slot.
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(StartStoryOnSlot(game, *in, saved));
  EXPECT_EQ(GetMoney(), money + 3000);
  EXPECT_EQ(GetItemCount(2), items + 3);
  EXPECT_TRUE(IsTreasureSetRewarded(0));
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
