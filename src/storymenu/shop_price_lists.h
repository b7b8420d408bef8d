#pragma once
// The shop's six price lists: what the shop offers in each category and at
// what price, and the fusion recipes. Each list is one parameter file of the
// shop's UI archive (file index = list number): a count byte, three bytes not
// read, then the packed records. Entry i of list 0 is weapon i, of list 1 item
// kind i + 1, of list 2 accessory i, of list 3 upgrade program i, of list 4
// upgrade code i; list 5 holds the recipes.
#include <cstdint>

#include "core/name_hash.h"

struct CatSlot;

enum ShopCategory : int {
  kShopWeapons = 0,
  kShopItems = 1,
  kShopAccessories = 2,
  kShopPrograms = 3,
  kShopCodes = 4,
  kShopCategoryCount = 5,
};

constexpr int kShopListCount = 6;
constexpr int kShopFusionList = 5;
constexpr int kShopListHeaderSize = 4;
// The list windows share one table of 360 entries, split by category.
constexpr int kShopEntryCount = 360;
constexpr int kShopCategoryBase[kShopCategoryCount] = {0, 112, 136, 200, 264};
constexpr int kShopCategoryCapacity[kShopCategoryCount] = {112, 24, 64, 64, 96};
// The count byte is signed, and the fusion window keeps recipe n at entry 200 + n.
constexpr int kShopFusionCapacity = 127;
constexpr int kShopFusionBase = 200;
constexpr int kFusionMaterialCount = 5;
constexpr int kFusionMaterialMax = 99;
// Item entry i prices item kind i + 1; the kinds end at 18.
constexpr int kItemEntryLimit = 18;

// One offer (lists 0-4). A negative price keeps the entry out of that list.
struct ShopPriceEntry {
  std::int32_t buyPrice;
  std::int32_t sellPrice;
  std::uint32_t key;
};
static_assert(sizeof(ShopPriceEntry) == 12);

// One fusion (list 5): the product program's key, the fee of one fusion and
// up to five code materials (filled slots first, keys 0 after them).
struct FusionRecipe {
  std::uint32_t productKey;
  std::int32_t fee;
  std::uint32_t materialKeys[kFusionMaterialCount];
  std::int32_t materialCounts[kFusionMaterialCount];
};
static_assert(sizeof(FusionRecipe) == 48);

constexpr int ShopListRecordSize(int list) {
  return list == kShopFusionList ? static_cast<int>(sizeof(FusionRecipe)) : static_cast<int>(sizeof(ShopPriceEntry));
}
constexpr int ShopListCapacity(int list) {
  return list == kShopFusionList ? kShopFusionCapacity : kShopCategoryCapacity[list];
}

// The lists as read. Records are copied out of the archive, so the lists stay
// valid whatever becomes of it and each record is aligned.
struct ShopPriceLists {
  int count[kShopListCount] = {};
  ShopPriceEntry weapons[112] = {};
  ShopPriceEntry items[24] = {};
  ShopPriceEntry accessories[64] = {};
  ShopPriceEntry programs[64] = {};
  ShopPriceEntry codes[96] = {};
  FusionRecipe recipes[kShopFusionCapacity] = {};
  // The program number of each recipe's product.
  int recipeProgram[kShopFusionCapacity] = {};

  void Clear();
  // Entry i of category c; null outside the list.
  const ShopPriceEntry* Entry(int category, int i) const;
  const FusionRecipe* Recipe(int n) const { return n >= 0 && n < count[kShopFusionList] ? &recipes[n] : nullptr; }
};

// Reads list `list` from `size` bytes. Records past the file's end or the
// category's capacity are dropped; item entries past the last item kind and
// item prices that do not fit the item table are dropped; a recipe whose
// product names no upgrade program, whose fee is negative, whose material
// counts lie outside 0..99 or that names a material after an empty slot, is
// skipped. Each is logged with `source`. Returns the records kept
// (0 for a refused file, which leaves the list empty).
int ReadShopPriceList(ShopPriceLists* lists, int list, const void* data, std::int32_t size, const char* source);

// All six lists from the parameter files 0-5 of the shop's archive; a missing
// file leaves its list empty (logged).
void ReadShopPriceLists(ShopPriceLists* lists, const CatSlot* cat);

// The item table's buy and sell prices of kinds 1.. from list 1, so that the
// item purchases charge what the shop shows.
void ApplyShopItemPrices(const ShopPriceLists& lists);
