// The attack chain walk: which attack an input starts now, from the ground
// and air blocks of both button classes, following the running combo's links
// (restarts, resumes, going back to the start row), with the skill and
// special inputs, the blocked starts and a walk that comes round again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/state_fixture.h"

namespace {

using chara_test::MemoryReady;

class ChainChara : public CCharacter {
 public:
  bool CanChangeState(int, int) const override { return canAttack; }
  float GetSpecialCost() const override { return skillCost; }
  void Prepare(CharaData* data) {
    Init();
    SetCharaData(data);
    maxHitPoints_ = 100.0f;
    parts_[0].current.Set(100.0f);
    work_.state = 0;
    work_.stance = 1;
  }
  void SetAir(bool air) { work_.stance = air ? 2 : 1; }
  void SetAttacking(bool on, int sub = 1) {
    work_.state = on ? 3 : 0;
    work_.subState = on ? sub : 0;
  }
  void SetGauges(float skill, float special) {
    skillGauge_ = skill;
    specialGauge_ = special;
  }
  bool canAttack = true;
  float skillCost = 40.0f;
};

struct Found {
  bool ok;
  int kind, row, column, chain;
};

class AttackChain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    data = std::make_unique<CharaData>();
    ClearCharaData(data.get());
    chara.Prepare(data.get());
  }
  void TearDown() override { chara.Release(); }

  void Put(int kind, int row, int column, int entryKind, std::int32_t mask = 0, int level = 0, int condition = 0) {
    const std::int32_t w[5] = {entryKind, row * 100 + column, level, condition, mask};
    std::memcpy(data->attack.groups[kind][row].records[column], w, sizeof w);
    if (data->attack.groupCounts[kind] < row + 1) data->attack.groupCounts[kind] = row + 1;
  }
  const std::int32_t* At(int kind, int row, int column) const {
    return reinterpret_cast<const std::int32_t*>(data->attack.groups[kind][row].records[column]);
  }
  // The running attack of chain c is entry (row, column) of its kind.
  void Running(int c, int kind, int row, int column) {
    AttackChainRecord& r = chara.EditChainRecord(c);
    r.kind = kind;
    r.block = data->attack.groups[kind][0].records[0];
    r.entry = At(kind, row, column);
    r.rowCount = data->attack.groupCounts[kind];
    r.row = row;
    r.active = 1;
    chara.SetCurrentChain(c);
    chara.SetAttacking(true);
  }
  Found Find(int input, float* cost = nullptr) {
    Found f{false, -9, -9, -9, -9};
    f.ok = chara.FindNextAttack(input, &f.kind, &f.row, &f.column, &f.chain, cost);
    return f;
  }

  std::unique_ptr<CharaData> data;
  ChainChara chara;
};

// Inputs 0 and 1 look for entry kinds 2 and 3.
constexpr int kA = 2, kB = 3, kLink = 1;

TEST_F(AttackChain, GroundComboFollowsItsLinks) {
  // Three hits of class A: each attack's mask opens column 0 of the next row.
  Put(0, 0, 0, kA, 0x1);
  Put(0, 1, 0, kA, 0x1);
  Put(0, 2, 0, kA, 0x0);
  Put(2, 0, 0, kB, 0x0);
  Found f = Find(0);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.kind, 0);
  EXPECT_EQ(f.row, 0);
  EXPECT_EQ(f.chain, 0);
  Running(0, 0, 0, 0);
  f = Find(0);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.row, 1);
  EXPECT_FALSE(chara.IsComboAtEnd());
  Running(0, 0, 2, 0);
  EXPECT_FALSE(Find(0).ok);
  // The class-B chain is not running: its start answers input 1.
  f = Find(1);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.kind, 2);
  EXPECT_EQ(f.chain, 1);
  EXPECT_FALSE(chara.IsComboAtEnd());
  Put(2, 0, 0, 0);
  EXPECT_TRUE(chara.IsComboAtEnd());
  // Not attacking, a chain record that is still active refuses every input
  // but 1.
  chara.SetAttacking(false);
  EXPECT_FALSE(Find(0).ok);
}

TEST_F(AttackChain, AirBlocksSkillsAndSpecial) {
  Put(1, 0, 0, kA);
  Put(3, 0, 0, kB);
  chara.SetAir(true);
  EXPECT_EQ(Find(0).kind, 1);
  EXPECT_EQ(Find(1).kind, 3);
  chara.SetGauges(100.0f, 100.0f);
  for (int skill : {17, 18, 19, 20, 22}) {
    const Found f = Find(skill);
    EXPECT_FALSE(f.ok) << skill;
    EXPECT_EQ(f.kind, 3) << skill;  // the last chain's kind, written all the same
    EXPECT_EQ(f.row, 0);
    EXPECT_EQ(f.column, 0);
    EXPECT_EQ(f.chain, 1);
  }
  chara.SetAir(false);
  struct Case {
    int input;
    float skill, special;
    bool ok;
    int kind, column;
  };
  const Case cases[] = {
      {22, 0.0f, 30.0f, true, 5, 0}, {22, 0.0f, 29.9f, false, 5, 0},  {17, 40.0f, 0.0f, true, 4, 0},
      {20, 40.0f, 0.0f, true, 4, 3}, {18, 39.9f, 0.0f, false, 4, -9},
  };
  for (const Case& c : cases) {
    chara.SetGauges(c.skill, c.special);
    float cost = -1.0f;
    const Found f = Find(c.input, &cost);
    EXPECT_EQ(f.ok, c.ok) << c.input << " " << c.skill << " " << c.special;
    EXPECT_EQ(f.kind, c.kind) << c.input;
    EXPECT_EQ(f.column, c.column) << c.input;
    if (c.ok && c.kind == 4) {
      EXPECT_FLOAT_EQ(cost, 40.0f);
    }
  }
}

TEST_F(AttackChain, BlockedStartsLevelsAndConditions) {
  Put(0, 0, 0, kA);
  Put(0, 0, 1, 4);  // input 2
  chara.canAttack = false;
  EXPECT_FALSE(Find(0).ok);
  const Found two = Find(2);
  EXPECT_TRUE(two.ok);
  EXPECT_EQ(two.column, 1);
  chara.canAttack = true;
  // Level 3 wants a skill level of 2; condition 11 a special gauge of 30.
  Put(0, 0, 0, kA, 0, 3);
  EXPECT_FALSE(Find(0).ok);
  chara.SetSkillLevel(2);
  EXPECT_TRUE(Find(0).ok);
  // Extreme level words from the data compare without wrapping: the lowest
  // asks for nothing, the highest for a level no character has.
  Put(0, 0, 0, kA, 0, INT32_MIN);
  EXPECT_TRUE(Find(0).ok);
  Put(0, 0, 0, kA, 0, INT32_MAX);
  EXPECT_FALSE(Find(0).ok);
  Put(0, 0, 0, kA, 0, 0, 11);
  EXPECT_FALSE(Find(0).ok);
  chara.SetGauges(0.0f, 30.0f);
  EXPECT_TRUE(Find(0).ok);
}

TEST_F(AttackChain, GoingBackToTheStartRowsNextLink) {
  // Input 4 (entry kind 6): row 0 has only links; the first leads to an empty
  // column, a mask-0 link ends its branch, the third finds the attack.
  Put(0, 0, 1, kLink, 0x2);
  Put(0, 0, 2, kLink, 0x0);
  Put(0, 0, 3, kLink, 0x8);
  Put(0, 1, 0, kA);
  Put(0, 1, 3, 6);
  Found f = Find(4);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.row, 1);
  EXPECT_EQ(f.column, 3);
  // With every link of the start row tried, the chain fails.
  Put(0, 1, 3, 0);
  EXPECT_FALSE(Find(4).ok);
}

TEST_F(AttackChain, RestartsResumesAndRowLimits) {
  // A finisher whose mask restarts at row 0 of the ground block.
  Put(0, 0, 0, kA, 0x1);
  Put(0, 1, 0, kA, 0x2000);
  Running(0, 0, 1, 0);
  Found f = Find(0);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.row, 0);
  // A resume (0x4000) goes on from the running attack's own row.
  Put(0, 1, 0, kA, 0x4000 | 0x2);
  Put(0, 1, 1, kA);
  Running(0, 0, 1, 0);
  f = Find(0);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.row, 1);
  EXPECT_EQ(f.column, 1);
  // Row counts above 26 are taken as 26, and a start row beyond the last
  // row ends the chain.
  data->attack.groupCounts[0] = 1000;
  Put(0, 25, 0, kA, 0x1);
  data->attack.groupCounts[0] = 1000;
  Running(0, 0, 25, 0);
  EXPECT_FALSE(Find(0).ok);
}

TEST_F(AttackChain, ACyclicRestartStops) {
  // Row 3's link restarts at row 0, whose link restarts again: the walk
  // would never end.
  Put(0, 0, 0, kLink, 0x2000);
  Put(0, 2, 0, kA, 0x1);
  Put(0, 3, 0, kLink, 0x2000);
  Running(0, 0, 2, 0);
  const Found f = Find(0);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.row, 0);
  EXPECT_EQ(f.column, 0);
}

}  // namespace
