// The shop's carts on the real inventory rules: what the buy and sell lists
// offer, the quantity cycles, the total across categories, the confirmation
// outcomes, purchases with none, some and all refused, the cursor after a
// bought weapon leaves the list, and the list navigation.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/program_slots.h"
#include "shop_fixture.h"
#include "storymenu/shop_cart.h"

namespace shop_test {
namespace {

// Gives each test the default price lists and recipes in lists_. A test first puts the game record
// into the wanted state, then calls Reset, which builds the cart's entries from the lists and that
// record. Later changes to the record need BuildList, another Reset or an Execute before the lists
// show them.
class ShopCartTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    LoadDefault();
  }
  // Joins the entry texts in list order, so that one comparison checks content, number and order
  // together. An empty category gives an empty string.
  static std::string Names(const ShopCart& cart, int category) {
    std::string s;
    for (int i = 0; i < cart.Count(category); ++i) s += std::string(i ? "," : "") + cart.Entry(category, i)->text;
    return s;
  }
};

TEST_F(ShopCartTest, BuyListLeavesOutOwnedAndUnpricedEntries) {
  // The first two lines make a weapon and an accessory owned, which takes them off the list. The
  // next two fill an item and a program up to their caps, which keeps them on it.
  SetGameVar("n00Wep01_00", 1);
  SetGameVar("GET_ACCE000", 1);
  SetItemCount(1, GetItemCarryLimit(1));
  SetProgramCount(1, kStockMax);
  ShopCart cart;
  cart.Reset(&lists_, false);
  EXPECT_EQ(Names(cart, kShopWeapons), "twin blades,short blade");
  EXPECT_EQ(Names(cart, kShopItems), "small potion,large potion") << "the sell-only antidote is not for sale";
  EXPECT_EQ(Names(cart, kShopAccessories), "goggles");
  EXPECT_EQ(Names(cart, kShopPrograms), "power up,guard up");
  EXPECT_EQ(Names(cart, kShopCodes), "red code,blue code,green code");
  // Entries that cannot take more are dimmed.
  EXPECT_EQ(cart.Entry(kShopItems, 0)->limit, 1);
  // In a buy list limit is a flag: 1 for an entry that is full, 0 for one that can still be
  // bought. The sell list uses the same field for an amount.
  EXPECT_EQ(cart.Entry(kShopItems, 1)->limit, 0);
  EXPECT_EQ(cart.Entry(kShopPrograms, 1)->limit, 1);
  // The number is the row's place among the weapons of the price list, not in the cart. The owned
  // long blade was left out, so cart entry 1 is still weapon 2.
  EXPECT_EQ(cart.Entry(kShopWeapons, 1)->number, 2);
  EXPECT_EQ(cart.Entry(kShopWeapons, 1)->price, 3000);
  EXPECT_EQ(cart.Entry(kShopWeapons, 1)->key, NameHash("n01Wep00_00"));
}

TEST_F(ShopCartTest, BuyListSkipsKeysWithoutText) {
  auto rows = DefaultRows();
  rows.push_back({kShopCodes, 60, 30, "UPD_CODE_77"});
  // Inserted at the very front, the row without text becomes weapon 0 of the price list. The first
  // weapon shown must therefore carry number 1, as checked below.
  rows.insert(rows.begin(), {kShopWeapons, 10, 5, "NO_WEAPON"});
  LoadLists(rows, DefaultRecipes());
  ShopCart cart;
  cart.Reset(&lists_, false);
  EXPECT_EQ(cart.Count(kShopCodes), 3);
  EXPECT_EQ(Names(cart, kShopWeapons), "twin blades,long blade,short blade") << "entry 0 has no text";
  EXPECT_EQ(cart.Entry(kShopWeapons, 0)->number, 1);
}

TEST_F(ShopCartTest, SellListOffersOnlyWhatIsFreeToSell) {
  SetGameVar("n00Wep00_00", 1);
  SetGameVar("GET_ACCE001", 1);
  SetItemCount(1, 4);
  SetItemSlot(0, 1);
  GetItemRecord(1)->placed = 1;  // one potion is carried into quests
  SetItemCount(2, 1);
  SetItemSlot(1, 2);
  GetItemRecord(2)->placed = 1;  // the only large potion is carried
  SetItemCount(3, 2);
  SetProgramCount(0, 5);
  // The last argument is the program's index plus 1: this fits program 0, and the 2 further down
  // fits program 1.
  InstallProgram(NameHash("n00Wep00_00"), 0, 1);
  InstallProgram(NameHash("n00Wep00_00"), 1, 1);  // two of the five are fitted
  SetProgramCount(1, 1);
  InstallProgram(NameHash("n00Wep00_00"), 2, 2);  // the only one is fitted
  SetCodeCount(2, 4);
  ShopCart cart;
  cart.Reset(&lists_, true);
  EXPECT_EQ(Names(cart, kShopWeapons), "twin blades");
  EXPECT_EQ(Names(cart, kShopItems), "small potion,antidote");
  // Four potions less the one carried leave three to sell. The large potion has 1 - 1 = 0 left and
  // is dropped from the list.
  EXPECT_EQ(cart.Entry(kShopItems, 0)->limit, 3);
  EXPECT_EQ(cart.Entry(kShopItems, 1)->price, 20) << "sell price";
  EXPECT_EQ(Names(cart, kShopAccessories), "goggles");
  EXPECT_EQ(Names(cart, kShopPrograms), "power up");
  // Five in stock less the two fitted leave three.
  EXPECT_EQ(cart.Entry(kShopPrograms, 0)->limit, 3);
  EXPECT_EQ(Names(cart, kShopCodes), "green code");
  // In a sell list items and programs put the sellable amount into limit, while weapons,
  // accessories and codes keep it at 0. A 0 here does not mean that nothing can be sold: four
  // green codes are on offer.
  for (int c = 0; c < kShopCategoryCount; ++c) EXPECT_EQ(cart.Entry(c, 0)->limit != 0, c == 1 || c == 3);
}

TEST_F(ShopCartTest, QuantityCycles) {
  SetGameVar("n00Wep00_00", 1);
  const NameKey weapon = NameHash("n00Wep00_00");
  const struct {
    const char* what;
    bool sell;
    bool fusion;
    int category;  // recipe number for fusion
    int entry;
    // A lambda without captures is needed to convert to this plain function pointer, which is why
    // the setups hash the weapon name again instead of using the local key.
    void (*setup)();
    const char* steps;  // '+' increase, '-' decrease
    // The quantity after each step, one value per character of steps. It runs from 0 to the room
    // left and wraps at both ends: with 8 of at most 10 owned the room is 2, so three steps up
    // give 1, 2, 0 and one down gives 2.
    std::vector<int> want;
  } cases[] = {
      {"buy weapon", false, false, kShopWeapons, 0, [] {}, "++-", {1, 0, 1}},
      {"buy accessory", false, false, kShopAccessories, 1, [] {}, "+--", {1, 0, 1}},
      {"buy item of maximum 10 with 8 owned",
       false,
       false,
       kShopItems,
       0,
       [] { SetItemCount(1, 8); },
       "+++-",
       {1, 2, 0, 2}},
      {"buy program with 97 in stock",
       false,
       false,
       kShopPrograms,
       0,
       [] { SetProgramCount(0, 97); },
       "+++-",
       {1, 2, 0, 2}},
      {"buy code with none in stock", false, false, kShopCodes, 0, [] {}, "-+", {99, 0}},
      {"sell weapon", true, false, kShopWeapons, 0, [] {}, "++-", {1, 0, 1}},
      {"sell program, 5 in stock and 2 fitted",
       true,
       false,
       kShopPrograms,
       0,
       [] {
         // Two of the five are fitted, so the cycle tops out at 3 and the fourth step up returns
         // to 0.
         SetProgramCount(0, 5);
         InstallProgram(NameHash("n00Wep00_00"), 0, 1);
         InstallProgram(NameHash("n00Wep00_00"), 1, 1);
       },
       "++++-",
       {1, 2, 3, 0, 3}},
      {"sell code with 2 in stock", true, false, kShopCodes, 0, [] { SetCodeCount(0, 2); }, "+++-", {1, 2, 0, 2}},
      {"fuse a recipe of 40 codes", false, true, 0, 0, [] {}, "+++-", {1, 2, 0, 2}},
      {"fuse a program with 97 in stock", false, true, 1, 1, [] { SetProgramCount(1, 97); }, "+++-", {1, 2, 0, 2}},
      {"fuse, 3 of a code each, stock 60", false, true, 1, 1, [] { SetProgramCount(1, 60); }, "-", {33}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from a clean record, so that stocks and fitted programs of one case do not
    // carry over. The weapon has to be given again afterwards, because the sell cases need it
    // owned.
    InitGameRecord(false);
    SetGameVar("n00Wep00_00", 1);
    // Has to run before Reset, which reads the stocks when it builds the entries.
    c.setup();
    std::vector<int> got;
    // For recipes the codes limit the room too. At 40 codes each, 99 / 40 gives 2 fusions. At 3 of
    // a code each, 99 / 3 = 33 is less than the 99 - 60 = 39 that the program stock leaves, so one
    // step down from 0 lands on 33.
    if (c.fusion) {
      FusionCart cart;
      cart.Reset(&lists_);
      for (const char* s = c.steps; *s; ++s) {
        if (*s == '+')
          cart.IncreaseQuantity(c.entry);
        else
          cart.DecreaseQuantity(c.entry);
        got.push_back(cart.Entry(c.entry)->quantity);
      }
    } else {
      ShopCart cart;
      cart.Reset(&lists_, c.sell);
      // Ends the test on a missing entry instead of letting the loop below dereference a null
      // pointer.
      ASSERT_NE(cart.Entry(c.category, c.entry), nullptr);
      for (const char* s = c.steps; *s; ++s) {
        if (*s == '+')
          cart.IncreaseQuantity(c.category, c.entry);
        else
          cart.DecreaseQuantity(c.category, c.entry);
        got.push_back(cart.Entry(c.category, c.entry)->quantity);
      }
    }
    EXPECT_EQ(got, c.want);
  }
  (void)weapon;
}

TEST_F(ShopCartTest, TotalAcrossCategoriesAndConfirmOutcomes) {
  ShopCart cart;
  cart.Reset(&lists_, false);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kNothingChosen);
  cart.IncreaseQuantity(kShopWeapons, 0);  // 1000
  cart.IncreaseQuantity(kShopItems, 1);
  cart.IncreaseQuantity(kShopItems, 1);  // 2 x 300
  // Changes the category shown, so that the weapon and the potions chosen before are out of view
  // when the total is taken.
  ASSERT_TRUE(cart.SetCategory(kShopCodes));
  cart.IncreaseQuantity(kShopCodes, 2);  // 50
  // 1000 + 2 * 300 + 50 = 1650. The two money values that follow sit one below the total and
  // exactly on it, and the exact amount is enough.
  EXPECT_EQ(cart.TotalPrice(), 1650) << "quantities of categories not shown count too";
  SetMoneyField(1649);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kMoneyShort);
  SetMoneyField(1650);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kAsk);

  ShopCart sell;
  // The stock has to be there before Reset, or the code would not be in the sell list.
  SetCodeCount(0, 3);
  sell.Reset(&lists_, true);
  EXPECT_EQ(sell.Confirm(), ShopConfirm::kNothingChosen);
  sell.IncreaseQuantity(kShopCodes, 0);
  SetMoneyField(0);
  EXPECT_EQ(sell.Confirm(), ShopConfirm::kAsk) << "selling needs no money";
}

TEST_F(ShopCartTest, ExecuteWithNoneSomeAndAllRefused) {
  const struct {
    const char* what;
    int moneyAtExecute;
    int done, refused, moneyAfter;
    bool ownsFirst, ownsSecond;
  } cases[] = {
      {"all go through", 5000, 2, 0, 2000, true, true},
      {"money runs out after the first", 1500, 1, 1, 500, true, false},
      {"all refused", 500, 0, 2, 500, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InitGameRecord(false);
    // Neither weapon may be owned at the start, or it would be missing from the buy list and the
    // entry numbers below would shift.
    SetGameVar("n00Wep00_00", 0);
    SetGameVar("n00Wep01_00", 0);
    ShopCart cart;
    cart.Reset(&lists_, false);
    cart.IncreaseQuantity(kShopWeapons, 0);
    cart.IncreaseQuantity(kShopWeapons, 1);
    // Set after the choices and without a Confirm, so Execute has to check the money itself. It
    // does so purchase by purchase: with 1500 the first weapon takes 1000, and the second, at
    // 2000, is refused against the 500 left.
    SetMoneyField(c.moneyAtExecute);
    const ShopExecuteResult r = cart.Execute();
    EXPECT_EQ(r.done, c.done);
    EXPECT_EQ(r.refused, c.refused);
    EXPECT_EQ(GetMoney(), c.moneyAfter);
    EXPECT_EQ(IsWeaponOwned(0), c.ownsFirst);
    EXPECT_EQ(IsWeaponOwned(1), c.ownsSecond);
    // Refused entries lose their quantity as well, so nothing stays chosen for a second Execute.
    EXPECT_FALSE(cart.AnyChosen());
    EXPECT_EQ(cart.Count(kShopWeapons), 3 - c.done) << "bought weapons leave the list";
  }
  ShopCart empty;
  empty.Reset(&lists_, false);
  const ShopExecuteResult none = empty.Execute();
  // Executing an empty cart is allowed and counts neither a success nor a refusal.
  EXPECT_EQ(none.done + none.refused, 0);
}

TEST_F(ShopCartTest, SellingPaysAndRebuilds) {
  SetItemCount(3, 2);
  SetCodeCount(1, 5);
  SetMoneyField(100);
  ShopCart cart;
  cart.Reset(&lists_, true);
  // Entry 0 is the antidote although it is item 3, because entries count what is listed and no
  // other item is held.
  cart.IncreaseQuantity(kShopItems, 0);
  cart.IncreaseQuantity(kShopItems, 0);
  cart.IncreaseQuantity(kShopCodes, 0);
  const ShopExecuteResult r = cart.Execute();
  cart.PlaceCursorAfterExecute();
  // Selling counts single pieces: two antidotes and one code make 3.
  EXPECT_EQ(r.done, 3);
  // The starting 100, two antidotes at 20 and one code at 15.
  EXPECT_EQ(GetMoney(), 100 + 2 * 20 + 15);
  EXPECT_EQ(GetItemCount(3), 0);
  EXPECT_EQ(GetCodeStock(1), 4);
  EXPECT_EQ(cart.Count(kShopItems), 0) << "the sold-out antidote leaves the sell list";
  EXPECT_EQ(cart.Cursor(), 0);
}

TEST_F(ShopCartTest, CursorAfterBoughtWeaponsLeaveTheList) {
  // Ten weapons with texts, so that the list scrolls.
  std::vector<TextSource> texts;
  std::vector<ShopPriceRow> rows;
  for (int i = 0; i < 10; ++i) {
    // The weapon's key is used both for the text and for the price row, since a row whose key has
    // no text would be left out of the list.
    texts.push_back({GetWeaponName(i), "weapon " + std::to_string(i)});
    rows.push_back({kShopWeapons, 10, 5, GetWeaponName(i)});
  }
  names_ = BuildTextTable(texts);
  ASSERT_TRUE(InstallTextTable(kTextBuki, names_.data(), static_cast<int>(names_.size())));
  LoadLists(rows, {});
  SetMoneyField(10000);
  ShopCart cart;
  cart.Reset(&lists_, false);
  // Scroll to the end: cursor on row 7, top 2 (entry 9).
  for (int i = 0; i < 9; ++i) cart.MoveDown();
  // Eight rows are visible. Seven of the nine moves take the cursor to row 7 and the last two
  // scroll the list, so the entry under the cursor is 2 + 7 = 9.
  ASSERT_EQ(cart.Top(), 2);
  ASSERT_EQ(cart.Cursor(), 7);
  // Quantities are addressed by entry and not by visible row, so 9 and 8 are the last two weapons.
  // Buying them removes the entry under the cursor.
  cart.IncreaseQuantity(kShopWeapons, 9);
  cart.IncreaseQuantity(kShopWeapons, 8);
  cart.Execute();
  // Execute shortens the list, and this call then brings top and cursor back into range. Top +
  // cursor would otherwise still point at entry 9 of a list of eight.
  cart.PlaceCursorAfterExecute();
  EXPECT_EQ(cart.Total(), 8);
  EXPECT_EQ(cart.Top(), 0) << "eight entries fit without scrolling";
  EXPECT_EQ(cart.Cursor(), 7);
  EXPECT_EQ(cart.SelectedRow(), 7);
  // Buy six more: the cursor row lies past the end and moves to the last entry.
  for (int i = 2; i < 8; ++i) cart.IncreaseQuantity(kShopWeapons, i);
  cart.Execute();
  cart.PlaceCursorAfterExecute();
  // Entries 2 to 7 are gone, which leaves two, and the cursor drops from row 7 to row 1.
  EXPECT_EQ(cart.Total(), 2);
  EXPECT_EQ(cart.Cursor(), 1);
  EXPECT_EQ(cart.SelectedRow(), 1);
  cart.IncreaseQuantity(kShopWeapons, 0);
  cart.IncreaseQuantity(kShopWeapons, 1);
  cart.Execute();
  cart.PlaceCursorAfterExecute();
  // With an empty list the selected row must become -1, since even row 0 would name an entry that
  // does not exist.
  EXPECT_EQ(cart.Total(), 0);
  EXPECT_EQ(cart.SelectedRow(), -1) << "nothing left, no row selected";
  EXPECT_FALSE(cart.MoveDown());
}

TEST_F(ShopCartTest, ListNavigation) {
  std::vector<ShopPriceRow> rows = DefaultRows();
  // Six more rows with the same key. Duplicates are kept as separate entries, which gives nine,
  // one more than the eight visible rows.
  for (int i = 3; i < 9; ++i) rows.push_back({kShopCodes, 10, 5, "UPD_CODE_00"});  // nine codes
  LoadLists(rows, DefaultRecipes());
  ShopCart cart;
  cart.Reset(&lists_, false);
  ASSERT_TRUE(cart.SetCategory(kShopCodes));
  ASSERT_EQ(cart.Total(), 9);
  // Seven moves stay within the visible rows, so the cursor moves and the top does not.
  for (int i = 0; i < 7; ++i) cart.MoveDown();
  EXPECT_EQ(cart.Cursor(), 7);
  EXPECT_EQ(cart.Top(), 0);
  cart.MoveDown();
  EXPECT_EQ(cart.Cursor(), 7) << "down from the last visible row scrolls one entry";
  EXPECT_EQ(cart.Top(), 1);
  cart.MoveDown();
  EXPECT_EQ(cart.Cursor(), 0) << "down from the last entry returns to the first";
  EXPECT_EQ(cart.Top(), 0);
  // Up from the first entry wraps to the last: entry 8 is shown as top 1 plus row 7.
  cart.MoveUp();
  EXPECT_EQ(cart.Cursor(), 7);
  EXPECT_EQ(cart.Top(), 1);
  // The held scroll bar stays within 0 .. total - visible.
  EXPECT_TRUE(cart.DragBar(-0.5f));
  EXPECT_EQ(cart.Top(), 0);
  // Far past the end, the bar stops at 9 - 8 = 1, the highest top that still fills all visible
  // rows.
  EXPECT_TRUE(cart.DragBar(3.0f));
  EXPECT_EQ(cart.Top(), 1);
  EXPECT_TRUE(cart.PointAtRow(2));
  // The argument is a visible row from 0 to 7, so 8 is refused although the list has nine entries.
  EXPECT_FALSE(cart.PointAtRow(8));
  // Category arrows wrap, and a change resets the view.
  EXPECT_TRUE(cart.NextCategory());
  EXPECT_EQ(cart.Category(), kShopWeapons);
  // Neither value goes below 0 in this list, so a sum of 0 checks in one step that both were
  // reset.
  EXPECT_EQ(cart.Top() + cart.Cursor(), 0);
  EXPECT_TRUE(cart.PreviousCategory());
  EXPECT_EQ(cart.Category(), kShopCodes);
  // Choosing the category already shown counts as no change and returns false.
  EXPECT_FALSE(cart.SetCategory(kShopCodes));
  // An empty category moves nowhere.
  ASSERT_TRUE(cart.SetCategory(kShopAccessories));
  SetGameVar("GET_ACCE000", 1);
  SetGameVar("GET_ACCE001", 1);
  // The accessories became owned after Reset, so the list has to be built again before they
  // disappear from it.
  cart.BuildList();
  EXPECT_FALSE(cart.MoveUp());
  // An empty category has no entry under the cursor, so callers get a null pointer and must check
  // for it.
  EXPECT_EQ(cart.CursorEntry(), nullptr);
}

TEST_F(ShopCartTest, FusionConfirmExecuteAndNavigation) {
  FusionCart cart;
  cart.Reset(&lists_);
  ASSERT_EQ(cart.Count(), 2);
  EXPECT_EQ(cart.MaterialCount(1), 3);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kNothingChosen);
  cart.IncreaseQuantity(1);
  cart.IncreaseQuantity(1);  // 2 fusions: 4 red, 6 blue, 2 green, fee 400
  // Codes and money are both missing now, which makes the order of the checks visible in the
  // answer.
  SetMoneyField(0);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kMaterialsShort) << "the shortfall answers first";
  SetCodeCount(0, 4);
  SetCodeCount(1, 6);
  SetCodeCount(2, 2);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kMoneyShort);
  SetMoneyField(400);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kAsk);
  EXPECT_EQ(cart.TotalFee(), 400);
  ShopExecuteResult r = cart.Execute();
  // A fusion counts once per recipe whatever its quantity: two fusions of recipe 1 give a done of
  // 1, while the stock below grows by 2.
  EXPECT_EQ(r.done, 1);
  EXPECT_EQ(GetProgramStock(1), 2);
  EXPECT_EQ(GetMoney(), 0);
  EXPECT_EQ(GetCodeStock(0) + GetCodeStock(1) + GetCodeStock(2), 0);
  EXPECT_TRUE(MemoryAchievementTable::unlocked[34]);

  // A refused fusion earns nothing.
  MemoryAchievementTable::unlocked[34] = false;
  // The flag was cleared first because the success above had set it. All codes and money are spent
  // by now, so this fusion has to be refused.
  cart.IncreaseQuantity(0);
  r = cart.Execute();
  EXPECT_EQ(r.done, 0);
  EXPECT_EQ(r.refused, 1);
  EXPECT_FALSE(MemoryAchievementTable::unlocked[34]);

  // Three recipes: up from the first goes to the third with the window at the first.
  auto recipes = DefaultRecipes();
  recipes.push_back({"UPD_PRG_00", 5, {{"UPD_CODE_02", 1}}});
  LoadLists(DefaultRows(), recipes);
  // The cart's entries came from the old recipes, so it has to be reset after the lists are loaded
  // again.
  cart.Reset(&lists_);
  EXPECT_TRUE(cart.MoveUp());
  EXPECT_EQ(cart.Cursor(), 2);
  // Three recipes fit into the window, so the wrap to the last one moves the cursor without
  // scrolling.
  EXPECT_EQ(cart.Top(), 0);
  EXPECT_TRUE(cart.MoveDown());
  EXPECT_EQ(cart.Cursor(), 0);
}

// Two recipes that make the same program share its room under the cap and
// the codes they both need; whatever is fused, the money and codes paid are
// exactly what the programs added cost.
TEST_F(ShopCartTest, RecipesOfOneProgramShareItsRoomAndTheirCodes) {
  // Recipes 0 and 2 make the same program from different codes. Recipe 1 makes another program and
  // stands between them, so the sharing cannot rest on neighbouring entries.
  LoadLists(DefaultRows(), {{"UPD_PRG_00", 100, {{"UPD_CODE_00", 1}}},
                            {"UPD_PRG_01", 50, {{"UPD_CODE_02", 1}}},
                            {"UPD_PRG_00", 100, {{"UPD_CODE_01", 1}}}});
  SetProgramCount(0, 90);
  SetCodeCount(0, 50);
  SetCodeCount(1, 50);
  SetMoneyField(5000);
  FusionCart cart;
  cart.Reset(&lists_);
  for (int i = 0; i < 5; ++i) cart.IncreaseQuantity(0);
  std::vector<int> steps;
  for (int i = 0; i < 6; ++i) {
    cart.IncreaseQuantity(2);
    steps.push_back(cart.Entry(2)->quantity);
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 0, 1})) << "90 in stock and 5 in the cart leave room for 4";
  cart.DecreaseQuantity(2);
  // The loop left the quantity at 1, so the first step down reaches 0 and this one wraps.
  cart.DecreaseQuantity(2);
  EXPECT_EQ(cart.Entry(2)->quantity, 4) << "down from 0 wraps to the room left";
  // A recipe's own quantity is not taken off its room, but that of the other recipe is: 99 - 90 -
  // 4 = 5.
  EXPECT_EQ(cart.QuantityRoom(0), 5);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kAsk);
  const ShopExecuteResult r = cart.Execute();
  // Two recipes went through, with nine programs between them: 5 + 4 fill the stock from 90 to
  // exactly 99, at a fee of 100 each.
  EXPECT_EQ(r.done, 2);
  EXPECT_EQ(GetProgramStock(0), 99);
  EXPECT_EQ(5000 - GetMoney(), 100 * 9);
  EXPECT_EQ(50 - GetCodeStock(0), 5);
  EXPECT_EQ(50 - GetCodeStock(1), 4);

  // Both recipes of one code: each alone has it, the cart does not.
  LoadLists(DefaultRows(), {{"UPD_PRG_00", 10, {{"UPD_CODE_02", 2}}}, {"UPD_PRG_01", 10, {{"UPD_CODE_02", 3}}}});
  SetProgramCount(0, 0);
  // One fusion of each recipe needs 2 + 3 = 5 of the same code. Four are enough for either alone,
  // so the shortfall shows only when the needs are added up over the cart.
  SetCodeCount(2, 4);
  cart.Reset(&lists_);
  cart.IncreaseQuantity(0);
  cart.IncreaseQuantity(1);
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kMaterialsShort);
  SetCodeCount(2, 5);
  // 4100 of the money is still there, so the answer depends on the fifth code alone.
  EXPECT_EQ(cart.Confirm(), ShopConfirm::kAsk);
}

}  // namespace
}  // namespace shop_test
