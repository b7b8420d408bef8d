#pragma once
// The rules of the shop's list windows, apart from their widgets: which
// entries each category offers (or takes back), the quantity cycles, the cart
// total across categories, the confirmation outcome and the purchases, sales
// and fusions themselves. The windows draw and animate what these hold.
#include <cstdint>

#include "storymenu/shop_price_lists.h"

// One line of a list window.
struct ShopListEntry {
  const char* text = nullptr;
  std::int32_t price = 0;   // unit price: buy price, sell price or fusion fee
  std::int16_t number = 0;  // position in its price list (recipe: its program)
  std::int16_t quantity = 0;
  // Buy: 1 when no more can be bought (the row is dimmed). Sell: the most
  // that can be sold of items and programs.
  std::int16_t limit = 0;
  NameKey key = 0;  // weapons: the weapon's key
};

// What confirming the cart leads to.
enum class ShopConfirm : int {
  kNothingChosen,   // "SHOP_NON"
  kMoneyShort,      // "SHOP_BUY_NG"
  kMaterialsShort,  // "SHOP_FUSION_NG"
  kAsk,             // the yes/no question
};

// What Execute did: purchases (sales, fusions) that went through and those
// the game data refused.
struct ShopExecuteResult {
  int done = 0;
  int refused = 0;
};

// The buy or sell cart with its view of one category: cursor row, top entry,
// visible rows.
class ShopCart {
 public:
  static constexpr int kRows = 8;

  void Reset(const ShopPriceLists* lists, bool sell);
  bool IsSell() const { return sell_; }

  // Rebuilds every category from the price lists and the inventory; all
  // quantities become 0.
  void BuildList();
  int Count(int category) const;
  // Entry i of category c; null outside the built entries.
  ShopListEntry* Entry(int category, int i);
  const ShopListEntry* Entry(int category, int i) const;

  void IncreaseQuantity(int category, int i);
  void DecreaseQuantity(int category, int i);
  std::int64_t TotalPrice() const;
  bool AnyChosen() const;
  ShopConfirm Confirm() const;
  // Buys (sells) every chosen quantity in entry order, then rebuilds the
  // list. A purchase the game data refuses is skipped.
  ShopExecuteResult Execute();

  // The view. Selected row: the row drawn selected, -1 for none.
  int Category() const { return category_; }
  int Cursor() const { return cursor_; }
  int Top() const { return top_; }
  int Total() const { return Count(category_); }
  int Visible() const;
  int SelectedRow() const { return selectedRow_; }
  ShopListEntry* CursorEntry() { return Entry(category_, top_ + cursor_); }
  // Category changes reset cursor and top; false when nothing changed.
  bool SetCategory(int category);
  bool NextCategory();
  bool PreviousCategory();
  bool MoveDown();
  bool MoveUp();
  bool PointAtRow(int row);
  // The scroll bar held at `position` (0 top edge, 1 bottom edge).
  bool DragBar(float position);
  // After Execute: buy keeps the cursor inside the shrunken list, sell goes
  // back to the first row.
  void PlaceCursorAfterExecute();

 private:
  ShopListEntry entries_[kShopEntryCount];
  int counts_[kShopCategoryCount] = {};
  const ShopPriceLists* lists_ = nullptr;
  bool sell_ = false;
  int category_ = 0;
  int cursor_ = 0;
  int top_ = 0;
  int selectedRow_ = 0;
};

// The fusion cart: recipe n at entry 200 + n, five visible rows.
class FusionCart {
 public:
  static constexpr int kRows = 5;

  void Reset(const ShopPriceLists* lists);
  void BuildList();
  int Count() const { return count_; }
  ShopListEntry* Entry(int n);
  const ShopListEntry* Entry(int n) const;
  const FusionRecipe* Recipe(int n) const;
  int MaterialCount(int n) const;

  // A quantity whose need of any material would pass 99 is not allowed.
  bool IsQuantityAllowed(int n, int q) const;
  // How many more of recipe n's program fit under the stock cap, the
  // quantities of the other recipes that make it counted.
  int QuantityRoom(int n) const;
  void IncreaseQuantity(int n);
  void DecreaseQuantity(int n);
  std::int64_t TotalFee() const;
  // Materials are checked first, over the whole cart (recipes may share a
  // code): a short cart answers kMaterialsShort even when the money is short
  // too.
  ShopConfirm Confirm() const;
  // Fuses every chosen quantity; a fusion that went through unlocks the
  // fusion achievement. Quantities, cursor and top return to 0.
  ShopExecuteResult Execute();

  int Cursor() const { return cursor_; }
  int Top() const { return top_; }
  int Visible() const { return count_ < kRows ? count_ : kRows; }
  bool MoveDown();
  bool MoveUp();
  bool PointAtRow(int row);
  bool DragBar(float position);
  void ResetCursor() { cursor_ = top_ = 0; }

 private:
  ShopListEntry entries_[kShopEntryCount];
  int count_ = 0;
  const ShopPriceLists* lists_ = nullptr;
  int cursor_ = 0;
  int top_ = 0;
};
