// The shop in the running game on the demo data, drawn on OpenGL at 640 by
// 360: the demo save's story menu, SHOP on its bar; a weapon and an item
// bought in one cart, an item sold, a program fused from codes, and the shop
// closed again. The money and stock follow, and the buy window's list is held
// against a golden image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/inventory.h"
#include "gfx/golden_support.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/shop_screen.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "sysmenu/options_widgets.h"

namespace {

// The list window's tabs and rows on the 640 by 360 screen (left, top, right,
// bottom); the shopkeeper's balloon below them says a line picked at random.
constexpr int kPanel[4] = {220, 108, 620, 240};

std::vector<std::uint32_t> PanelOnly(std::vector<std::uint32_t> frame) {
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      if (x < kPanel[0] || x >= kPanel[2] || y < kPanel[1] || y >= kPanel[3]) frame[y * 640 + x] = 0xFF000000u;
  return frame;
}

ShopScreen& Shop() { return GetStoryMenu()->Shop(); }

bool AtShopMenu() { return Shop().GetModuleState() == ShopScreen::kOpen && Shop().GetInnerStep() == ShopScreen::kMenu; }

class ShopGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
    ASSERT_TRUE(PutDemoStorySave(game_, 0));
    game_.StartInStory(0);
    ASSERT_EQ(game_.Start(), 0);
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  ::testing::AssertionResult Tap(int key) { return TapStoryKey(game_, *in_, key); }
  // Yes to the shop's question (it opens on yes).
  ::testing::AssertionResult AnswerYes(const char* what) {
    auto asked = game_.RunUntil(what, [] {
      const CShopUI_MainWin& b = Shop().BuyWindow();
      const CShopUI_GoseiWin& f = Shop().FusionWindow();
      const CShopUI_MainWinSell& s = Shop().SellWindow();
      return b.GetState() == CShopUI_MainWin::kAsking || s.GetState() == CShopUI_MainWin::kAsking ||
             f.GetState() == CShopUI_GoseiWin::kAsking;
    });
    if (!asked) return asked;
    // The buttons take their places before they answer.
    if (!game_.RunFrames(40)) return ::testing::AssertionFailure() << "the game ended";
    return Tap(kKeyK);
  }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(ShopGame, BuysSellsAndFusesFromTheStoryMenu) {
  ASSERT_TRUE(RunToStoryMenuBar(game_, *in_));
  const int money = GetMoney();
  ASSERT_EQ(money, 6000);
  ASSERT_FALSE(IsWeaponOwned(5)) << "n01Wep01_00";
  // SHOP is the fourth bar.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Tap(kKeyDown));
  ASSERT_TRUE(Tap(kKeyK));
  ASSERT_TRUE(game_.RunUntil("the shop's menu", AtShopMenu));
  EXPECT_EQ(GetStoryMenu()->GetState(), kStoryMenuStateShop);

  // Buy: the weapon not yet owned and one of item kind 1, in one cart.
  ASSERT_TRUE(Tap(kKeyK));
  CShopUI_MainWin& buy = Shop().BuyWindow();
  ASSERT_TRUE(game_.RunUntil("the buy list", [&] { return buy.GetState() == CShopUI_MainWin::kRunning; }));
  ASSERT_EQ(buy.Cart().Count(kShopWeapons), 1);
  EXPECT_EQ(buy.Cart().Entry(kShopWeapons, 0)->number, 5);
  ASSERT_TRUE(Tap(kKeyRight));
  // L1 steps back through the categories: codes, programs, accessories, items.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Tap(kKeyQ));
  ASSERT_EQ(buy.Cart().Category(), kShopItems);
  ASSERT_TRUE(Tap(kKeyRight));
  EXPECT_EQ(buy.Cart().TotalPrice(), 1500 + 100);
  ASSERT_TRUE(game_.RunFrames(60));
  const std::vector<std::uint32_t> shot = PresentedFrame();
  ASSERT_EQ(shot.size(), 640u * 360u);
  // A hundred or so pixels of the panel's glow differ by up to 4 levels
  // from run to run; a tolerance of 8 keeps every row, text and price checked.
  EXPECT_EQ(golden::Check("shop_buy_list", PanelOnly(shot), 640, 360, 8), "");
  ASSERT_TRUE(Tap(kKeyK));
  ASSERT_TRUE(AnswerYes("the purchase question"));
  ASSERT_TRUE(game_.RunUntil("the purchase", [&] { return IsWeaponOwned(5); }));
  EXPECT_EQ(GetMoney(), money - 1600);
  EXPECT_EQ(GetItemCount(1), 4);
  EXPECT_EQ(buy.Cart().Count(kShopWeapons), 0) << "the bought weapon left the list";
  ASSERT_TRUE(Tap(kKeyL));
  ASSERT_TRUE(game_.RunUntil("the menu after buying", AtShopMenu));

  // Sell one of item kind 1.
  ASSERT_TRUE(Tap(kKeyRight));
  ASSERT_TRUE(Tap(kKeyK));
  CShopUI_MainWinSell& sell = Shop().SellWindow();
  ASSERT_TRUE(game_.RunUntil("the sell list", [&] { return sell.GetState() == CShopUI_MainWin::kRunning; }));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Tap(kKeyQ));
  ASSERT_EQ(sell.Cart().Category(), kShopItems);
  ASSERT_TRUE(Tap(kKeyRight));
  ASSERT_TRUE(Tap(kKeyK));
  ASSERT_TRUE(AnswerYes("the sale question"));
  ASSERT_TRUE(game_.RunUntil("the sale", [&] { return GetItemCount(1) == 3; }));
  EXPECT_EQ(GetMoney(), money - 1600 + 50);
  ASSERT_TRUE(Tap(kKeyL));
  ASSERT_TRUE(game_.RunUntil("the menu after selling", AtShopMenu));

  // Fuse the first recipe once: three red codes and 200.
  ASSERT_TRUE(Tap(kKeyRight));
  ASSERT_TRUE(Tap(kKeyK));
  CShopUI_GoseiWin& fusion = Shop().FusionWindow();
  ASSERT_TRUE(game_.RunUntil("the fusion list", [&] { return fusion.GetState() == CShopUI_GoseiWin::kRunning; }));
  const int programs = GetProgramStock(0), codes = GetCodeStock(0);
  ASSERT_TRUE(Tap(kKeyRight));
  ASSERT_TRUE(Tap(kKeyK));
  ASSERT_TRUE(AnswerYes("the fusion question"));
  ASSERT_TRUE(game_.RunUntil("the fusion", [&] { return GetProgramStock(0) == programs + 1; }));
  EXPECT_EQ(GetCodeStock(0), codes - 3);
  EXPECT_EQ(GetMoney(), money - 1600 + 50 - 200);

  // Back twice: the list, then the shop; the menu's bar takes input again.
  ASSERT_TRUE(Tap(kKeyL));
  ASSERT_TRUE(game_.RunUntil("the menu after fusing", AtShopMenu));
  ASSERT_TRUE(Tap(kKeyL));
  ASSERT_TRUE(game_.RunUntil("the shop closed", [] { return Shop().IsClosed(); }));
  ASSERT_TRUE(game_.RunUntil("the story menu's bar again", AtStoryMenuBar));
}

}  // namespace
