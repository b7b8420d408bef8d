#pragma once
// Drives the story menu's shop of a running game on the demo save with the
// keys: SHOP from the main bar, a cart filled in each of its three lists
// (buy, sell, fusion), the shop's question answered yes, and back.
#include <gtest/gtest.h>

#include <functional>

#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/shop_screen.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"

inline ShopScreen& StoryShop() { return GetStoryMenu()->Shop(); }

// The shop's menu of three lists takes input.
inline bool AtShopMenu() {
  return StoryShop().GetModuleState() == ShopScreen::kOpen && StoryShop().GetInnerStep() == ShopScreen::kMenu;
}

// From the main bar: SHOP, the fourth bar, until its menu takes input.
inline ::testing::AssertionResult OpenShopFromBar(GameHarness& game, ScriptedInput& in) {
  for (int i = 0; i < 3; ++i)
    if (auto r = TapStoryKey(game, in, kKeyDown); !r) return r;
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  return game.RunUntil("the shop's menu", AtShopMenu);
}

// L1 steps back through the categories from the first: four steps reach items.
inline ::testing::AssertionResult StepBackToItems(GameHarness& game, ScriptedInput& in, const ShopCart& cart) {
  for (int i = 0; i < 4; ++i)
    if (auto r = TapStoryKey(game, in, kKeyQ); !r) return r;
  if (cart.Category() != kShopItems) return ::testing::AssertionFailure() << "category " << cart.Category();
  return ::testing::AssertionSuccess();
}

// From the shop's menu: the buy list, one of the weapon it offers first and
// one of item kind 1 in the cart.
inline ::testing::AssertionResult FillBuyCart(GameHarness& game, ScriptedInput& in) {
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  CShopUI_MainWin& buy = StoryShop().BuyWindow();
  if (auto r = game.RunUntil("the buy list", [&] { return buy.GetState() == CShopUI_MainWin::kRunning; }); !r) return r;
  if (buy.Cart().Count(kShopWeapons) < 1) return ::testing::AssertionFailure() << "no weapon on offer";
  if (auto r = TapStoryKey(game, in, kKeyRight); !r) return r;
  if (auto r = StepBackToItems(game, in, buy.Cart()); !r) return r;
  return TapStoryKey(game, in, kKeyRight);
}

// From the menu: the next list (right, then confirm) until `open` holds.
inline ::testing::AssertionResult OpenNextShopList(GameHarness& game, ScriptedInput& in, const char* what,
                                                   const std::function<bool()>& open) {
  if (auto r = TapStoryKey(game, in, kKeyRight); !r) return r;
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  return game.RunUntil(what, open);
}

// From the menu: the sell list, one of item kind 1 in the cart.
inline ::testing::AssertionResult FillSellCart(GameHarness& game, ScriptedInput& in) {
  CShopUI_MainWinSell& sell = StoryShop().SellWindow();
  if (auto r = OpenNextShopList(game, in, "the sell list",
                                [&] { return sell.GetState() == CShopUI_MainWin::kRunning; });
      !r)
    return r;
  if (auto r = StepBackToItems(game, in, sell.Cart()); !r) return r;
  return TapStoryKey(game, in, kKeyRight);
}

// From the menu: the fusion list, its first and third recipes (both make the
// first program) once each in the cart.
inline ::testing::AssertionResult FillFusionCart(GameHarness& game, ScriptedInput& in) {
  CShopUI_GoseiWin& fusion = StoryShop().FusionWindow();
  if (auto r = OpenNextShopList(game, in, "the fusion list",
                                [&] { return fusion.GetState() == CShopUI_GoseiWin::kRunning; });
      !r)
    return r;
  if (fusion.Cart().Count() < 3) return ::testing::AssertionFailure() << fusion.Cart().Count() << " recipes";
  for (int key : {kKeyRight, kKeyDown, kKeyDown, kKeyRight})
    if (auto r = TapStoryKey(game, in, key); !r) return r;
  return ::testing::AssertionSuccess();
}

// A filled cart confirmed and the shop's question answered yes (it opens on
// yes) until `done`, then back to the shop's menu.
inline ::testing::AssertionResult ConfirmShopCart(GameHarness& game, ScriptedInput& in, const char* what,
                                                  const std::function<bool()>& done) {
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  auto asked = game.RunUntil("the shop's question", [] {
    ShopScreen& s = StoryShop();
    return s.BuyWindow().GetState() == CShopUI_MainWin::kAsking ||
           s.SellWindow().GetState() == CShopUI_MainWin::kAsking ||
           s.FusionWindow().GetState() == CShopUI_GoseiWin::kAsking;
  });
  if (!asked) return asked;
  // The buttons take their places before they answer.
  if (!game.RunFrames(40)) return ::testing::AssertionFailure() << "the game ended";
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  if (auto r = game.RunUntil(what, done); !r) return r;
  if (auto r = TapStoryKey(game, in, kKeyL); !r) return r;
  return game.RunUntil("the shop's menu again", AtShopMenu);
}

// From the shop's menu: back, until the story menu's bar takes input.
inline ::testing::AssertionResult CloseShop(GameHarness& game, ScriptedInput& in) {
  if (auto r = TapStoryKey(game, in, kKeyL); !r) return r;
  if (auto r = game.RunUntil("the shop closed", [] { return StoryShop().IsClosed(); }); !r) return r;
  return game.RunUntil("the story menu's bar again", AtStoryMenuBar);
}
