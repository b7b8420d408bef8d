#pragma once
// The shop: a three-row menu (buy, sell, fuse) over the shopkeeper and her
// talk balloon; each row opens its list window, and backing out of the menu
// closes the shop. What is offered and for how much comes from the six price
// lists of the shop's UI archive. One instance serves the story menu and one
// the multiplayer room; they share nothing but the game data.
#include <cstdint>

#include "core/math.h"
#include "storymenu/ok_message_box.h"
#include "storymenu/shop_price_lists.h"
#include "storymenu/shop_widgets.h"
#include "sysmenu/options_widgets.h"

class ShopScreen {
 public:
  static constexpr int kRows = 8;
  enum ModuleState : int { kReset = 0, kLoadRequested = 1, kLoaded = 2, kOpen = 3, kClosed = 5 };
  enum InnerStep : int { kOpening = 0, kMenu = 1, kBuy = 2, kSell = 3, kFusion = 4, kClosing = 5, kDone = 6 };

  void Init();
  void Release();
  // Needs the shop's UI group loaded; without it nothing is loaded (logged).
  void LoadAssets();
  void Open();
  // 1 once closed, else 0.
  int Logic();
  void Update(float dt);
  void Animate();
  void Draw(const Mat44& view, const Mat44& proj);
  bool IsClosed() const { return moduleState_ == kClosed; }
  void Say(int line) { talk_.Say(line); }

  int GetModuleState() const { return moduleState_; }
  int GetInnerStep() const { return innerStep_; }
  const ShopPriceLists& PriceLists() const { return lists_; }
  CShopUI_MainWin& BuyWindow() { return buy_; }
  CShopUI_MainWinSell& SellWindow() { return sell_; }
  CShopUI_GoseiWin& FusionWindow() { return fusion_; }
  CShopUI_Talk& Talk() { return talk_; }
  CConfMsgWin& Question() { return question_; }
  OkMessageBox& Notice() { return notice_; }

 private:
  int InnerStepLogic();
  void CloseShop();
  int DrawnRowCount() const;
  // The rows sit at the places the active list window names.
  void PlaceRows();

  CShopUI_MenuWin menu_;
  CShopUI_MainWin buy_;
  CShopUI_MainWinSell sell_;
  CShopUI_Creadit credit_;
  CShopUI_LR arrows_;
  CShopUI_Character keeper_;
  CShopUI_Talk talk_;
  CShopUI_GoseiWin fusion_;
  CShopUI_Item rows_[kRows];
  CShopUI_ItemCur rowCursor_;
  CConfMsgWin question_;
  OkMessageBox notice_;
  std::int32_t innerStep_ = -1;
  std::int32_t innerResult_ = 0;
  std::int32_t moduleState_ = kReset;
  // The inner step the draw follows, taken over by Update.
  std::int32_t drawnStep_ = -1;
  ShopPriceLists lists_;
};
