// Treasures on the real progress and inventory rules: the states a treasure
// passes through as its materials are found and it is claimed, and the claim
// that pays its rewards once, each within its cap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/inventory.h"
#include "gamedata/progress.h"
#include "lib/database_writer.h"
#include "storymenu/treasure_rules.h"

namespace {

// Fixture with a table of two treasures on real game variables. Treasure 0 can be claimed, and
// some of its rewards pass a cap or name a kind that does not exist; treasure 1 copies those
// rewards but its claim cannot be recorded.
class TreasureRulesTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    std::string vars = "bit 1 n00Wep01_00 0\nbit 1 GET_ACCE005 0\nbit 1 " + std::string(GetCostumeName(3)) + " 0\n";
    for (int s = 0; s < 2; ++s) {
      vars += "bit 1 TreasureSet0" + std::to_string(s) + " 0\n";
      for (int m = 0; m < 5; ++m) vars += "bit 1 tr0" + std::to_string(s) + std::to_string(m) + " 0\n";
    }
    InstallVars(vars);
    TreasureRecord rich{};
    rich.obtainedKey = NameHash("TreasureSet00");
    for (int m = 0; m < 5; ++m) rich.materialKeys[m] = NameHash(("tr00" + std::to_string(m)).c_str());
    rich.credits = 5000;
    rich.points = 3;
    rich.weaponKeys[0] = NameHash("n00Wep01_00");
    // The zeroed record would leave 0 in both arrays, so the entries become -1 before entry 4 and
    // entry 9 get the one accessory and the one costume expected below.
    for (int& a : rich.accessories) a = -1;
    for (int& c : rich.costumeParts) c = -1;
    rich.accessories[4] = 5;
    rich.items[0] = {1, 50};   // far past the kind's maximum
    rich.items[1] = {19, 1};   // no such kind
    // The record holds a code one higher than its stock index: the 3 here is checked as
    // GetCodeStock(2).
    rich.codes[2] = {3, 200};  // code 2, past 99
    rich.codes[3] = {84, 1};   // no such code
    rich.costumeParts[9] = 3;
    // Treasure 1 names a claim variable that does not exist.
    TreasureRecord broken = rich;
    broken.obtainedKey = NameHash("NoSuchVariable");
    for (int m = 0; m < 5; ++m) broken.materialKeys[m] = NameHash(("tr01" + std::to_string(m)).c_str());
    std::vector<Bytes> records;
    for (const TreasureRecord* r : {&rich, &broken}) {
      // The record's bytes are copied into 32-bit words; its size must be a multiple of 4, or the
      // copy would run past the vector.
      std::vector<int32_t> words(sizeof(TreasureRecord) / 4);
      std::memcpy(words.data(), r, sizeof *r);
      records.push_back(EquipRecord(kEquipSets, words));
    }
    block_ = BuildEquipBlock(kEquipSets, records);
    ASSERT_TRUE(BindEquipTableBlock(kEquipSets, block_.data(), static_cast<int>(block_.size())));
  }
  void TearDown() override {
    BindEquipTable(kEquipSets, nullptr, 0);
    GameDataTest::TearDown();
  }
  // Finds the first n materials of treasure t, so FindMaterials(0, 2) finds materials 0 and 1.
  static void FindMaterials(int t, int n) {
    for (int m = 0; m < n; ++m) ObtainTreasure(t * kTreasuresPerSet + m);
  }
  Bytes block_;
};

TEST_F(TreasureRulesTest, StatesFollowMaterialsAndClaim) {
  const struct {
    int found;
    bool claim;
    bool named;
    TreasureState state;
  } cases[] = {
      {0, false, false, TreasureState::kIncomplete},
      {2, false, true, TreasureState::kIncomplete},
      {5, false, true, TreasureState::kComplete},
      {5, true, true, TreasureState::kClaimed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    // Each row starts from a cleared record and variable bank, or the materials of the row before
    // would still count.
    InitGameRecord(false);
    ResetGameVarBank(1, false);
    FindMaterials(0, c.found);
    if (c.claim) {
      ASSERT_TRUE(ClaimTreasure(0));
    }
    EXPECT_EQ(HasTreasureMaterial(0), c.named);
    EXPECT_EQ(IsTreasureMaterialFound(0, 1), c.found > 1);
    EXPECT_EQ(GetTreasureState(0), c.state);
  }
  EXPECT_EQ(GetTreasureRecord(0).credits, 5000);
  EXPECT_EQ(GetTreasureRecord(25).credits, 0) << "outside the table: a zero record";
}

TEST_F(TreasureRulesTest, ClaimPaysOnceWithinCaps) {
  EXPECT_FALSE(ClaimTreasure(0)) << "incomplete";
  FindMaterials(0, 5);
  // There is room for 1000 of the 5000 credits, and counts of 8 and 90 meet rewards of 50 and 200,
  // so money, item and code must all stop at their caps.
  SetMoneyField(kMoneyMax - 1000);
  GetItemRecord(1)->count = 8;
  *GetMaterialCountCell(2) = 90;
  const int firstBefore = GetCharaPoints(0), lastBefore = GetCharaPoints(13);
  ASSERT_TRUE(ClaimTreasure(0));
  EXPECT_EQ(GetMoney(), kMoneyMax);
  EXPECT_EQ(GetCharaPoints(0), firstBefore + 3);
  EXPECT_EQ(GetCharaPoints(13), lastBefore + 3);
  EXPECT_TRUE(IsWeaponOwned(1));
  EXPECT_TRUE(IsAccessoryOwned(5));
  EXPECT_EQ(GetItemCount(1), GetItemCarryLimit(1));
  EXPECT_EQ(GetCodeStock(2), kStockMax);
  EXPECT_TRUE(IsCostumeOpen(3));
  EXPECT_EQ(GetTreasureState(0), TreasureState::kClaimed);
  // A second claim pays nothing.
  SetMoneyField(0);
  // From 0 any second payment would show; at the cap it could not.
  EXPECT_FALSE(ClaimTreasure(0));
  EXPECT_EQ(GetMoney(), 0);
  EXPECT_EQ(GetCharaPoints(0), firstBefore + 3);
}

TEST_F(TreasureRulesTest, ClaimThatCannotBeRecordedPaysNothing) {
  FindMaterials(1, 5);
  ASSERT_EQ(GetTreasureState(1), TreasureState::kComplete);
  SetMoneyField(0);
  // All five materials are found, so only the unknown claim variable stops the claim. The second
  // call checks that the first failure changed nothing that would let a retry pay.
  EXPECT_FALSE(ClaimTreasure(1));
  EXPECT_FALSE(ClaimTreasure(1));
  EXPECT_EQ(GetMoney(), 0);
  EXPECT_FALSE(IsWeaponOwned(1));
}

}  // namespace
