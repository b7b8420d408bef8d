// The price lists as the shop reads them: well-formed files from the writer,
// and malformed ones (short, counting past the file or the shop's capacity,
// unknown keys, impossible recipes and prices) that lose only what is wrong.
#include <gtest/gtest.h>

#include "shop_fixture.h"

namespace shop_test {
namespace {

using ShopPriceListRead = ShopTest;

// Builds an entry as the reader sees it, with the key already hashed, which lets a test bypass the
// row checks of BuildShopPriceFiles.
ShopPriceEntry Offer(int buy, int sell, const char* key) { return {buy, sell, NameHash(key)}; }

TEST_F(ShopPriceListRead, WriterOutputReadsBackWithItemPrices) {
  LoadDefault();
  // In list order: weapons, items, accessories, programs, codes and recipes, matching the row
  // counts of DefaultRows and DefaultRecipes.
  const int expected[kShopListCount] = {3, 3, 2, 2, 3, 2};
  for (int list = 0; list < kShopListCount; ++list) EXPECT_EQ(lists_.count[list], expected[list]) << "list " << list;
  ASSERT_NE(lists_.Entry(kShopAccessories, 1), nullptr);
  EXPECT_EQ(lists_.Entry(kShopAccessories, 1)->buyPrice, 800);
  EXPECT_EQ(lists_.Entry(kShopAccessories, 1)->key, NameHash("faceAcc01_00"));
  // Two accessories make index 2 the first one past the end, which yields null instead of a stale
  // or blank entry.
  EXPECT_EQ(lists_.Entry(kShopAccessories, 2), nullptr);
  // The reader resolves a recipe's product to a zero-based position in the program table:
  // UPD_PRG_01 has id 2 there but position 1.
  EXPECT_EQ(lists_.recipeProgram[1], 1);
  EXPECT_EQ(lists_.recipes[1].materialCounts[1], 3);
  // The item table now charges the list's prices: kind 2 costs 300.
  SetMoneyField(1000);
  ASSERT_TRUE(BuyItem(2));
  EXPECT_EQ(GetMoney(), 700);
  // Selling pays the list's sell price for kind 2, so 700 + 150 gives 850.
  ASSERT_TRUE(SellItem(2));
  EXPECT_EQ(GetMoney(), 850);
}

TEST_F(ShopPriceListRead, MalformedFilesKeepWhatFits) {
  const Bytes three = BuildShopPriceFile(
      3, {Offer(1, 1, "n00Wep00_00"), Offer(2, 2, "n00Wep01_00"), Offer(3, 3, "n01Wep00_00")});
  // One missing byte spoils the whole last record: partial records are not kept, so two of the
  // three remain.
  Bytes shortByOne = three;
  shortByOne.resize(shortByOne.size() - 1);
  std::vector<ShopPriceEntry> many(30, Offer(10, 5, "ITEM"));
  // Unlike the list of 30, this one has a truthful count just one above the 18 that can be kept,
  // so it pins the exact boundary.
  std::vector<ShopPriceEntry> items19(19, Offer(10, 5, "ITEM"));
  // The valid recipe that the bad ones are measured against: product key, fee, material keys, then
  // the counts in the same slots.
  FusionRecipe good{NameHash("UPD_PRG_00"), 100, {NameHash("UPD_CODE_00")}, {4}};
  FusionRecipe unknown{NameHash("NO_SUCH_PROGRAM"), 100, {NameHash("UPD_CODE_00")}, {4}};
  // Product and material are known here, so the count of 100 is the sole reason for refusal; 40,
  // as in DefaultRecipes, is accepted.
  FusionRecipe tooMany{NameHash("UPD_PRG_01"), 100, {NameHash("UPD_CODE_00")}, {100}};
  FusionRecipe negative{NameHash("UPD_PRG_01"), 100, {NameHash("UPD_CODE_00")}, {-3}};
  // Taking the fee from the player's money would add 1000 here, so a recipe with a negative fee is
  // dropped whole.
  FusionRecipe paying{NameHash("UPD_PRG_00"), -1000, {NameHash("UPD_CODE_00")}, {1}};
  // Materials must fill the slots from the first one on. The key and count in slot 1 are valid by
  // themselves, but the empty slot 0 before them rules the recipe out.
  FusionRecipe gap{NameHash("UPD_PRG_00"), 100, {0, NameHash("UPD_CODE_00")}, {0, 4}};
  // The first argument of each builder is the count written in the header, independent of the
  // records that follow. A header of 9 with one record keeps 1, and 0x80, read as a signed byte,
  // is -128 and keeps none.
  const struct {
    const char* what;
    int list;
    Bytes bytes;
    int kept;
  } cases[] = {
      {"no bytes", 0, {}, 0},
      {"header cut", 0, Bytes{3, 0}, 0},
      {"well formed", 0, three, 3},
      {"last record cut short", 0, shortByOne, 2},
      {"count past the file", 0, BuildShopPriceFile(9, {Offer(1, 1, "n00Wep00_00")}), 1},
      {"negative count byte", 0, BuildShopPriceFile(0x80, {Offer(1, 1, "n00Wep00_00")}), 0},
      {"count past the items capacity", kShopItems, BuildShopPriceFile(30, many), 18},
      {"nineteenth item has no kind", kShopItems, BuildShopPriceFile(19, items19), 18},
      {"empty list", kShopCodes, BuildShopPriceFile(0, {}), 0},
      {"recipes with unknown product and bad counts", kShopFusionList,
       BuildFusionRecipeFile(4, {unknown, good, tooMany, negative}), 1},
      {"a fee below zero", kShopFusionList, BuildFusionRecipeFile(2, {paying, good}), 1},
      {"a material after an empty slot", kShopFusionList, BuildFusionRecipeFile(2, {gap, good}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lists_.Clear();
    lists_.count[c.list] = 77;  // a refused file must not leave the old count
    // An empty case passes a null pointer with size 0, so the reader must check the size before
    // touching the data.
    EXPECT_EQ(ReadShopPriceList(&lists_, c.list, c.bytes.empty() ? nullptr : c.bytes.data(),
                                static_cast<std::int32_t>(c.bytes.size()), "case"),
              c.kept);
    // The stored count has to agree with the returned one, since later lookups go by the stored
    // count.
    EXPECT_EQ(lists_.count[c.list], c.kept);
  }
  // The surviving recipe is the known one, moved to the front.
  lists_.Clear();
  // The bad recipe comes first on purpose: keeping the good one at index 1 would leave a hole. Its
  // entry in recipeProgram has to move along with it, as the two arrays share an index.
  const Bytes recipes = BuildFusionRecipeFile(2, {unknown, good});
  ReadShopPriceList(&lists_, kShopFusionList, recipes.data(), static_cast<std::int32_t>(recipes.size()), "case");
  ASSERT_EQ(lists_.count[kShopFusionList], 1);
  EXPECT_EQ(lists_.recipes[0].productKey, NameHash("UPD_PRG_00"));
  EXPECT_EQ(lists_.recipeProgram[0], 0);
}

// A price too large for the item table turns into -1 for that direction only. The row stays and so
// does its other price, because dropping a row would shift the kinds of the items after it.
TEST_F(ShopPriceListRead, ItemPricesPastTheTableAreNotOffered) {
  const Bytes file = BuildShopPriceFile(2, {Offer(40000, 20, "ITEM"), Offer(120, 70000, "ITEM")});
  ASSERT_EQ(ReadShopPriceList(&lists_, kShopItems, file.data(), static_cast<std::int32_t>(file.size()), "t"), 2);
  EXPECT_EQ(lists_.items[0].buyPrice, -1);
  EXPECT_EQ(lists_.items[0].sellPrice, 20);
  EXPECT_EQ(lists_.items[1].buyPrice, 120);
  EXPECT_EQ(lists_.items[1].sellPrice, -1);
}

TEST_F(ShopPriceListRead, SourceTextAndWriterLimits) {
  std::vector<ShopPriceRow> rows;
  std::vector<FusionRecipeRow> recipes;
  std::string error;
  // A hash sign starts a comment on its own line or after a row, and the first word picks the
  // list. A recipe gives product and fee, then pairs of material and count.
  ASSERT_TRUE(
      ParseShopPriceSource("# offers\nweapon 100 50 n00Wep00_00\nitem -1 20 ITEM  # sell only\n"
                           "recipe UPD_PRG_00 300 UPD_CODE_00 2 UPD_CODE_01 1\n",
                           &rows, &recipes, &error))
      << error;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].list, kShopItems);
  EXPECT_EQ(rows[1].buy, -1);
  ASSERT_EQ(recipes.size(), 1u);
  EXPECT_EQ(recipes[0].materials.size(), 2u);
  // In turn: an unknown first word, an offer with a price missing, and a material without its
  // count.
  for (const char* bad : {"sword 1 2 key\n", "weapon 1 key\n", "recipe UPD_PRG_00 10 UPD_CODE_00\n"}) {
    rows.clear();
    recipes.clear();
    EXPECT_FALSE(ParseShopPriceSource(bad, &rows, &recipes, &error)) << bad;
  }
  std::vector<Bytes> files;
  // The writer refuses what the reader would trim: 19 item rows fail outright instead of being cut
  // to 18, and a material count of 100 fails as well.
  EXPECT_FALSE(BuildShopPriceFiles(std::vector<ShopPriceRow>(19, {kShopItems, 1, 1, "ITEM"}), {}, &files, &error));
  EXPECT_FALSE(BuildShopPriceFiles({}, {{"UPD_PRG_00", 1, {{"UPD_CODE_00", 100}}}}, &files, &error));
}

}  // namespace
}  // namespace shop_test
