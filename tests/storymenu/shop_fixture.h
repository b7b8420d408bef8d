/*
 * Gives each test a game state in which no weapon or accessory is owned and item prices are zero,
 * and a way to load price lists into it. SetUp has to come first, because recipe products are
 * matched by key hash against the program table it binds. LoadLists then takes source rows through
 * the writer to file bytes, reads those bytes into lists_ and hands the item prices to the
 * inventory, so a test exercises writer and reader together. The free functions at the end write
 * stock straight into the inventory's records, with no purchase or money involved.
 */
#pragma once
// A small shop on the real inventory rules: three weapons, three item kinds,
// two accessories, two programs and three codes with texts, game variables
// for ownership, the equipment and program tables, and price lists built by
// the price-list writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/inventory.h"
#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "lib/shop_price_writer.h"
#include "storymenu/shop_price_lists.h"

namespace shop_test {

class ShopTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    MemoryAchievementTable::exists = true;
    std::string vars;
    for (int i = 0; i < kWeaponNameCount; ++i) vars += "bit 1 " + std::string(GetWeaponName(i)) + " 0\n";
    for (int i = 0; i < 4; ++i) vars += "bit 1 GET_ACCE00" + std::to_string(i) + " 0\n";
    InstallVars(vars);
    InitTextTables();
    names_ = BuildTextTable({{"n00Wep00_00", "twin blades"},
                             {"n00Wep01_00", "long blade"},
                             {"n01Wep00_00", "short blade"},
                             {"faceAcc00_00", "mask"},
                             {"faceAcc01_00", "goggles"}});
    ASSERT_TRUE(InstallTextTable(kTextBuki, names_.data(), static_cast<int>(names_.size())));
    // The item texts share one key, so the hash cannot tell the kinds apart and order has to: text
    // 0 stands for no item, and the first item row of a price list is kind 1.
    texts_ = BuildTextTable({{"ITEM", "no item"},
                             {"ITEM", "small potion"},
                             {"ITEM", "large potion"},
                             {"ITEM", "antidote"},
                             {"UPD_PRG_00", "power up"},
                             {"UPD_PRG_01", "guard up"},
                             {"UPD_CODE_00", "red code"},
                             {"UPD_CODE_01", "blue code"},
                             {"UPD_CODE_02", "green code"}});
    ASSERT_TRUE(InstallTextTable(kTextItemName, texts_.data(), static_cast<int>(texts_.size())));
    // Programs 1 and 2, and one weapon of the equipment table to fit them to.
    programs_.assign(2 * kProgramRecordSize, 0);
    // Each record starts with a 4-byte id, counted from 1, followed by the 4-byte hash of its
    // name; the remaining bytes stay zero. memcpy avoids any alignment demand on the byte buffer.
    for (int i = 0; i < 2; ++i) {
      const std::int32_t id = i + 1;
      const NameKey key = NameHash(i == 0 ? "UPD_PRG_00" : "UPD_PRG_01");
      std::memcpy(&programs_[i * kProgramRecordSize], &id, 4);
      std::memcpy(&programs_[i * kProgramRecordSize + 4], &key, 4);
    }
    BindEquipTable(kEquipPrograms, programs_.data(), 2);
    weapons_.assign(kWeaponRecordSize, 0);
    const NameKey weapon = NameHash("n00Wep00_00");
    std::memcpy(weapons_.data(), &weapon, 4);
    BindEquipTable(kEquipWeapons, weapons_.data(), 1);
    // Zeroed so that a price seen after LoadLists comes from the loaded lists and not from an
    // earlier test.
    for (int k = 0; k < kItemKindCount; ++k) {
      SetItemBuyPrice(k, 0);
      SetItemSellPrice(k, 0);
    }
  }
  // The tables are unbound here, while the member buffers behind them still exist; the base class
  // goes last, mirroring SetUp.
  void TearDown() override {
    BindEquipTable(kEquipPrograms, nullptr, 0);
    BindEquipTable(kEquipWeapons, nullptr, 0);
    ClearTextTables();
    GameDataTest::TearDown();
  }

  // Columns are list, buy price, sell price and key. A buy price of -1 means the shop does not
  // sell that item but still takes it for the sell price.
  static std::vector<ShopPriceRow> DefaultRows() {
    return {
        {0, 1000, 500, "n00Wep00_00"}, {0, 2000, 1000, "n00Wep01_00"}, {0, 3000, 1500, "n01Wep00_00"},
        {1, 100, 50, "ITEM"},          {1, 300, 150, "ITEM"},          {1, -1, 20, "ITEM"},
        {2, 400, 200, "faceAcc00_00"}, {2, 800, 400, "faceAcc01_00"},  {3, 250, 120, "UPD_PRG_00"},
        {3, 350, 170, "UPD_PRG_01"},   {4, 30, 10, "UPD_CODE_00"},     {4, 40, 15, "UPD_CODE_01"},
        {4, 50, 20, "UPD_CODE_02"},
    };
  }
  static std::vector<FusionRecipeRow> DefaultRecipes() {
    return {{"UPD_PRG_00", 100, {{"UPD_CODE_00", 40}}},
            {"UPD_PRG_01", 200, {{"UPD_CODE_00", 2}, {"UPD_CODE_01", 3}, {"UPD_CODE_02", 1}}}};
  }

  // Reads the six lists written from `rows` and `recipes`.
  void LoadLists(const std::vector<ShopPriceRow>& rows, const std::vector<FusionRecipeRow>& recipes) {
    // An ASSERT that fails below returns from this helper alone, so clearing first leaves empty
    // lists rather than those of an earlier load.
    lists_.Clear();
    std::string error;
    std::vector<Bytes> files;
    ASSERT_TRUE(BuildShopPriceFiles(rows, recipes, &files, &error)) << error;
    ASSERT_EQ(files.size(), static_cast<size_t>(kShopListCount));
    for (int list = 0; list < kShopListCount; ++list)
      ReadShopPriceList(&lists_, list, files[list].data(), static_cast<std::int32_t>(files[list].size()), "test");
    ApplyShopItemPrices(lists_);
  }
  void LoadDefault() { LoadLists(DefaultRows(), DefaultRecipes()); }

  std::vector<uint8_t> names_, texts_, programs_, weapons_;
  ShopPriceLists lists_;
};

// The record carries its kind only while some are held: kind 2 with n = 5 stores 2 and 5, with n =
// 0 it stores 0 and 0.
inline void SetItemCount(int kind, int n) {
  ItemRecord* r = GetItemRecord(kind);
  r->unknown = static_cast<int16_t>(n > 0 ? kind : 0);
  r->count = static_cast<int16_t>(n);
}
// The cell is one byte, so n must stay within 0 to 255; 256 would be stored as 0.
inline void SetProgramCount(int p, int n) { GetProgramStockCell(p)->count = static_cast<uint8_t>(n); }
inline void SetCodeCount(int c, int n) { *GetMaterialCountCell(c) = static_cast<int16_t>(n); }

}  // namespace shop_test
