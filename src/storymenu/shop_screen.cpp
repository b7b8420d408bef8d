/*
 * Drives the shop through two nested state machines: moduleState_ covers loading, open and closed,
 * and innerStep_ picks which window gets the pad while the shop is open. Per frame, Logic changes
 * state and fills pending texts, Update takes them over for drawing, Animate places the shared
 * rows and Draw paints them. The buy, sell and fusion windows work on the same rows, cursor,
 * question and notice, handed over as pointers to members, so a loaded screen must stay at its
 * address. After Init, the second Logic call loads; Open is expected after that.
 */
#include "storymenu/shop_screen.h"

#include <algorithm>
#include <cstdio>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/random.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "sound/sound_layer.h"
#include "storymenu/menu_input.h"
#include "ui/common_ui.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr int kShopTitle = 7;
constexpr std::uint32_t kRightCentred = 9;
constexpr const char* kGreetings[3] = {"n98sys098010", "n98sys098020", "n98sys098030"};
constexpr const char* kFarewells[3] = {"n98sys098040", "n98sys098050", "n98sys098060"};

}  // namespace

void ShopScreen::Init() {
  menu_.Init();
  buy_.Init();
  sell_.Init();
  credit_.Init();
  arrows_.Init();
  keeper_.Init();
  talk_.Init();
  fusion_.Init();
  for (CShopUI_Item& r : rows_) r.Init();
  rowCursor_.Init();
  question_.Init();
  question_.SetMemRegion(3);
  notice_.Init();
  innerStep_ = -1;
  innerResult_ = 0;
  moduleState_ = kReset;
  drawnStep_ = -1;
  lists_.Clear();
}

void ShopScreen::Release() {
  menu_.Release();
  buy_.Release();
  sell_.Release();
  credit_.Release();
  arrows_.Release();
  keeper_.Release();
  talk_.Release();
  fusion_.Release();
  for (CShopUI_Item& r : rows_) r.Release();
  rowCursor_.Release();
  question_.Release();
  notice_.Release();
  moduleState_ = kClosed;
}

// Fills the widgets from the archive, then the price lists, then connects the windows. On a
// missing archive the state is left alone, so from kLoadRequested the next Logic tries again.
void ShopScreen::LoadAssets() {
  const CatSlot* cat = GetShopUiAsset();
  if (!CatIsLoaded(cat)) {
    LOG_ERROR("storymenu", "the shop's UI archive is not loaded; the shop stays empty");
    return;
  }
  menu_.Load(cat, "SHP_MENU_WIN");
  buy_.Load(cat, "SHP_MAIN_WIN");
  sell_.Load(cat, "SHP_MAIN_WIN");
  credit_.Load(cat, "SHP_CREDIT");
  arrows_.Load(cat, "SHP_LR");
  keeper_.Load(cat, "SHP_CHARACTER");
  talk_.Load(cat, "SHP_TALK");
  fusion_.Load(cat, "SHP_GOSEI_WIN");
  question_.Load(GetCommonUiAsset());
  notice_.LoadAssets();
  for (int i = 0; i < kRows; ++i) {
    rows_[i].Load(cat, "SHP_ITEM");
    rows_[i].SetTexture(0, GetShopItemSet(i));
  }
  rowCursor_.Load(cat, "SHP_ITEM_CUR");
  ReadShopPriceLists(&lists_, cat);
  ApplyShopItemPrices(lists_);
  ShopParts parts;
  parts.arrows = &arrows_;
  parts.credit = &credit_;
  parts.rows = rows_;
  parts.cursor = &rowCursor_;
  parts.talk = &talk_;
  parts.question = &question_;
  parts.notice = &notice_;
  parts.lists = &lists_;
  // Wire has to follow Load, which clears a window's pointers, and the list reading above, since
  // Wire resets the cart from those lists.
  buy_.Wire(parts, false);
  sell_.Wire(parts, true);
  fusion_.Wire(parts);
  UiColorScale style;
  style.alignFlags = kRightCentred;
  const int part = credit_.FindPartByName(0, "credit_00");
  if (part >= 0) credit_.SetText(part, "", &style);
  moduleState_ = kLoaded;
}

void ShopScreen::Open() {
  innerStep_ = kOpening;
  innerResult_ = 0;
  menu_.In();
  keeper_.In();
  GetMenuTitleUi()->Open(kShopTitle);
  GetSlideBUi()->Out();
  moduleState_ = kOpen;
  // One pick selects both voice and balloon text. The balloon appears only once the menu step
  // runs, because kOpening does not call talk_.Tick.
  const int pick = RandInclusive(2);
  StopVoiceLines();
  ShopPlayVoice(kGreetings[pick]);
  talk_.Say(pick);
  CHelpWinUi* help = GetHelpWinUi();
  help->SetUpperText(SystemHelpText("SHOP_HELP_U", 0), kUpperHelpWidth);
  help->SetLowerText(SystemHelpText("SHOP_HELP_D", 0), kLowerHelpWidth);
  help->ShowUpperLine();
  help->ShowLowerLine();
}

void ShopScreen::CloseShop() {
  innerStep_ = kClosing;
  menu_.Out();
  keeper_.Out();
  GetMenuTitleUi()->Out();
  GetHelpWinUi()->Out();
  // The list windows lower this value on the shared bar when they leave phase 1; it is put back to
  // 1 for later users of the bar.
  if (ModelObject* bar = GetSlideBUi()->GetLayoutModel(0)) bar->SetMaterialValue(1.0f);
  question_.Close();
  notice_.Close();
}

int ShopScreen::InnerStepLogic() {
  const std::uint32_t trigger = GetPadTrigger();
  const std::uint32_t repeat = GetPadRepeat();
  switch (innerStep_) {
    case kOpening:
      if (menu_.GetPhase() == 1) innerStep_ = kMenu;
      break;
    case kMenu: {
      // Returns 0 while choosing, 1 for back, else row + 2: row 1 gives 3 and opens the sell
      // window.
      const int r = menu_.Logic(trigger, repeat);
      talk_.Tick(1.0f);
      if (r == 1) {
        CloseShop();
      } else if (r == 2) {
        buy_.In();
        innerStep_ = kBuy;
      } else if (r == 3) {
        sell_.In();
        innerStep_ = kSell;
      } else if (r == 4) {
        fusion_.In();
        innerStep_ = kFusion;
      }
      break;
    }
    case kBuy:
    case kSell:
    case kFusion: {
      const int r = innerStep_ == kBuy    ? buy_.Logic(trigger, repeat)
                    : innerStep_ == kSell ? sell_.Logic(trigger, repeat)
                                          : fusion_.Logic(trigger, repeat);
      talk_.Tick(1.0f);
      // The windows also return 2 on a change of category or recipe; only 1 ends them. Loop
      // re-arms the menu on its old row; without it the menu would keep reporting the old choice
      // and reopen the window.
      if (r == 1) {
        menu_.Loop();
        innerStep_ = kMenu;
      }
      break;
    }
    case kClosing:
      // The close is reported by the next call, in kDone, so the shop stays open for one more
      // Logic.
      if (menu_.GetPhase() == -1 || menu_.IsLayoutMotionEnd()) {
        innerResult_ = 1;
        innerStep_ = kDone;
      }
      break;
    case kDone: return innerResult_;
    default: break;
  }
  return 0;
}

int ShopScreen::Logic() {
  switch (moduleState_) {
    case kReset: moduleState_ = kLoadRequested; break;
    case kLoadRequested: LoadAssets(); break;
    case kOpen:
      if (InnerStepLogic() == 1) {
        moduleState_ = kClosed;
        StopVoiceLines();
        ShopPlayVoice(kFarewells[RandInclusive(2)]);
      }
      break;
    case kClosed: return 1;
    default: break;
  }
  return 0;
}

void ShopScreen::Update(float dt) {
  menu_.Update(dt);
  buy_.Update(dt);
  sell_.Update(dt);
  credit_.Update(dt);
  arrows_.Update(dt);
  keeper_.Update(dt);
  talk_.Update(dt);
  fusion_.Update(dt);
  rowCursor_.Update(dt);
  for (CShopUI_Item& r : rows_) r.Update(dt);
  // Taken over last, together with the row texts copied above, so Draw's row count and arrows
  // belong to the same step as the texts.
  drawnStep_ = innerStep_;
}

void ShopScreen::PlaceRows() {
  const bool fusion = innerStep_ == kFusion;
  const CMenuBaseUi& window = fusion                ? static_cast<const CMenuBaseUi&>(fusion_)
                              : innerStep_ == kSell ? static_cast<const CMenuBaseUi&>(sell_)
                                                    : static_cast<const CMenuBaseUi&>(buy_);
  // Row 3 goes to part j_item_03, or j_fitem_03 in the fusion window. Where the window has no such
  // part, the row keeps its last place.
  for (int i = 0; i < kRows; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, fusion ? "j_fitem_%02d" : "j_item_%02d", i);
    Vec4 at;
    if (PartPoint(window, part, &at)) rows_[i].SetPosition(at);
  }
}

void ShopScreen::Animate() {
  // Rows must have their place before their own Animate below, which reads text positions from the
  // part matrices.
  PlaceRows();
  menu_.Animate();
  buy_.Animate();
  sell_.Animate();
  credit_.Animate();
  arrows_.Animate();
  keeper_.Animate();
  talk_.Animate();
  fusion_.Animate();
  rowCursor_.Animate();
  for (CShopUI_Item& r : rows_) r.Animate();
  question_.Update(1.0f);
  notice_.Animate();
  char money[24];
  std::snprintf(money, sizeof money, "%d", GetMoney());
  credit_.SetPendingText(money);
}

int ShopScreen::DrawnRowCount() const {
  switch (drawnStep_) {
    case kSell: return std::min(kRows, sell_.DrawnRows());
    case kFusion: return std::min(FusionCart::kRows, fusion_.DrawnRows());
    case kBuy: return std::min(kRows, buy_.DrawnRows());
    default: return 0;
  }
}

void ShopScreen::Draw(const Mat44& view, const Mat44& proj) {
  if (moduleState_ != kOpen) return;
  keeper_.Draw(view, proj);
  talk_.Draw(view, proj);
  menu_.Draw(view, proj);
  buy_.Draw(view, proj);
  sell_.Draw(view, proj);
  fusion_.Draw(view, proj);
  credit_.Draw(view, proj);
  if (drawnStep_ == kBuy || drawnStep_ == kSell) arrows_.Draw(view, proj);
  const int n = DrawnRowCount();
  for (int i = 0; i < n; ++i) {
    rows_[i].Draw(view, proj);
    rows_[i].DrawTexts();
  }
  if (n > 0) rowCursor_.Draw(view, proj);
  CSlideBUi* bar = GetSlideBUi();
  if (bar->IsInOrLoop()) bar->Draw(view, proj);
  if (question_.IsShown()) question_.Draw(view, proj);
  if (!notice_.IsClosed()) notice_.Draw(view, proj);
}
