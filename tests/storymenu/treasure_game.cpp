// The shop and the treasure screen in the running game on the demo data,
// drawn on OpenGL at 640 by 360, as a recorded player's road replayed with
// its state hashes: from the title into the demo save's story menu; SHOP buys
// a weapon and an item, sells an item and fuses one program by two recipes in
// one cart; TREASURE claims
// the one complete treasure and closes its reward popup; the slot is saved
// through START's question. The treasure list is held against a golden
// image, and a second game on the written slot finds the money, the stock
// and the claim again.
//
// To record the road again after an intended change of the title, the story
// menu, the shop or the treasure screen:
//   GAME_UPDATE_RECORDING=1 ctest --test-dir build/asan -R TreasureGame
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flow/save_requests.h"
#include "gamedata/inventory.h"
#include "gamedata/progress.h"
#include "gfx/golden_support.h"
#include "input/input_recording.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/story_menu.h"
#include "storymenu/treasure_screen.h"
#include "support/game_harness.h"
#include "support/shop_script.h"
#include "support/story_menu_script.h"
#include "support/title_replay.h"

namespace {

constexpr double kReplaySeconds = 400.0;
constexpr int kListShotPass = 30;  // passes after the list first takes input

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

// What the shop and the treasure change in the game record.
struct Stock {
  int money = 0;
  int item1 = 0, item2 = 0;
  bool weapon5 = false;
  int program0 = 0, code0 = 0, code1 = 0;
  bool claimed = false;

  static Stock Now() {
    return {GetMoney(),         GetItemCount(1), GetItemCount(2), IsWeaponOwned(5),
            GetProgramStock(0), GetCodeStock(0), GetCodeStock(1), IsTreasureSetRewarded(0)};
  }
  bool operator==(const Stock&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stock& s) {
  return out << "money " << s.money << ", items " << s.item1 << "/" << s.item2 << ", weapon 5 "
             << (s.weapon5 ? "owned" : "not owned") << ", program 0 " << s.program0 << ", codes " << s.code0 << "/"
             << s.code1 << ", treasure 0 " << (s.claimed ? "claimed" : "not claimed");
}

// The demo save's stock after the road: a weapon (1500) and an item of kind 1
// (100) bought, that item sold again (50), the first program fused by its two
// recipes in one cart (three codes of kind 0 and 200, one of kind 1 and 250),
// and the first treasure's reward (3000 and three items of kind 2) claimed.
Stock AfterTheRoad(Stock s) {
  s.money += -1500 - 100 + 50 - 200 - 250 + 3000;
  s.item2 += 3;
  s.weapon5 = true;
  s.program0 += 2;
  s.code0 -= 3;
  s.code1 -= 1;
  s.claimed = true;
  return s;
}

// The player's road, recorded: the title, STORY, the demo save loaded; the
// shop's three lists; the treasure claimed; the slot saved.
void RecordShopAndTreasure(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_NO_FATAL_FAILURE(StartRecordingToTitleMenu(game, *in, path, true));
  auto tap = [&](int key) { return TapStoryKey(game, *in, key); };
  ASSERT_TRUE(EnterStoryFromTitle(game, *in, true));
  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  const Stock before = Stock::Now();
  ASSERT_TRUE(IsTreasureSetComplete(0));
  ASSERT_FALSE(before.claimed);
  ASSERT_FALSE(before.weapon5);

  ASSERT_TRUE(OpenShopFromBar(game, *in));
  ASSERT_TRUE(FillBuyCart(game, *in));
  ASSERT_TRUE(ConfirmShopCart(game, *in, "the purchase", [] { return IsWeaponOwned(5); }));
  ASSERT_TRUE(FillSellCart(game, *in));
  ASSERT_TRUE(ConfirmShopCart(game, *in, "the sale", [&] { return GetItemCount(1) == before.item1; }));
  ASSERT_TRUE(FillFusionCart(game, *in));
  ASSERT_TRUE(ConfirmShopCart(game, *in, "the fusion", [&] { return GetProgramStock(0) == before.program0 + 2; }));
  ASSERT_TRUE(CloseShop(game, *in));

  // TREASURE is the bar above SHOP.
  ASSERT_TRUE(tap(kKeyUp));
  ASSERT_TRUE(tap(kKeyK));
  ASSERT_TRUE(game.RunUntil("the treasure list", Browsing));
  ASSERT_TRUE(game.RunFrames(kListShotPass));
  ASSERT_TRUE(tap(kKeyK));
  ASSERT_TRUE(game.RunUntil("the OK button", [] { return Main().Popup().OkButton().IsMotion(1); }));
  ASSERT_TRUE(tap(kKeyK));
  ASSERT_TRUE(game.RunUntil("the list again", Browsing));
  ASSERT_TRUE(tap(kKeyL));
  ASSERT_TRUE(SaveFromStoryMenu(game, *in));
  ASSERT_TRUE(game.RunFrames(10));
  ASSERT_EQ(game.Finish(), 0);
}

TEST(TreasureGame, ShopAndTreasureReplayFromTheTitleAndTheirStockSurvivesASaveAndReload) {
  std::vector<char> saved;
  Stock before, want;
  {
    recording::InputRecording rec;
    GameHarness game;
    const std::string path = TestRecordingPath("title_shop_treasure_save.rec");
    ASSERT_NO_FATAL_FAILURE(StartTitleReplay(game, path, true, RecordShopAndTreasure, &rec));
    bool atBar = false;
    int listed = -1, cursor = -1, motion = -1;
    Stock atList, atPopup;
    bool popup = false;
    int motionAfter = -1;
    std::vector<std::uint32_t> shot;
    // Only the treasure list's picture is read: the passes from the treasure
    // screen's opening to it draw (the picture's corners show what the frames
    // before it drew), the rest of the road draws nothing.
    game.SkipDrawing(true);
    const ReplayReport report = game.RunReplay(kReplaySeconds, [&](int frame) {
      if (!atBar && AtStoryMenuBar()) {
        atBar = true;
        before = Stock::Now();
      }
      if (listed < 0 && Browsing()) {
        listed = frame;
        cursor = Main().Cursor();
        motion = Main().GetCurrentMotion();
        atList = Stock::Now();
      }
      const bool inTreasure = GetStoryMenu()->GetState() == kStoryMenuStateTreasure;
      const bool drawn = game.DrawWhile((listed >= 0 || inTreasure) && (listed < 0 || frame < listed + kListShotPass));
      if (listed >= 0 && frame == listed + kListShotPass && drawn) shot = PresentedFrame();
      if (!popup && listed >= 0 && Main().Popup().IsOpen()) {
        popup = true;
        atPopup = Stock::Now();
      }
      if (popup && motionAfter < 0 && Browsing()) motionAfter = Main().GetCurrentMotion();
    });
    EXPECT_EQ(report.firstDifferentFrame, -1) << report.reason;
    EXPECT_EQ(report.framesReplayed, static_cast<int>(rec.frames.size()));
    ASSERT_TRUE(atBar) << "the story menu's bar never took input";
    ASSERT_GE(listed, 0) << "the treasure list never took input";
    want = AfterTheRoad(before);
    // The shop's changes were made before the list opened, the claim's at
    // the popup.
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(motion, CTreasureMainWin::kIdleComplete);
    EXPECT_EQ(atList.money, want.money - 3000);
    EXPECT_FALSE(atList.claimed);
    EXPECT_TRUE(popup) << "the reward popup never opened";
    EXPECT_EQ(atPopup, want);
    EXPECT_EQ(motionAfter, CTreasureMainWin::kIdleObtained) << "the list after the popup";
    EXPECT_TRUE(AtStoryMenuBar()) << "the replay ends on the bar after the save";
    EXPECT_FALSE(DidSaveRequestsFail());
    EXPECT_EQ(Stock::Now(), want);
    saved = ReadStorySlot(game, 0);
    game.Finish();
    ASSERT_EQ(shot.size(), 640u * 360u) << "no frame was taken";
    EXPECT_EQ(golden::Check("treasure_list", WithoutBalloon(shot), 640, 360, 16), "");
  }
  ASSERT_FALSE(saved.empty());

  // A second game on the written slot.
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(StartStoryOnSlot(game, *in, saved));
  EXPECT_EQ(Stock::Now(), want);
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
