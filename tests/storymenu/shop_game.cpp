// The shop in the running game on the demo data, drawn on OpenGL at 640 by
// 360: the demo save's story menu, SHOP on its bar; a weapon and an item
// bought in one cart, an item sold, one program fused by two recipes in one
// cart, and the shop closed again. The money and stock follow, and the buy window's list is held
// against a golden image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/inventory.h"
#include "gfx/golden_support.h"
#include "platform/input/scripted_input.h"
#include "storymenu/shop_screen.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "support/shop_script.h"
#include "support/story_menu_script.h"

namespace {

// The list window's tabs and rows on the 640 by 360 screen (left, top, right,
// bottom); the shopkeeper's balloon below them says a line picked at random.
constexpr int kPanel[4] = {220, 96, 620, 240};

std::vector<std::uint32_t> PanelOnly(std::vector<std::uint32_t> frame) {
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      if (x < kPanel[0] || x >= kPanel[2] || y < kPanel[1] || y >= kPanel[3]) frame[y * 640 + x] = 0xFF000000u;
  return frame;
}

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
    // Only the buy list's picture is read: the rest draws nothing.
    game_.SkipDrawing(true);
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(ShopGame, BuysSellsAndFusesFromTheStoryMenu) {
  ASSERT_TRUE(RunToStoryMenuBar(game_, *in_));
  const int money = GetMoney();
  ASSERT_EQ(money, 6000);
  ASSERT_FALSE(IsWeaponOwned(5)) << "n01Wep01_00";
  ASSERT_TRUE(OpenShopFromBar(game_, *in_));
  EXPECT_EQ(GetStoryMenu()->GetState(), kStoryMenuStateShop);

  // Buy: the weapon not yet owned and one of item kind 1, in one cart.
  CShopUI_MainWin& buy = StoryShop().BuyWindow();
  ASSERT_TRUE(FillBuyCart(game_, *in_));
  ASSERT_EQ(buy.Cart().Count(kShopWeapons), 1);
  EXPECT_EQ(buy.Cart().Entry(kShopWeapons, 0)->number, 5);
  EXPECT_EQ(buy.Cart().TotalPrice(), 1500 + 100);
  game_.SkipDrawing(false);
  ASSERT_TRUE(game_.RunFrames(60));
  const std::vector<std::uint32_t> shot = PresentedFrame();
  game_.SkipDrawing(true);
  ASSERT_EQ(shot.size(), 640u * 360u);
  // A hundred or so pixels of the panel's glow differ by up to 4 levels
  // from run to run; a tolerance of 8 keeps every row, text and price checked.
  EXPECT_EQ(golden::Check("shop_buy_list", PanelOnly(shot), 640, 360, 8), "");
  ASSERT_TRUE(ConfirmShopCart(game_, *in_, "the purchase", [] { return IsWeaponOwned(5); }));
  EXPECT_EQ(GetMoney(), money - 1600);
  EXPECT_EQ(GetItemCount(1), 4);
  EXPECT_EQ(buy.Cart().Count(kShopWeapons), 0) << "the bought weapon left the list";

  // Sell one of item kind 1.
  ASSERT_TRUE(FillSellCart(game_, *in_));
  ASSERT_TRUE(ConfirmShopCart(game_, *in_, "the sale", [] { return GetItemCount(1) == 3; }));
  EXPECT_EQ(GetMoney(), money - 1600 + 50);

  // Fuse the first program by both its recipes in one cart: three red codes
  // and 200, one blue code and 250.
  const int programs = GetProgramStock(0), red = GetCodeStock(0), blue = GetCodeStock(1);
  ASSERT_TRUE(FillFusionCart(game_, *in_));
  // The cursor recipe's one material shows the material picture.
  EXPECT_EQ(StoryShop().FusionWindow().MaterialIconsShown(), kFusionMaterialCount);
  EXPECT_EQ(StoryShop().FusionWindow().Cart().TotalFee(), 200 + 250);
  ASSERT_TRUE(ConfirmShopCart(game_, *in_, "the fusion", [&] { return GetProgramStock(0) == programs + 2; }));
  EXPECT_EQ(GetCodeStock(0), red - 3);
  EXPECT_EQ(GetCodeStock(1), blue - 1);
  EXPECT_EQ(GetMoney(), money - 1600 + 50 - 200 - 250);

  // Back: the shop closes and the menu's bar takes input again.
  ASSERT_TRUE(CloseShop(game_, *in_));
}

}  // namespace
