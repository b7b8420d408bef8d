/*
 * Reads the shop's price lists from their archive files into fixed arrays and rejects data the
 * shop could not handle. ReadShopPriceLists clears everything and passes each file to
 * ReadShopPriceList, which bounds the entry count, copies the records and checks recipes and item
 * prices. Bad data is logged and dropped or switched off, so the carts can use what remains
 * without repeating these checks. ApplyShopItemPrices then copies the item prices into the item
 * table and has to run after the reading.
 */
#include "storymenu/shop_price_lists.h"

#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "asset/cat_format.h"
#include "base/log.h"
#include "gamedata/equip_tables.h"
#include "gamedata/inventory.h"

namespace {

// The fusion list has no array of this type and gives null; its recipes are read separately.
ShopPriceEntry* ListEntries(ShopPriceLists* lists, int category) {
  switch (category) {
    case kShopWeapons: return lists->weapons;
    case kShopItems: return lists->items;
    case kShopAccessories: return lists->accessories;
    case kShopPrograms: return lists->programs;
    case kShopCodes: return lists->codes;
    default: return nullptr;
  }
}

// The item table holds 16-bit prices.
constexpr int kItemPriceMax = 32767;
// Entry i prices item kind i + 1, so the entries number one fewer than the kinds.
static_assert(kItemEntryLimit == kItemKindCount - 1);

// Negative prices pass because they mean "not offered" and are no real amount.
bool FitsItemTable(int price) { return price < 0 || price <= kItemPriceMax; }

// Writes the program's index to program as its first step, even for a recipe rejected later, so it
// counts only when the result is true.
bool RecipeUsable(const FusionRecipe& r, int* program, const char* source, int n) {
  *program = FindUpgradeProgramIndex(r.productKey);
  if (*program < 0) {
    LOG_ERROR("storymenu", "%s: recipe %d makes %08x, which is no upgrade program; skipped", source, n, r.productKey);
    return false;
  }
  // A negative fee would pay the player for fusing.
  if (r.fee < 0) {
    LOG_ERROR("storymenu", "%s: recipe %d charges %d; skipped", source, n, r.fee);
    return false;
  }
  // The window shows the materials up to the first empty slot, so a material
  // after one would be taken without being shown.
  bool empty = false;
  for (int k = 0; k < kFusionMaterialCount; ++k) {
    if (r.materialKeys[k] == 0) {
      empty = true;
    } else if (empty) {
      LOG_ERROR("storymenu", "%s: recipe %d names material %d after an empty slot; skipped", source, n, k);
      return false;
    }
  }
  // A negative count would lower the need that FusionCart::Confirm adds up, and one above the
  // maximum could not be allowed even at quantity 1.
  for (int k = 0; k < kFusionMaterialCount; ++k) {
    if (r.materialCounts[k] < 0 || r.materialCounts[k] > kFusionMaterialMax) {
      LOG_ERROR("storymenu", "%s: recipe %d needs %d of material %d (0..%d); skipped", source, n, r.materialCounts[k],
                k, kFusionMaterialMax);
      return false;
    }
  }
  return true;
}

}  // namespace

void ShopPriceLists::Clear() { *this = ShopPriceLists{}; }

const ShopPriceEntry* ShopPriceLists::Entry(int category, int i) const {
  if (category < 0 || category >= kShopCategoryCount || i < 0 || i >= count[category]) return nullptr;
  // The cast only lets this share ListEntries; nothing is written through it.
  return ListEntries(const_cast<ShopPriceLists*>(this), category) + i;
}

int ReadShopPriceList(ShopPriceLists* lists, int list, const void* data, std::int32_t size, const char* source) {
  if (!lists || list < 0 || list >= kShopListCount) return 0;
  // Zeroed first, so each early return below leaves an empty list and not the previous count.
  lists->count[list] = 0;
  if (!source) source = "shop price list";
  if (!data || size < kShopListHeaderSize) {
    LOG_ERROR("storymenu", "%s: list %d has no header (%d bytes); the list is empty", source, list, data ? size : 0);
    return 0;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The count is a signed byte: 127 is the most a file can state, and a byte of 128 or more reads
  // as negative and is refused.
  const int stated = static_cast<std::int8_t>(bytes[0]);
  if (stated < 0) {
    LOG_ERROR("storymenu", "%s: list %d counts %d entries; the list is empty", source, list, stated);
    return 0;
  }
  const int recordSize = ShopListRecordSize(list);
  // Whole records only; a partial one at the end is not counted. A file stating 12 entries with
  // data for 10 gives 10.
  const int fit = (size - kShopListHeaderSize) / recordSize;
  int count = stated;
  if (count > fit) {
    LOG_ERROR("storymenu", "%s: list %d counts %d entries, the file holds %d; the rest are dropped", source, list,
              stated, fit);
    count = fit;
  }
  int capacity = ShopListCapacity(list);
  // Items are also held to the number of item kinds, since each position becomes a kind number.
  if (list == kShopItems && capacity > kItemEntryLimit) capacity = kItemEntryLimit;
  if (count > capacity) {
    LOG_ERROR("storymenu", "%s: list %d counts %d entries, the shop keeps %d; the rest are dropped", source, list,
              count, capacity);
    count = capacity;
  }
  const std::uint8_t* records = bytes + kShopListHeaderSize;
  if (list == kShopFusionList) {
    int kept = 0;
    for (int n = 0; n < count; ++n) {
      FusionRecipe r;
      // Copied out because the records may not be aligned for direct access.
      std::memcpy(&r, records + static_cast<std::size_t>(n) * sizeof r, sizeof r);
      int program = -1;
      if (!RecipeUsable(r, &program, source, n)) continue;
      // Usable recipes are packed together with their program index, so both arrays share one
      // numbering after a skip.
      lists->recipes[kept] = r;
      lists->recipeProgram[kept] = program;
      ++kept;
    }
    lists->count[list] = kept;
    return kept;
  }
  ShopPriceEntry* out = ListEntries(lists, list);
  std::memcpy(out, records, static_cast<std::size_t>(count) * sizeof(ShopPriceEntry));
  if (list == kShopItems) {
    for (int i = 0; i < count; ++i) {
      // An item the table cannot price as shown is not offered that way.
      if (!FitsItemTable(out[i].buyPrice) || !FitsItemTable(out[i].sellPrice)) {
        LOG_ERROR("storymenu", "%s: item %d costs %d / %d, past the item table's %d; not offered", source, i + 1,
                  out[i].buyPrice, out[i].sellPrice, kItemPriceMax);
        // Only the price that does not fit is switched off: 40000 to buy and 20000 to sell becomes
        // -1 and 20000. The entry itself stays, because removing it would shift the later items to
        // the wrong kind.
        if (!FitsItemTable(out[i].buyPrice)) out[i].buyPrice = -1;
        if (!FitsItemTable(out[i].sellPrice)) out[i].sellPrice = -1;
      }
    }
  }
  lists->count[list] = count;
  return count;
}

void ReadShopPriceLists(ShopPriceLists* lists, const CatSlot* cat) {
  if (!lists) return;
  lists->Clear();
  for (int list = 0; list < kShopListCount; ++list) {
    std::int32_t size = 0;
    const char* name = nullptr;
    // The list number is also the file's index in the archive. A file that gives no data leaves
    // just its own list empty, and the loop goes on.
    const void* data = CatGetFile(cat, list, kCatParamTables, &size, &name);
    char source[64];
    std::snprintf(source, sizeof source, "shop price list %d", list);
    ReadShopPriceList(lists, list, data, size, source);
  }
}

void ApplyShopItemPrices(const ShopPriceLists& lists) {
  // Kinds beyond the list keep the prices they had. A price of -1 is passed on as it is.
  for (int i = 0; i < lists.count[kShopItems]; ++i) {
    SetItemBuyPrice(i + 1, lists.items[i].buyPrice);
    SetItemSellPrice(i + 1, lists.items[i].sellPrice);
  }
}
