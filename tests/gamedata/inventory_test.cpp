/*
 * Exercises the player's money, stocks, trades, quest item slots and pending grants against small
 * tables built in memory. The fixture declares the game variables, empties the stocks and sets the
 * money to 0, then sets prices and binds the program, processor and item text tables. The calls
 * under test work on shared state: a purchase changes the money and a stock or ownership variable,
 * and may unlock an achievement, and the tests read the result back through getters. That state
 * carries over from step to step, so the sums expected inside a test depend on the order of its
 * calls.
 */
#include "gamedata/inventory.h"

#include <string>

#include "gamedata/achievements.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/text_tables.h"
#include "gamedata_fixture.h"
#include "lib/database_writer.h"

namespace {

// Builds the declaration text for InstallVars, one line per variable with its initial value at the
// end. The names for weapons, accessories, costumes, parts and treasures start at 0, while
// open_by_default starts at 1. A test that needs another variable has to get it declared here.
std::string Vars() {
  std::string s;
  for (int i = 0; i < kWeaponNameCount; ++i) s += std::string("bit 1 ") + GetWeaponName(i) + " 0\n";
  char name[24];
  // The accessory variables end at GET_ACCE099. Accessory 150 therefore has no ownership variable,
  // which the refused purchase further down depends on.
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "GET_ACCE%03d", i);
    s += std::string("bit 1 ") + name + " 0\n";
  }
  for (int i = 0; i < kCostumeNameCount; ++i) s += std::string("bit 1 ") + GetCostumeName(i) + " 0\n";
  for (int i = 0; i < kPartListSize; ++i) s += std::string("bit 1 ") + GetPartName(i) + " 0\n";
  for (int i = 0; i < 5; ++i) s += "bit 1 tr00" + std::to_string(i) + " 0\n";
  s += "bit 1 open_by_default 1\n";
  return s;
}

class InventoryTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    MemoryAchievementTable::Reset();
    InitAchievements();
    InstallVars(Vars());
    ClearItems();
    ClearAllPending();
    SetMoneyField(0);
    // Prices follow the kind number, so kind 4 costs 400 and sells for 40. The money sums in the
    // item test are built on this.
    for (int k = 0; k < kItemKindCount; ++k) {
      SetItemBuyPrice(k, 100 * k);
      SetItemSellPrice(k, 10 * k);
    }
    // Programs 1 and 2 with default levels 3 and 2.
    const Bytes programs = BuildEquipBlock(kEquipPrograms,
                                           {EquipRecord(kEquipPrograms, {1, int32_t(NameHash("UPD_PRG_00")), 3, 3}),
                                            EquipRecord(kEquipPrograms, {2, int32_t(NameHash("UPD_PRG_01")), 4, 2})});
    ASSERT_TRUE(BindEquipTableBlock(kEquipPrograms, programs.data(), static_cast<int>(programs.size())));
    // The processor table names the parts, so that granting them all completes the list.
    std::vector<Bytes> parts;
    // Part names become the record keys as hashes, in index order, so record i belongs to part i.
    for (int i = 0; i < kPartListSize; ++i)
      parts.push_back(EquipRecord(kEquipProcessors, {int32_t(NameHash(GetPartName(i)))}));
    const Bytes processors = BuildEquipBlock(kEquipProcessors, parts);
    ASSERT_TRUE(BindEquipTableBlock(kEquipProcessors, processors.data(), static_cast<int>(processors.size())));
    // Upgrade code names, behind one other item text.
    std::vector<TextSource> texts{{"USE_N", "x"}};
    // Numbers below ten get a leading zero, so code 7 is named UPD_CODE_07.
    for (int i = 0; i < kCodeCount; ++i)
      texts.push_back({"UPD_CODE_" + std::string(i < 10 ? "0" : "") + std::to_string(i), "c"});
    // The bytes sit in a fixture member, so they outlive SetUp and last until TearDown has cleared
    // the text tables.
    items_ = BuildTextTable(texts);
    ASSERT_TRUE(InstallTextTable(kTextItemName, items_.data(), static_cast<int>(items_.size())));
  }
  // Tables are unbound and achievements reset before the base fixture goes down, so the next test
  // does not start with records from this one.
  void TearDown() override {
    for (int t = 0; t < kEquipTableCount; ++t) BindEquipTable(t, nullptr, 0);
    ClearTextTables();
    MemoryAchievementTable::Reset();
    GameDataTest::TearDown();
  }
  Bytes items_;
};

}  // namespace

// The cases sit on both sides of the limits. 9999990 + 50 passes the maximum and is cut to
// kMoneyMax, and 20 - 50 would be -30 and becomes 0. The achievement depends on the sum after the
// change: 100000 unlocks it even with a delta of 0, while 99995 does not.
TEST_F(InventoryTest, MoneyIsClampedAndTheRichAchievementFollowsTheStoredSum) {
  const struct {
    int start, delta, expected;
    bool rich;
  } cases[] = {{9999990, 50, kMoneyMax, true},
               {20, -50, 0, false},
               {100000, 0, 100000, true},
               {99999, 1, 100000, true},
               {5, 99990, 99995, false}};
  for (const auto& c : cases) {
    // An unlocked achievement would stay unlocked, and the first case would then spoil the second,
    // which expects it locked.
    MemoryAchievementTable::Reset();
    InitAchievements();
    SetMoneyField(c.start);
    AddMoney(c.delta);
    EXPECT_EQ(GetMoney(), c.expected) << c.start << " " << c.delta;
    EXPECT_EQ(IsAchievementUnlocked(15), c.rich) << c.start << " " << c.delta;
  }
}

TEST_F(InventoryTest, WeaponsAndAccessoriesAreBoughtSoldGrantedAndCounted) {
  SetMoneyField(500);
  // A price of 600 against 500 in hand is refused and the money stays whole.
  EXPECT_FALSE(BuyWeapon(3, 600));
  EXPECT_EQ(GetMoney(), 500);
  EXPECT_TRUE(BuyWeapon(3, 200));
  EXPECT_EQ(GetMoney(), 300);
  EXPECT_TRUE(IsWeaponOwned(3));
  EXPECT_TRUE(IsWeaponOwnedBit(3));
  EXPECT_FALSE(SellWeapon(4, 100)) << "not owned";
  EXPECT_TRUE(SellWeapon(3, 100));
  // Ownership and the obtained bit part ways here: the sale ends the first and leaves the second
  // set.
  EXPECT_FALSE(IsWeaponOwned(3));
  EXPECT_TRUE(IsWeaponOwnedBit(3)) << "once obtained stays obtained";
  EXPECT_EQ(GetMoney(), 400);

  // Weapons 0 to 48 make 49 different ones, one short of the achievement. Weapon 3, bought and
  // sold above, is among them and counts once. Granting weapon 0 again adds nothing, so weapon 60
  // is the fiftieth.
  for (int i = 0; i < 49; ++i) GrantWeaponByKey(NameHash(GetWeaponName(i)));
  EXPECT_FALSE(IsAchievementUnlocked(11));
  GrantWeaponByKey(NameHash(GetWeaponName(0)));  // owned already: nothing
  EXPECT_FALSE(IsAchievementUnlocked(11));
  GrantWeaponByKey(NameHash(GetWeaponName(60)));
  EXPECT_TRUE(IsAchievementUnlocked(11));

  SetMoneyField(1000);
  EXPECT_TRUE(BuyAccessory(2, 300));
  EXPECT_TRUE(IsAccessoryOwned(2));
  EXPECT_TRUE(SellAccessory(2, 100));
  EXPECT_FALSE(IsAccessoryOwned(2));
  EXPECT_EQ(GetMoney(), 800);
  // Accessories 0 to 18 make 19. Number 85 does not raise the count, so the achievement waits for
  // number 19, the twentieth.
  for (int n = 0; n < 19; ++n) GrantAccessory(n);
  GrantAccessory(85);  // outside the counted bits
  EXPECT_FALSE(IsAchievementUnlocked(12));
  GrantAccessory(19);
  EXPECT_TRUE(IsAchievementUnlocked(12));
}

// Every trade either takes the money and gives the thing, or touches nothing.
TEST_F(InventoryTest, TradesThatCannotDeliverTakeNothing) {
  // A fusion recipe has five places, and a place that is not used holds key 0 and count 0. Here
  // one copy costs a single unit of code 3.
  const NameKey code[5] = {GetUpgradeCodeKey(3), 0, 0, 0, 0};
  const int one[5] = {1, 0, 0, 0, 0};
  const struct {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers. Trades that need no
    // recipe leave the two parameters unnamed.
    bool (*trade)(const NameKey*, const int*);
    bool ok;
    int moneyAfter;    // from 1000
    int programAfter;  // program 0 from 98
    int codeAfter;     // code 3 from 10
  } cases[] = {
      {"selling an item kind nobody owns", [](const NameKey*, const int*) { return SellItem(2); }, false, 1000, 98, 10},
      {"an accessory without an ownership variable", [](const NameKey*, const int*) { return BuyAccessory(150, 400); },
       false, 1000, 98, 10},
      {"an accessory with its variable", [](const NameKey*, const int*) { return BuyAccessory(5, 400); }, true, 600, 98,
       10},
      {"fusing two where one fits under the cap",
       [](const NameKey* k, const int* c) { return FuseProgram(0, 200, k, c, 2); }, false, 1000, 98, 10},
      {"fusing one where one fits", [](const NameKey* k, const int* c) { return FuseProgram(0, 100, k, c, 1); }, true,
       900, 99, 9},
      {"a fee below zero", [](const NameKey* k, const int* c) { return FuseProgram(0, -500, k, c, 1); }, false, 1000,
       98, 10},
  };
  // Money and both stocks are set afresh for each case, because a successful trade would otherwise
  // shift the numbers of the next. From 98 programs, two more would make 100 and pass the cap of
  // 99, while one more fits and costs 100 money and one code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetMoneyField(1000);
    ClearItems();
    GetProgramStockCell(0)->count = 98;
    *GetMaterialCountCell(3) = 10;
    EXPECT_EQ(c.trade(code, one), c.ok);
    EXPECT_EQ(GetMoney(), c.moneyAfter);
    EXPECT_EQ(GetProgramStock(0), c.programAfter);
    EXPECT_EQ(GetCodeStock(3), c.codeAfter);
  }
  EXPECT_FALSE(IsAccessoryOwned(150));
  // Clears the variable first so that weapon 0 counts as not yet obtained. The last case left 1000
  // money, enough for the price of 10.
  SetGameVar(GetWeaponName(0), 0);
  EXPECT_TRUE(BuyWeapon(0, 10));
}

// Owned by key means the variable the key names: a processor (part) granted
// from a quest is owned, whatever accessory number shares its table place.
TEST_F(InventoryTest, OwnershipByKeyReadsTheVariableItNames) {
  const NameKey part = NameHash(GetPartName(3));
  EXPECT_FALSE(IsAccessoryOwnedByHash(part));
  SetGameVar("GET_ACCE003", 1);
  EXPECT_FALSE(IsAccessoryOwnedByHash(part)) << "accessory 3 is not part 3";
  GrantProcessor(3);
  EXPECT_TRUE(IsAccessoryOwnedByHash(part));
  // Key 0 and a name without a declared variable both answer as not owned.
  EXPECT_FALSE(IsAccessoryOwnedByHash(0));
  EXPECT_FALSE(IsAccessoryOwnedByHash(NameHash("no_such_variable")));
}

// Follows the money step by step. From 1000, kinds 4 and 3 cost 400 and 300 and leave 300, too
// little for a second kind 4. From 1200 that second one leaves 800 and fills the kind. Selling one
// for 40 later turns 200 into 240.
TEST_F(InventoryTest, ItemsRespectCarryLimitsPricesAndStoredKinds) {
  SetMoneyField(1000);
  EXPECT_TRUE(BuyItem(4));  // price 400
  EXPECT_TRUE(BuyItem(3));  // price 300
  EXPECT_FALSE(BuyItem(4)) << "300 left";
  EXPECT_EQ(GetMoney(), 300);
  SetMoneyField(1200);
  EXPECT_TRUE(BuyItem(4));
  EXPECT_TRUE(IsItemFull(4)) << "carry limit 2";
  EXPECT_FALSE(BuyItem(4)) << "a full kind is not sold to the player";
  EXPECT_EQ(GetMoney(), 800);
  RemoveItem(3);
  SetMoneyField(200);
  EXPECT_FALSE(BuyItem(-1));
  EXPECT_EQ(GetItemCarryLimit(-1), 0);
  EXPECT_TRUE(SellItem(4));
  EXPECT_EQ(GetMoney(), 240);
  // Kinds are counted, not pieces. Kind 3 was removed and one piece of kind 4 is left, so index 0
  // gives kind 4 and index 1 is past the end.
  EXPECT_EQ(CountOwnedItemKinds(), 1);
  EXPECT_EQ(GetNthOwnedItemKind(0), 4);
  EXPECT_EQ(GetNthOwnedItemKind(1), -1);
  RemoveItem(4);
  EXPECT_EQ(GetItemRecord(4)->unknown, 0) << "an emptied entry forgets its kind";
  EXPECT_EQ(CountOwnedItemKinds(), 0);
}

// Kinds 1 to 10 go into cells 0 to 9 with one piece each. Clearing cell 3 drops kind 4, so the
// rebuilt list has nine entries and kind 5 moves into slot 3.
TEST_F(InventoryTest, QuestItemSlotsPickUseAndShift) {
  for (int k = 1; k <= 10; ++k) {
    AddItem(k);
    *GetItemSlotCell(k - 1) = static_cast<int16_t>(k);
    GetItemRecord(k)->placed = 1;
  }
  *GetItemSlotCell(3) = 0;  // a gap: later slots move up
  GetItemRecord(11)->count = 0;
  RebuildItemSlots();
  EXPECT_EQ(CountItemSlots(), 9);
  EXPECT_EQ(GetItemSlotKind(3), 5);
  EXPECT_EQ(GetItemSlotCount(0), 1);

  // Using the last item of slot 2 moves the slots behind it down.
  UseSlotItem(2, 3);
  EXPECT_EQ(GetItemSlotKind(2), 5);
  EXPECT_EQ(GetItemSlotKind(3), 6);
  EXPECT_EQ(CountItemSlots(), 8);
  EXPECT_EQ(GetItemCount(3), 0);

  // Kind 1 already has a slot, so picking it up raises its count to 2 and takes no new one. Kinds
  // 11 and 12 then fill the two free slots, from eight to ten.
  PickUpItem(1);
  EXPECT_EQ(GetItemCount(1), 2);
  PickUpItem(11);
  PickUpItem(12);
  EXPECT_EQ(CountItemSlots(), 10);
  PickUpItem(13);  // all slots used and none holds it: nothing
  EXPECT_EQ(GetItemCount(13), 0);
  EXPECT_EQ(GetSlotCountOfKind(-1), 0);

  // The snapshot holds two pieces of kind 1. Using one leaves 1, and the restore brings the count
  // back to 2.
  SnapshotItemStock();
  UseSlotItem(0, 1);
  EXPECT_EQ(GetItemCount(1), 1);
  RestoreItemStock();
  EXPECT_EQ(GetItemCount(1), 2);
  ApplyUsedItems();
  EXPECT_EQ(GetItemRecord(1)->placed, 0);
  EXPECT_EQ(*GetItemSlotCell(0), 0) << "used up: the saved slot is cleared";
}

TEST_F(InventoryTest, ProgramsAndCodesKeepTheirCapsLevelsAndFusionCosts) {
  SetMoneyField(1000);
  GetProgramStockCell(0)->count = 98;
  EXPECT_TRUE(BuyProgram(0, 10));
  EXPECT_EQ(GetProgramStock(0), 99);
  EXPECT_FALSE(BuyProgram(0, 10));
  EXPECT_EQ(GetMoney(), 990);

  // Program 1 has default level 2 in the bound table. Its level is set to 0 first, so the return
  // to 2 after the sale can be told from a level that was left alone.
  GetProgramStockCell(1)->count = 1;
  SetProgramLevel(1, 0);
  EXPECT_TRUE(SellProgram(1, 5));
  EXPECT_EQ(GetProgramLevel(1), 2) << "the last one sold: back to the default level";
  EXPECT_FALSE(SellProgram(1, 5)) << "nothing left to sell";
  EXPECT_FALSE(SellCode(4, 5));
  EXPECT_EQ(GetMoney(), 995);
  SetProgramLevel(1, 0);
  StepProgramLevelDown(1);
  EXPECT_EQ(GetProgramLevel(1), 1) << "wraps from 0 to default - 1";

  EXPECT_EQ(FindCodeIndex(GetUpgradeCodeKey(7)), 7);
  EXPECT_EQ(FindCodeIndex(NameHash("USE_N")), -1);
  for (int k = 0; k < 6; ++k) AddCode(7);
  AddCode(8);
  // The empty place between the two codes must be passed over, not taken as the end of the recipe.
  const NameKey keys[5] = {GetUpgradeCodeKey(7), 0, GetUpgradeCodeKey(8), 0, 0};
  const int counts[5] = {3, 0, 1, 0, 0};
  EXPECT_FALSE(FuseProgram(1, 100, keys, counts, 2)) << "two fusions need two of code 8";
  AddCode(8);
  EXPECT_TRUE(HaveCodes(keys, counts, 2));
  // Two fusions use 2 * 3 = 6 of code 7 and 2 * 1 = 2 of code 8, which empties both stocks. The
  // fee covers the whole order, not one copy: 995 - 100 = 895.
  EXPECT_TRUE(FuseProgram(1, 100, keys, counts, 2));
  EXPECT_EQ(GetCodeStock(7), 0);
  EXPECT_EQ(GetCodeStock(8), 0);
  EXPECT_EQ(GetProgramStock(1), 2);
  EXPECT_EQ(GetMoney(), 895);
  EXPECT_EQ(GetNthOwnedCode(0), -1);
  RemoveCodes(9, 5);
  EXPECT_EQ(GetCodeStock(9), 0) << "never below zero";
  EXPECT_EQ(GetCodeStock(-1), 0);
}

TEST_F(InventoryTest, CostumesOpenByVariableOrDefault) {
  EXPECT_STREQ(GetCostumeName(0), "n00Cos02_00");
  EXPECT_STREQ(GetCostumeName(13), "n02Cos02_01");
  EXPECT_STREQ(GetCostumeName(104), "g13Cos02_02");
  EXPECT_FALSE(IsCostumeOpen(5));
  OpenCostume(5);
  EXPECT_TRUE(IsCostumeOpen(5));
  EXPECT_TRUE(IsCostumeOpen(105)) << "outside the table counts as open";
  EXPECT_TRUE(IsGameVarOpen(NameHash("open_by_default")));
  EXPECT_FALSE(IsGameVarOpen(NameHash(GetCostumeName(6))));
}

TEST_F(InventoryTest, PendingGrantsExpandSetsAndApplyInOrder) {
  // Division and remainder truncate toward zero: set -3 is index 61.
  const struct {
    int set, count, first, last;
  } sets[] = {{0, 28, 0, 244},   {7, 28, 7, 251}, {8, 1, 112, 112}, {9, 1, 113, 113},
              {10, 1, 122, 122}, {-3, 1, 61, 61}, {400, 0, 0, 0}};
  // The expected indices from set 8 on, and for -3, fit 112 + 10 * ((set - 8) / 2) + (set - 8) %
  // 2. For -3 that is 112 - 50 - 1 = 61.
  for (const auto& s : sets) {
    int out[28];
    ASSERT_EQ(ExpandSet(s.set, out), s.count) << s.set;
    // An empty set has no first or last entry, and out[s.count - 1] would read in front of the
    // array.
    if (s.count == 0) continue;
    EXPECT_EQ(out[0], s.first) << s.set;
    EXPECT_EQ(out[s.count - 1], s.last) << s.set;
  }

  // The first argument picks the list: 2 for part sets, 3 for programs, 4 for codes, 5 for
  // treasure sets. Repeated program grants add up, so two grants of program 4 are pending as 2.
  GrantByPickup(2, 1);
  GrantByPickup(3, 4);
  GrantByPickup(3, 4);
  GrantByPickup(4, 82);
  GrantByPickup(4, 83);  // outside: ignored
  GrantByPickup(5, 0);
  GrantByPickup(3, kPendingProgramCount);  // outside: ignored
  EXPECT_EQ(GetPending(2, 1), 1);
  EXPECT_EQ(GetPending(2, 9), 0) << "further grants are not first grants";
  EXPECT_EQ(GetPending(3, 4), 2);
  EXPECT_EQ(GetPending(4, 82), 1);
  EXPECT_EQ(GetPending(6, 0), -1);

  // The set table names treasure variables tr000..tr004 for set 0.
  const Bytes set0 = BuildEquipBlock(
      kEquipSets,
      {EquipRecord(kEquipSets, {0, int32_t(NameHash("tr000")), int32_t(NameHash("tr001")), int32_t(NameHash("tr002")),
                                int32_t(NameHash("tr003")), int32_t(NameHash("tr004"))})});
  // The set table must be bound before the grants are applied, since the treasure grant finds its
  // variable names there.
  ASSERT_TRUE(BindEquipTableBlock(kEquipSets, set0.data(), static_cast<int>(set0.size())));
  ApplyAllPending();
  EXPECT_EQ(GetProgramStock(4), 2);
  EXPECT_EQ(GetCodeStock(82), 1);
  EXPECT_TRUE(GetGameVarBool(GetPartName(1)));
  EXPECT_TRUE(GetGameVarBool(GetPartName(9)));
  EXPECT_TRUE(GetGameVarBool("tr000"));
  EXPECT_FALSE(IsAchievementUnlocked(10));
  ClearAllPending();
  EXPECT_EQ(GetPending(3, 4), 0);
  // Setting the variables directly leaves the last part as the one missing. Its grant completes
  // the list and unlocks the achievement.
  for (int i = 0; i < kPartListSize - 1; ++i) SetGameVar(GetPartName(i), 1);
  GrantProcessor(kPartListSize - 1);
  EXPECT_TRUE(IsAchievementUnlocked(10));
}

// The reset writes starting values, not plain zeros: level 9 goes back to 1, and pair (0, 4) reads
// 2.
TEST_F(InventoryTest, MenuResetGivesTheNewGameRecord) {
  SetMoneyField(777);
  GetCharaSaveRecord(3)->level = 9;
  AddPairCounter(0, 1);
  ResetGameRecordForMenu();
  EXPECT_EQ(GetMoneyField(), 0);
  EXPECT_EQ(GetCharaSaveRecord(3)->level, 1);
  EXPECT_EQ(GetPairCounter(0, 1), 1) << "the new game's bond";
  EXPECT_EQ(GetPairCounter(0, 4), 2);
}

// Level 2 of program 5 survives although its count drops to 0, unlike selling the last copy, which
// restores the default level.
TEST_F(InventoryTest, NewGameEmptiesStocksButKeepsProgramLevels) {
  SetMoneyField(777);
  AddItem(2);
  AddCode(3);
  GetProgramStockCell(5)->count = 4;
  GetProgramStockCell(5)->level = 2;
  SetPlayerName("Kael");
  SetTimeSlot(3, 15);
  GrantByPickup(4, 3);
  ResetInventoryForNewGame();
  EXPECT_EQ(GetMoney(), 0);
  EXPECT_EQ(GetItemCount(2), 0);
  EXPECT_EQ(GetCodeStock(3), 0);
  EXPECT_EQ(GetPending(4, 3), 0);
  EXPECT_EQ(GetProgramStock(5), 0);
  EXPECT_EQ(GetProgramLevel(5), 2);
  EXPECT_FALSE(IsPlayerNameSet());
  EXPECT_EQ(GetTimeSlot(), 7) << "stored directly, not through SetTimeSlot";
  EXPECT_EQ(GetHour(), 0);
  EXPECT_EQ(GetRewardKey(0), NameHash("USE_N"));
  // Programs sit one place after their number and codes 53 places after theirs: 51 + 1 = 52 and 82
  // + 53 = 135. Index 136 is past the end and gives key 0.
  EXPECT_EQ(GetRewardKey(52), NameHash("UPD_PRG_51"));
  EXPECT_EQ(GetRewardKey(135), NameHash("UPD_CODE_82"));
  EXPECT_EQ(GetRewardKey(136), 0u);
}
