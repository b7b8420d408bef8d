// The demo data names and describes, in words, everything its shop offers and
// its characters wear or may choose: every price-list entry, recipe and
// material, every equipment record the demo gives its own words, every head
// of the open characters, and the items, programs and codes. A text that
// spells a key ("n00Wep01_00", "n00head00_00") counts as missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "lib/shop_price_writer.h"
#include "storymenu/equip_text_lookups.h"
#include "storymenu/shop_price_lists.h"

namespace {

std::string SourceDir() {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  return root ? root : ".";
}

std::string ReadSource(const std::string& path) {
  std::ifstream in(SourceDir() + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Words, not a key: a non-empty Shift-JIS text without ASCII letters or
// digits (double-byte characters skipped whole).
::testing::AssertionResult InWords(const char* what, const char* text) {
  if (!text || !*text) return ::testing::AssertionFailure() << what << ": no text";
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if ((*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC)) {
      if (!p[1]) break;
      ++p;
      continue;
    }
    if ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))
      return ::testing::AssertionFailure() << what << ": \"" << text << "\" spells a key";
  }
  return ::testing::AssertionSuccess();
}

int CharaId(const std::string& owner) {
  const int n = std::atoi(owner.c_str() + 1);
  return owner[0] == 'g' ? n + 14 : n;
}

int IndexIn(int kind, const std::string& key) {
  for (int i = 0; i < GetEquipKeyCount(kind); ++i)
    if (key == GetEquipKey(kind, i)) return i;
  return -1;
}

class DemoTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(BuildGameDataBlocks(SourceDir() + "/data_src/game", &tables_, &texts_, &error)) << error;
    InitTextTables();
    for (const GameDataBlock& b : texts_)
      for (int id = 0; id < kTextTableCount; ++id)
        if (b.name == GetTextTableName(id))
          ASSERT_TRUE(InstallTextTable(id, b.data.data(), static_cast<int>(b.data.size()))) << b.name;
  }
  void TearDown() override { ClearTextTables(); }

  std::vector<GameDataBlock> tables_, texts_;
};

TEST_F(DemoTexts, TheShopNamesAndDescribesWhatItDealsIn) {
  std::vector<ShopPriceRow> rows;
  std::vector<FusionRecipeRow> recipes;
  std::string error;
  ASSERT_TRUE(ParseShopPriceSource(ReadSource("data_src/ui/shop_prices.txt"), &rows, &recipes, &error)) << error;
  int place[kShopCategoryCount] = {};
  int offers = 0;
  for (const ShopPriceRow& r : rows) {
    const int i = place[r.list]++;
    if (r.key == "-" || (r.buy < 0 && r.sell < 0)) continue;
    ++offers;
    SCOPED_TRACE("list " + std::to_string(r.list) + " entry " + std::to_string(i) + " " + r.key);
    const NameKey key = NameHash(r.key.c_str());
    const char* name = r.list == kShopWeapons || r.list == kShopAccessories
                           ? FindTableText(kTextBuki, key, 0)
                           : FindTableText(kTextItemName, key, r.list == kShopItems ? i + 1 : 0);
    EXPECT_TRUE(InWords("name", name));
    const char* desc = r.list == kShopWeapons ? GetWeaponDescText(FindWeaponIndex(key))
                                              : GetShopEntryDescText(r.list, i);
    EXPECT_TRUE(InWords("description", desc));
  }
  EXPECT_GT(offers, 10);
  for (const FusionRecipeRow& r : recipes) {
    SCOPED_TRACE(r.product);
    const int program = std::atoi(r.product.c_str() + 8);
    EXPECT_TRUE(InWords("product", FindTableText(kTextItemName, NameHash(r.product.c_str()), 0)));
    EXPECT_TRUE(InWords("product description", GetProgramDescText(program)));
    for (const auto& [code, count] : r.materials) {
      EXPECT_TRUE(InWords("material", FindTableText(kTextItemName, NameHash(code.c_str()), 0)));
      EXPECT_TRUE(InWords("material description", GetShopEntryDescText(kShopCodes, std::atoi(code.c_str() + 9))));
    }
  }
}

// Every equipment record the demo gives its own words (the rows made for the
// rest of the program's key lists are no part of the demo), every key the
// demo save equips, and the heads the open characters can choose.
TEST_F(DemoTexts, EquipmentHasNamesAndDescriptions) {
  std::istringstream equip(ReadSource("data_src/game/equip.txt"));
  std::vector<std::string> heads[28];
  int checked = 0;
  for (std::string line; std::getline(equip, line);) {
    std::istringstream words(line);
    std::string table, key, owner;
    if (!(words >> table >> key >> owner) || table.size() != 1 || table[0] < '0' || table[0] > '4') continue;
    SCOPED_TRACE(key);
    // Accessories outside the program's list: a character's own, worn from a
    // new game, is named; the others are never owned, so never shown.
    if (table == "3" && IndexIn(kEquipKeyAccessory, key) < 0) {
      if (key.size() > 3 && key.compare(3, 5, "Acc00") == 0)
        EXPECT_TRUE(InWords("name", GetItemNameText(NameHash(key.c_str()))));
      continue;
    }
    ++checked;
    EXPECT_TRUE(InWords("name", GetItemNameText(NameHash(key.c_str()))));
    const char* desc = nullptr;
    switch (table[0]) {
      case '0': desc = GetCostumeDescText(IndexIn(kEquipKeyCostume, key)); break;
      case '1': desc = GetWeaponDescText(IndexIn(kEquipKeyWeapon, key)); break;
      case '2': heads[CharaId(owner)].push_back(key); continue;
      case '3': desc = GetAccessoryDescText(IndexIn(kEquipKeyAccessory, key)); break;
      default:
        if (key.find("Parts") == std::string::npos) continue;  // a processor without a parts place
        desc = GetPartsDescText(IndexIn(kEquipKeyParts, key));
        break;
    }
    EXPECT_TRUE(InWords("description", desc));
  }
  EXPECT_GT(checked, 20);
  // The open characters' head lists: a character without heads of its own
  // still lists one (empty) entry.
  for (int id : {0, 1, 2, 14}) {
    const int count = heads[id].empty() ? 1 : static_cast<int>(heads[id].size());
    for (int b = 0; b < count; ++b)
      EXPECT_TRUE(InWords("head description", GetHeadDescText(HeadDescIndex(id, b))))
          << "character " << id << " head " << b;
  }
  std::istringstream save(ReadSource("data_src/game/save_cleared.txt"));
  for (std::string line; std::getline(save, line);) {
    std::istringstream words(line);
    std::string what, chara, form, slot, key;
    if (!(words >> what >> chara >> form >> slot >> key) || what != "equip") continue;
    EXPECT_TRUE(InWords("worn", GetItemNameText(NameHash(key.c_str())))) << key;
  }
}

TEST_F(DemoTexts, ItemsProgramsAndCodesByNumber) {
  for (int kind = 1; kind <= 3; ++kind) {
    EXPECT_TRUE(InWords("item", GetEquipTextByName("USE_NAME", kind))) << kind;
    EXPECT_TRUE(InWords("item description", GetShopEntryDescText(kShopItems, kind - 1))) << kind;
  }
  for (int n = 0; n < 3; ++n) {
    EXPECT_TRUE(InWords("program description", GetProgramDescText(n))) << n;
    EXPECT_TRUE(InWords("code description", GetShopEntryDescText(kShopCodes, n))) << n;
  }
}

}  // namespace
