// The shop's price-list files from arbitrary bytes: the first byte picks the
// list (0-5), the rest is the file. Whatever is kept fits its category, every
// recipe kept names a program, charges no negative fee and needs 0..99 of each
// code, the carts built on the lists stay inside them, and a fusion cart
// (recipes of one program included) pays for exactly what it makes.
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
    if (lists.recipeProgram[n] < 0 || lists.recipes[n].fee < 0) std::abort();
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

  // A cart of every recipe (several may make the one program) with money and
  // codes to spare: whatever the window lets the player choose is fused
  // whole, and the money and codes paid are exactly what the programs cost.
  InitGameRecord(false);
  const int stock = static_cast<int>(size % 100);
  GetProgramStockCell(0)->count = static_cast<std::uint8_t>(stock);
  for (int c = 0; c < 2; ++c) *GetMaterialCountCell(c) = kStockMax;
  AddMoney(kMoneyMax);
  fusion.Reset(&lists);
  for (int n = 0; n < fusion.Count(); ++n)
    for (int k = 0; k <= (n + static_cast<int>(size)) % 4; ++k) fusion.IncreaseQuantity(n);
  std::int64_t fee = 0;
  int made = 0, codes[2] = {};
  bool unknownCode = false;
  for (int n = 0; n < fusion.Count(); ++n) {
    const int q = fusion.Entry(n)->quantity;
    fee += static_cast<std::int64_t>(q) * fusion.Entry(n)->price;
    made += q;
    const FusionRecipe* r = fusion.Recipe(n);
    for (int k = 0; k < kFusionMaterialCount && r->materialKeys[k] != 0; ++k) {
      const int c = FindCodeIndex(r->materialKeys[k]);
      if (c < 0 || c > 1) {
        unknownCode = unknownCode || q > 0;
        continue;
      }
      codes[c] += q * r->materialCounts[k];
    }
  }
  if (stock + made > kStockMax || fee != fusion.TotalFee()) std::abort();
  const ShopConfirm answer = fusion.Confirm();
  if (unknownCode && answer == ShopConfirm::kAsk) std::abort();
  if (answer == ShopConfirm::kAsk) {
    const ShopExecuteResult r = fusion.Execute();
    if (r.refused != 0 || GetProgramStock(0) != stock + made || kMoneyMax - GetMoney() != fee) std::abort();
    for (int c = 0; c < 2; ++c)
      if (kStockMax - GetCodeStock(c) != codes[c]) std::abort();
  } else {
    const int money = GetMoney();
    (void)fusion.Execute();
    if (GetMoney() > money || GetProgramStock(0) > kStockMax) std::abort();
  }
  return 0;
}
