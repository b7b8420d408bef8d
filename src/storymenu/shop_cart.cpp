/*
 * Turns the price lists and the player's inventory into rows with quantities, then carries out
 * what was chosen. Both carts rebuild their rows from the lists, let the quantity steps change
 * them, judge the result in Confirm and hand it to the game data in Execute, which rebuilds the
 * rows so that they match the new stock. ShopCart keeps its cursor as a row inside the window, so
 * the entry under it is top plus cursor; FusionCart keeps it as an entry number. A Reset with the
 * loaded lists has to come first, because without lists the carts stay empty.
 */
#include "storymenu/shop_cart.h"

#include <algorithm>

#include "gamedata/achievements.h"
#include "gamedata/inventory.h"
#include "gamedata/program_slots.h"
#include "gamedata/text_tables.h"

namespace {

// Weapons and accessories are named in the equipment-name table; programs
// and codes in the item-name table, where an item kind's name is occurrence
// kind of the items' shared key.
const char* EntryText(int category, const ShopPriceEntry& e, int i) {
  if (category == kShopWeapons || category == kShopAccessories) return FindTableText(kTextBuki, e.key, 0);
  // An item's list position starts at 0 but its kind at 1, so position 0 asks for occurrence 1 of
  // the shared key.
  return FindTableText(kTextItemName, e.key, category == kShopItems ? i + 1 : 0);
}

bool Owned(int category, int i) {
  if (category == kShopWeapons) return IsWeaponOwned(i);
  if (category == kShopAccessories) return IsAccessoryOwned(i);
  return false;
}

// The most that can be sold of entry i, for the categories that count.
int SellableCount(int category, int i) {
  // Items sitting in slots and installed programs are held back from sale: with 5 of an item and 2
  // in slots, 3 can be sold.
  switch (category) {
    case kShopItems: return GetItemCount(i + 1) - GetSlotCountOfKind(i + 1);
    case kShopPrograms: return GetProgramStock(i) - CountInstalledProgram(i + 1);
    case kShopCodes: return GetCodeStock(i);
    default: return Owned(category, i) ? 1 : 0;
  }
}

int BuyLimitFlag(int category, int i) {
  switch (category) {
    case kShopItems: return IsItemFull(i + 1);
    case kShopPrograms: return IsProgramFull(i);
    case kShopCodes: return IsCodeFull(i);
    default: return 0;
  }
}

constexpr int kFusionAchievement = 34;

// The second modulo brings a negative remainder back into range: with n = 5, -1 gives 4 and 5
// gives 0.
int Wrap(int v, int n) { return n <= 0 ? 0 : (v % n + n) % n; }

// Turns a bar position into a top entry. The small offset lets the last top be reached just before
// the bar's end: 20 entries with 8 visible have a span of 12, and position 0.5 gives 6.108, cut to
// 6. The clamp holds the result at the span, or at 0 when everything fits.
int BarTop(int total, int visible, float position) {
  const int span = total - visible;
  const int top = static_cast<int>(static_cast<float>(span) * (position + 0.009f));
  return std::clamp(top, 0, std::max(0, span));
}

}  // namespace

// ---- buy and sell

void ShopCart::Reset(const ShopPriceLists* lists, bool sell) {
  lists_ = lists;
  sell_ = sell;
  category_ = cursor_ = top_ = 0;
  selectedRow_ = 0;
  BuildList();
}

void ShopCart::BuildList() {
  for (ShopListEntry& e : entries_) e = ShopListEntry{};
  for (int& c : counts_) c = 0;
  if (!lists_) return;
  // Has to run before the loop, since SellableCount subtracts what the slots hold.
  if (sell_) RebuildItemSlots();
  for (int c = 0; c < kShopCategoryCount; ++c) {
    // The capacity test keeps a long list from running into the next category's range of the
    // shared array.
    for (int i = 0; i < lists_->count[c] && counts_[c] < kShopCategoryCapacity[c]; ++i) {
      const ShopPriceEntry& p = *lists_->Entry(c, i);
      const int price = sell_ ? p.sellPrice : p.buyPrice;
      // A negative price means the entry is not offered in this direction; the other direction may
      // still have it.
      if (price < 0) continue;
      const char* text = EntryText(c, p, i);
      if (!text) continue;
      int limit = 0;
      if (sell_) {
        const int sellable = SellableCount(c, i);
        if (sellable <= 0) continue;
        if (c == kShopItems || c == kShopPrograms) limit = sellable;
      } else {
        if (Owned(c, i)) continue;
        limit = BuyLimitFlag(c, i);
      }
      // Rows are packed while number keeps the list position: if positions 0 and 2 survive, they
      // become rows 0 and 1 with numbers 0 and 2. Inventory calls therefore have to use number,
      // not the row.
      ShopListEntry& e = entries_[kShopCategoryBase[c] + counts_[c]++];
      e.text = text;
      e.price = price;
      e.number = static_cast<std::int16_t>(i);
      e.limit = static_cast<std::int16_t>(limit);
      if (c == kShopWeapons) e.key = p.key;
    }
  }
}

int ShopCart::Count(int category) const {
  return category >= 0 && category < kShopCategoryCount ? counts_[category] : 0;
}

ShopListEntry* ShopCart::Entry(int category, int i) {
  // Count answers 0 for an unknown category, so this one test also guards the base lookup below.
  if (i < 0 || i >= Count(category)) return nullptr;
  return &entries_[kShopCategoryBase[category] + i];
}

const ShopListEntry* ShopCart::Entry(int category, int i) const {
  return const_cast<ShopCart*>(this)->Entry(category, i);
}

// Steps the quantity up and back to 0 past the most possible. With 7 of an item held and a carry
// limit of 10 it runs 0, 1, 2, 3, 0. Weapons and accessories only switch between 0 and 1.
void ShopCart::IncreaseQuantity(int category, int i) {
  ShopListEntry* e = Entry(category, i);
  if (!e) return;
  int q = e->quantity + 1;
  const int n = e->number;
  if (!sell_) {
    switch (category) {
      case kShopItems: q = GetItemCount(n + 1) + q > GetItemCarryLimit(n + 1) ? 0 : q; break;
      case kShopPrograms: q = GetProgramStock(n) + q > kStockMax ? 0 : q; break;
      case kShopCodes: q = GetCodeStock(n) + q > kStockMax ? 0 : q; break;
      default: q = q > 1 ? 0 : q; break;
    }
  } else {
    switch (category) {
      case kShopItems:
      case kShopPrograms: q = q > e->limit ? 0 : q; break;
      // BuildList leaves limit at 0 for codes being sold, so the bound is read from the stock.
      case kShopCodes: q = q > GetCodeStock(n) ? 0 : q; break;
      default: q = q >= 2 ? 0 : q; break;
    }
  }
  e->quantity = static_cast<std::int16_t>(q);
}

// The reverse of IncreaseQuantity: stepping below 0 jumps to the highest quantity, so 7 held of at
// most 10 goes from 0 to 3.
void ShopCart::DecreaseQuantity(int category, int i) {
  ShopListEntry* e = Entry(category, i);
  if (!e) return;
  int q = e->quantity - 1;
  const int n = e->number;
  if (q < 0) {
    if (!sell_) {
      switch (category) {
        case kShopItems: q = GetItemCarryLimit(n + 1) - GetItemCount(n + 1); break;
        case kShopPrograms: q = kStockMax - GetProgramStock(n); break;
        case kShopCodes: q = kStockMax - GetCodeStock(n); break;
        default: q = 1; break;
      }
    } else {
      switch (category) {
        case kShopItems:
        case kShopPrograms: q = e->limit; break;
        case kShopCodes: q = GetCodeStock(n); break;
        default: q = 1; break;
      }
    }
    // Stock already at or over its cap leaves no room, and the quantity stays 0 instead of going
    // negative.
    q = std::max(q, 0);
  }
  e->quantity = static_cast<std::int16_t>(q);
}

std::int64_t ShopCart::TotalPrice() const {
  std::int64_t total = 0;
  // Widened before the multiplication, so a large quantity times a large price cannot overflow 32
  // bits. Unused entries have quantity 0 and add nothing.
  for (const ShopListEntry& e : entries_) total += static_cast<std::int64_t>(e.quantity) * e.price;
  return total;
}

bool ShopCart::AnyChosen() const {
  for (const ShopListEntry& e : entries_)
    if (e.quantity > 0) return true;
  return false;
}

ShopConfirm ShopCart::Confirm() const {
  if (!AnyChosen()) return ShopConfirm::kNothingChosen;
  // Only buying needs money, and having exactly the total is enough.
  if (!sell_ && GetMoney() < TotalPrice()) return ShopConfirm::kMoneyShort;
  return ShopConfirm::kAsk;
}

ShopExecuteResult ShopCart::Execute() {
  ShopExecuteResult r;
  for (int index = 0; index < kShopEntryCount; ++index) {
    ShopListEntry& e = entries_[index];
    // Each unit is its own transaction, so done and refused count units, and one refusal does not
    // stop the units after it.
    for (int k = 0; k < e.quantity; ++k) {
      bool ok;
      // The category is read from the entry's index, tested from the highest base down; this
      // relies on the bases rising in the order weapons, items, accessories, programs, codes.
      // Items go without a price because ApplyShopItemPrices puts theirs in the item table.
      if (index >= kShopCategoryBase[kShopCodes])
        ok = sell_ ? SellCode(e.number, e.price) : BuyCode(e.number, e.price);
      else if (index >= kShopCategoryBase[kShopPrograms])
        ok = sell_ ? SellProgram(e.number, e.price) : BuyProgram(e.number, e.price);
      else if (index >= kShopCategoryBase[kShopAccessories])
        ok = sell_ ? SellAccessory(e.number, e.price) : BuyAccessory(e.number, e.price);
      else if (index < kShopCategoryBase[kShopItems])
        ok = sell_ ? SellWeapon(e.number, e.price) : BuyWeapon(e.number, e.price);
      else
        ok = sell_ ? SellItem(e.number + 1) : BuyItem(e.number + 1);
      ++(ok ? r.done : r.refused);
    }
    e.quantity = 0;
  }
  // Ownership and stock have changed, so entries may leave the list. The cursor is not touched
  // here; PlaceCursorAfterExecute has to follow.
  BuildList();
  return r;
}

int ShopCart::Visible() const { return std::min(kRows, Total()); }

bool ShopCart::SetCategory(int category) {
  if (category < 0 || category >= kShopCategoryCount || category == category_) return false;
  category_ = category;
  cursor_ = top_ = 0;
  selectedRow_ = 0;
  return true;
}

bool ShopCart::NextCategory() { return SetCategory(Wrap(category_ + 1, kShopCategoryCount)); }
bool ShopCart::PreviousCategory() { return SetCategory(Wrap(category_ - 1, kShopCategoryCount)); }

// The cursor walks down the window first, then the list scrolls under it. With 10 entries and 8
// rows, top goes to 1 and 2 while the cursor stays on row 7, and the next step returns both to 0.
bool ShopCart::MoveDown() {
  const int total = Total(), visible = Visible();
  if (total <= 0) return false;
  if (++cursor_ > visible - 1) {
    cursor_ = visible - 1;
    if (++top_ > total - visible) cursor_ = top_ = 0;
  }
  selectedRow_ = cursor_;
  return true;
}

bool ShopCart::MoveUp() {
  const int total = Total(), visible = Visible();
  if (total <= 0) return false;
  if (--cursor_ < 0) {
    cursor_ = 0;
    if (--top_ < 0) {
      // From the first entry to the last: 10 entries give top 2 and row 7, which is entry 9.
      top_ = total - visible;
      cursor_ = visible - 1;
    }
  }
  selectedRow_ = cursor_;
  return true;
}

bool ShopCart::PointAtRow(int row) {
  if (row < 0 || row >= Visible() || row == cursor_) return false;
  cursor_ = selectedRow_ = row;
  return true;
}

bool ShopCart::DragBar(float position) {
  if (Total() <= Visible()) return false;
  const int top = BarTop(Total(), Visible(), position);
  if (top == top_) return false;
  // The cursor keeps its row, so the entry it stands on changes with the scroll.
  top_ = top;
  return true;
}

void ShopCart::PlaceCursorAfterExecute() {
  const int total = Total();
  if (sell_) {
    cursor_ = top_ = 0;
    selectedRow_ = total > 0 ? 0 : -1;
    return;
  }
  if (total == 0) {
    cursor_ = top_ = 0;
    selectedRow_ = -1;
    return;
  }
  if (total < kRows) {
    if (top_ + cursor_ > total - 1) {
      top_ = 0;
      cursor_ = total - 1;
    } else if (top_ > 0) {
      // A short list shows from its first entry.
      cursor_ += top_;
      top_ = 0;
    }
  } else {
    // Pulls the window up until its last row holds an entry, moving the cursor down to keep its
    // entry. With 9 entries, top 3 and row 2 become top 1 and row 4, still entry 5. The cap at the
    // last row lands a cursor past the end on the last entry.
    for (int n = 0; n < 100 && top_ + kRows - 1 > total - 1; ++n) {
      top_ = std::max(0, top_ - 1);
      cursor_ = std::min(kRows - 1, cursor_ + 1);
    }
  }
  selectedRow_ = cursor_;
}

// ---- fusion

void FusionCart::Reset(const ShopPriceLists* lists) {
  lists_ = lists;
  cursor_ = top_ = 0;
  BuildList();
}

void FusionCart::BuildList() {
  for (ShopListEntry& e : entries_) e = ShopListEntry{};
  count_ = 0;
  if (!lists_) return;
  const int n = std::min(lists_->count[kShopFusionList], kShopEntryCount - kShopFusionBase);
  for (int i = 0; i < n; ++i) {
    const FusionRecipe& r = lists_->recipes[i];
    // No recipe is left out here, so entry n and recipe n stay in step, which Entry and Recipe
    // depend on.
    ShopListEntry& e = entries_[kShopFusionBase + i];
    e.text = FindTableText(kTextItemName, r.productKey, 0);
    e.price = r.fee;
    e.number = static_cast<std::int16_t>(lists_->recipeProgram[i]);
  }
  count_ = n;
}

ShopListEntry* FusionCart::Entry(int n) { return n >= 0 && n < count_ ? &entries_[kShopFusionBase + n] : nullptr; }
const ShopListEntry* FusionCart::Entry(int n) const { return const_cast<FusionCart*>(this)->Entry(n); }
const FusionRecipe* FusionCart::Recipe(int n) const { return n >= 0 && n < count_ ? lists_->Recipe(n) : nullptr; }

int FusionCart::MaterialCount(int n) const {
  const FusionRecipe* r = Recipe(n);
  int k = 0;
  while (r && k < kFusionMaterialCount && r->materialKeys[k] != 0) ++k;
  return k;
}

bool FusionCart::IsQuantityAllowed(int n, int q) const {
  // Quantity 0 is allowed for any recipe, which gives the quantity steps a value to stop at.
  if (q <= 0) return true;
  const FusionRecipe* r = Recipe(n);
  if (!r) return false;
  for (int k = 0; k < kFusionMaterialCount; ++k)
    if (r->materialKeys[k] != 0 && q * r->materialCounts[k] > kFusionMaterialMax) return false;
  return true;
}

// If 10 more of a program fit and another recipe for it already has 4 chosen, 6 remain for this
// one.
int FusionCart::QuantityRoom(int n) const {
  const ShopListEntry* e = Entry(n);
  if (!e) return 0;
  // Recipes that make the same program share its room under the cap.
  int others = 0;
  for (int m = 0; m < count_; ++m)
    if (m != n && Entry(m)->number == e->number) others += Entry(m)->quantity;
  return std::max(0, kStockMax - GetProgramStock(e->number) - others);
}

void FusionCart::IncreaseQuantity(int n) {
  ShopListEntry* e = Entry(n);
  if (!e) return;
  const int room = QuantityRoom(n);
  int q = e->quantity;
  // Skips quantities that need too much material. With 30 of a material per fusion and room 10, 3
  // needs 90 and passes, 4 to 10 do not, so the step after 3 is 0.
  for (int k = 0; k < 100; ++k) {
    if (++q > room) q = 0;
    if (IsQuantityAllowed(n, q)) break;
  }
  e->quantity = static_cast<std::int16_t>(q);
}

void FusionCart::DecreaseQuantity(int n) {
  ShopListEntry* e = Entry(n);
  if (!e) return;
  const int room = QuantityRoom(n);
  int q = e->quantity;
  for (int k = 0; k < 100; ++k) {
    // Wraps to the room and searches down from there: in the same case 0 goes to 10 and on down to
    // 3.
    if (--q < 0) q = room;
    if (IsQuantityAllowed(n, q)) break;
  }
  e->quantity = static_cast<std::int16_t>(q);
}

std::int64_t FusionCart::TotalFee() const {
  std::int64_t total = 0;
  for (int n = 0; n < count_; ++n) total += static_cast<std::int64_t>(Entry(n)->quantity) * Entry(n)->price;
  return total;
}

ShopConfirm FusionCart::Confirm() const {
  // The codes the whole cart takes, per code: two recipes may share one.
  int need[kCodeCount] = {};
  bool any = false;
  for (int n = 0; n < count_; ++n) {
    const int q = Entry(n)->quantity;
    if (q <= 0) continue;
    any = true;
    const FusionRecipe* r = Recipe(n);
    // This looks at one recipe alone; the sums below catch recipes that compete. Two that each
    // take 3 of a code with 5 in stock pass singly but need 6 together.
    if (!HaveCodes(r->materialKeys, r->materialCounts, q)) return ShopConfirm::kMaterialsShort;
    for (int k = 0; k < kFusionMaterialCount && r->materialKeys[k] != 0; ++k) {
      const int code = FindCodeIndex(r->materialKeys[k]);
      // Has to come before need is indexed with the code.
      if (code < 0) return ShopConfirm::kMaterialsShort;
      need[code] += q * r->materialCounts[k];
      if (need[code] > GetCodeStock(code)) return ShopConfirm::kMaterialsShort;
    }
  }
  if (!any) return ShopConfirm::kNothingChosen;
  if (GetMoney() < TotalFee()) return ShopConfirm::kMoneyShort;
  return ShopConfirm::kAsk;
}

ShopExecuteResult FusionCart::Execute() {
  ShopExecuteResult r;
  for (int n = 0; n < count_; ++n) {
    ShopListEntry& e = *Entry(n);
    if (e.quantity <= 0) continue;
    const FusionRecipe* recipe = Recipe(n);
    const std::int64_t fee = static_cast<std::int64_t>(e.quantity) * e.price;
    // The whole quantity goes in one call, so done and refused count recipes here, not units. The
    // fee is compared in 64 bits before it is narrowed to int, and one above the money cap counts
    // as refused without a call.
    const bool ok = fee <= kMoneyMax && FuseProgram(e.number, static_cast<int>(fee), recipe->materialKeys,
                                                    recipe->materialCounts, e.quantity);
    ++(ok ? r.done : r.refused);
  }
  BuildList();
  cursor_ = top_ = 0;
  if (r.done > 0) UnlockAchievement(kFusionAchievement);
  return r;
}

bool FusionCart::MoveDown() {
  if (count_ <= 0) return false;
  if (++cursor_ >= count_) {
    cursor_ = top_ = 0;
  } else if (top_ < cursor_ - (kRows - 1)) {
    // Scrolls just far enough to keep the cursor on the last row: with 5 rows, moving to entry 5
    // sets top to 1.
    top_ = cursor_ - (kRows - 1);
  }
  return true;
}

bool FusionCart::MoveUp() {
  if (count_ <= 0) return false;
  if (--cursor_ < 0) {
    cursor_ = count_ - 1;
    top_ = std::max(0, cursor_ - (kRows - 1));
  } else if (top_ > cursor_) {
    top_ = cursor_;
  }
  return true;
}

bool FusionCart::PointAtRow(int row) {
  if (row < 0 || row >= Visible() || row == cursor_ - top_) return false;
  cursor_ = top_ + row;
  return true;
}

bool FusionCart::DragBar(float position) {
  if (count_ <= kRows) return false;
  const int top = BarTop(count_, kRows, position);
  if (top == top_) return false;
  // The cursor is an entry number, so it moves with top to stay on the same row.
  cursor_ += top - top_;
  top_ = top;
  return true;
}
