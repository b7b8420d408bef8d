#pragma once
// Writer of the shop's six price-list files (layout in storymenu/shop_price_lists.h):
// a count byte, three zero bytes, then the packed offers (lists 0-4) or fusion
// recipes (list 5).
#include <string>
#include <utility>
#include <vector>

#include "lib/byte_writer.h"
#include "storymenu/shop_price_lists.h"

// One offer of list `list` (0 weapons, 1 items, 2 accessories, 3 programs,
// 4 codes); its place in the list is its order among the rows of that list.
struct ShopPriceRow {
  int list = 0;
  int buy = 0;
  int sell = 0;
  std::string key;
};

struct FusionRecipeRow {
  std::string product;
  int fee = 0;
  std::vector<std::pair<std::string, int>> materials;  // at most five
};

// One file from its records as they stand (no checks, for malformed cases too).
Bytes BuildShopPriceFile(int countByte, const std::vector<ShopPriceEntry>& entries);
Bytes BuildFusionRecipeFile(int countByte, const std::vector<FusionRecipe>& recipes);

// The six files; false, with `error`, when a list passes its capacity, a
// recipe has more than five materials or a count outside 0..99.
bool BuildShopPriceFiles(const std::vector<ShopPriceRow>& rows, const std::vector<FusionRecipeRow>& recipes,
                         std::vector<Bytes>* files, std::string* error);

// Source lines: "<weapon|item|accessory|program|code> <buy> <sell> <key>" and
// "recipe <product key> <fee> <code key> <count> ..."; '#' starts a comment.
bool ParseShopPriceSource(const std::string& text, std::vector<ShopPriceRow>* rows,
                          std::vector<FusionRecipeRow>* recipes, std::string* error);
