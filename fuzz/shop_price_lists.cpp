// The shop's price-list files from arbitrary bytes: the first byte picks the
// list (0-5), the rest is the file. Whatever is kept fits its category, every
// recipe kept names a program and needs 0..99 of each code, and the carts
// built on the lists stay inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "storymenu/shop_cart.h"
#include "storymenu/shop_price_lists.h"

namespace {

std::vector<std::uint8_t> g_names;
std::vector<std::uint8_t> g_texts;
std::vector<std::uint8_t> g_programs;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  InitTextTables();
  g_names = BuildTextTable({{"n00Wep00_00", "blade"}, {"faceAcc00_00", "mask"}});
  InstallTextTable(kTextBuki, g_names.data(), static_cast<int>(g_names.size()));
  g_texts = BuildTextTable(
      {{"ITEM", "none"}, {"ITEM", "potion"}, {"UPD_PRG_00", "power"}, {"UPD_CODE_00", "red"}, {"UPD_CODE_01", "blue"}});
  InstallTextTable(kTextItemName, g_texts.data(), static_cast<int>(g_texts.size()));
  g_programs.assign(kProgramRecordSize, 0);
  const std::int32_t id = 1;
  const NameKey key = NameHash("UPD_PRG_00");
  std::memcpy(g_programs.data(), &id, 4);
  std::memcpy(g_programs.data() + 4, &key, 4);
  BindEquipTable(kEquipPrograms, g_programs.data(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int list = data[0] % kShopListCount;
  std::vector<std::uint8_t> file(data + 1, data + size);
  static ShopPriceLists lists;
  lists.Clear();
  const int kept = ReadShopPriceList(&lists, list, file.empty() ? nullptr : file.data(),
                                     static_cast<std::int32_t>(file.size()), "fuzz");
  if (kept != lists.count[list] || kept < 0 || kept > ShopListCapacity(list)) std::abort();
  if (kShopListHeaderSize + static_cast<std::size_t>(kept) * ShopListRecordSize(list) > file.size() && kept > 0)
    std::abort();
  for (int n = 0; n < lists.count[kShopFusionList]; ++n) {
    if (lists.recipeProgram[n] < 0) std::abort();
    for (int c : lists.recipes[n].materialCounts)
      if (c < 0 || c > kFusionMaterialMax) std::abort();
  }
  InitGameRecord(false);
  ApplyShopItemPrices(lists);
  static ShopCart cart;
  static FusionCart fusion;
  for (bool sell : {false, true}) {
    cart.Reset(&lists, sell);
    for (int c = 0; c < kShopCategoryCount; ++c) {
      if (cart.Count(c) > kShopCategoryCapacity[c]) std::abort();
      for (int i = 0; i < cart.Count(c); ++i) {
        cart.IncreaseQuantity(c, i);
        cart.DecreaseQuantity(c, i);
        cart.DecreaseQuantity(c, i);
        if (cart.Entry(c, i)->quantity < 0 || cart.Entry(c, i)->quantity > kStockMax) std::abort();
      }
    }
    if (cart.TotalPrice() != 0 && !cart.AnyChosen()) std::abort();
    (void)cart.Confirm();
  }
  fusion.Reset(&lists);
  for (int n = 0; n < fusion.Count(); ++n) {
    fusion.IncreaseQuantity(n);
    if (!fusion.IsQuantityAllowed(n, fusion.Entry(n)->quantity)) std::abort();
    fusion.DecreaseQuantity(n);
    if (!fusion.IsQuantityAllowed(n, fusion.Entry(n)->quantity)) std::abort();
  }
  (void)fusion.Confirm();
  return 0;
}
