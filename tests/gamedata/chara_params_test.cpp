/*
 * Checks the character parameter lookups and the stat calculation against a small table for n00
 * with one weapon, one processor and three programs. The fixture binds these into state that the
 * lookup functions share and takes them out again after each test. The lookups are tried alone
 * first, then through CalcCharaStats and CalcCharaParamBlock, which combine level row, points,
 * equipment and programs. The expected numbers are worked out from the fixture's rows, so a change
 * to a row there has to be carried into the cases.
 */
#include "gamedata/chara_params.h"

#include <cstring>

#include "base/log.h"
#include "gamedata_fixture.h"
#include "lib/database_writer.h"

namespace {

// Record words are int32, so a float column is stored as its bit pattern; a plain cast would turn
// 10.5f into 10.
int32_t F(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
float AsFloat(int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
// Key columns are signed words while NameHash gives the unsigned key; the cast keeps the bits, so
// both compare equal once cast alike.
int32_t K(const char* s) { return static_cast<int32_t>(NameHash(s)); }

class CharaParamsTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    // Level rows read as experience to the next level, level, hit points, attack, defence, the
    // fourth stat and the fifth base. Rows 2 and 3 hold values of 0, 20000 and 30000 on purpose,
    // to reach the floors and caps.
    CharaParamSource n00;
    n00.base = {K("n00"), 70, 30.0f, 200, 50};
    n00.levels = {{100, 1, 1000, 100, 50, 120, 10}, {300, 2, 1100, 110, 0, 20000, 0}, {900, 3, 30000, 200, 80, 0, 3}};
    n00.points = {{1, 50, 5, 5}, {2, 100, 10, 10}};
    table_ = BuildCharaParamTable({n00});
    ASSERT_TRUE(BindCharaParamTable(table_.data(), static_cast<int>(table_.size())));
    // Of these columns the tests use 30 as attack and 77 as the further value that ends up in word
    // 27 of the fighter block.
    Bind(kEquipWeapons, {EquipRecord(kEquipWeapons, {K("wep"), K("n00"), 0, 30, 10, 77})});
    // The processor gives 200 hit points, 15 defence and a rate of 150, which the fighter block
    // shows as 1.5 in word 16.
    Bind(kEquipProcessors, {EquipRecord(kEquipProcessors, {K("pro"), K("g00"), 0, 200, 15, 150})});
    // id, key, cost, level, hit-point %, attack %, defence %, effects value, override id
    Bind(kEquipPrograms, {EquipRecord(kEquipPrograms, {1, K("p1"), 1, 0, F(10), 0, 0, F(20), -1}),
                          EquipRecord(kEquipPrograms, {2, K("p2"), 1, 0, 0, F(50), 0, 0, -1}),
                          EquipRecord(kEquipPrograms, {3, K("p3"), 1, 0, F(400), 0, 0, 0, 42})});
  }
  void TearDown() override {
    UnbindCharaParamTable();
    // Equipment tables are not tied to a fixture object, so they are emptied here or the next test
    // would find these records.
    for (int t = 0; t < kEquipTableCount; ++t) BindEquipTable(t, nullptr, 0);
    GameDataTest::TearDown();
  }
  // The block is a local that is gone on return, while the tests look its records up later. A
  // failed ASSERT ends only this helper, not the test that called it.
  static void Bind(int table, const std::vector<Bytes>& records) {
    const Bytes b = BuildEquipBlock(table, records);
    ASSERT_TRUE(BindEquipTableBlock(table, b.data(), static_cast<int>(b.size())));
  }
  static CharaCalcSetup Setup(const char* key, int level, int exp, int hpPts, int atkPts, int defPts) {
    CharaCalcSetup s{};
    s.key = K(key);
    s.level = level;
    s.experience = exp;
    // One byte per stat, hit points lowest: points 2, 1, 2 pack to 0x020102. A count outside 0 to
    // 255 would spill into its neighbours.
    s.pointWord = hpPts | atkPts << 8 | defPts << 16;
    return s;
  }
  Bytes table_;
};

}  // namespace

TEST_F(CharaParamsTest, LookupsFallBackToFirstRowsAndDefaults) {
  EXPECT_EQ(GetCharaParamCount(), 1);
  EXPECT_EQ(FindLevelRow(NameHash("n00"), 2)->hp, 1100);
  EXPECT_EQ(FindLevelRow(NameHash("n00"), 50)->level, 1) << "no such level: the first row";
  EXPECT_EQ(FindLevelRow(NameHash("n05"), 2)->hp, 1000) << "absent key: the default row";
  // An absent key still yields a record that can be dereferenced, here and in FindLevelRow, so
  // neither result is tested for null.
  EXPECT_EQ(FindCharaBase(NameHash("n05"))->value4, 70);
  EXPECT_EQ(FindCharaBase(NameHash("n05"))->baseValue, 30.0f);
  EXPECT_EQ(FindCharaBase(NameHash("n00"))->key, K("n00"));
  EXPECT_EQ(GetExpToNextLevel(NameHash("n00"), 2), 300);
  // Unlike FindLevelRow, this does not fall back to the first row: an unknown level or key gives
  // 0, not 100.
  EXPECT_EQ(GetExpToNextLevel(NameHash("n00"), 99), 0);
  EXPECT_EQ(GetExpToNextLevel(NameHash("n05"), 2), 0);
  // A point row holds the total for that many points, so 2 points give 100 and not 50 + 100. A
  // count without a row gives 0.
  EXPECT_EQ(GetPointHpBonus(NameHash("n00"), 2), 100);
  EXPECT_EQ(GetPointAttackBonus(NameHash("n00"), 1), 5);
  EXPECT_EQ(GetPointDefenceBonus(NameHash("n00"), 3), 0);
  EXPECT_EQ(GetPointHpBonus(NameHash("n05"), 1), 0);
}

TEST_F(CharaParamsTest, StatsFromLevelPointsEquipmentAndPrograms) {
  struct Case {
    const char* what;
    CharaCalcSetup setup;
    CharaStats expected;
  };
  // Level 1 needs 100 experience and 40 are held, so 60 are left. Program slots take record ids,
  // which start at 1; a slot left at 0 adds nothing.
  CharaCalcSetup full = Setup("n00", 1, 40, 2, 1, 2);
  full.form.weaponKey = K("wep");
  full.form.processorKey = K("pro");
  full.programSlots[0] = 1;
  full.programSlots[1] = 2;
  // Program 3 adds 400 %, so level 3's 30000 hit points become 150000 and are held to 99999.
  CharaCalcSetup capped = Setup("n00", 3, 0, 0, 0, 0);
  capped.programSlots[0] = 3;
  CharaCalcSetup unknownWeapon = Setup("n00", 1, 0, 0, 0, 0);
  unknownWeapon.form.weaponKey = K("nope");
  const Case cases[] = {
      // 1000 + 100 + 200 = 1300, +10 %; 100 + 5 + 30 = 135, +50 %; 50 + 10 + 15
      {"everything", full, {1430.0f, 100.0f, 202.5f, 75.0f, 120.0f, 60, 1}},
      // defence 0 and fourth 20000 are held to 1 and 9999
      {"floors and caps", Setup("n00", 2, 250, 0, 0, 0), {1100.0f, 100.0f, 110.0f, 1.0f, 9999.0f, 50, 2}},
      {"level 99 has no experience left",
       Setup("n00", 99, 12345, 0, 0, 0),
       {1000.0f, 100.0f, 100.0f, 50.0f, 120.0f, 0, 99}},
      {"absent key", Setup("n05", 4, 0, 1, 1, 1), {1000.0f, 100.0f, 100.0f, 100.0f, 100.0f, 0, 4}},
      {"hit points capped after the percentage", capped, {99999.0f, 100.0f, 200.0f, 80.0f, 1.0f, 900, 3}},
      {"a weapon not in the table adds nothing", unknownWeapon, {1000.0f, 100.0f, 100.0f, 50.0f, 120.0f, 100, 1}},
  };
  for (const Case& c : cases) {
    CharaStats s;
    CalcCharaStats(&s, c.setup);
    EXPECT_FLOAT_EQ(s.hp, c.expected.hp) << c.what;
    EXPECT_FLOAT_EQ(s.fixed, c.expected.fixed) << c.what;
    EXPECT_FLOAT_EQ(s.attack, c.expected.attack) << c.what;
    EXPECT_FLOAT_EQ(s.defence, c.expected.defence) << c.what;
    EXPECT_FLOAT_EQ(s.fourth, c.expected.fourth) << c.what;
    EXPECT_EQ(s.expLeft, c.expected.expLeft) << c.what;
    EXPECT_EQ(s.level, c.expected.level) << c.what;
  }
}

TEST_F(CharaParamsTest, FighterBlockScalesAndFillsItsWords) {
  CharaCalcSetup s = Setup("n00", 1, 40, 2, 1, 2);
  s.form.weaponKey = K("wep");
  s.form.processorKey = K("pro");
  s.programSlots[0] = 1;
  s.programSlots[1] = 2;
  CharaParamBlock b;
  // The factors scale the finished stats: 1430 * 2 = 2860 in word 1 and 75 * 0.5 = 37.5 in word
  // 12. The last argument, 30, is joined by program 1's effects value of 20 to give 50 in word 5.
  CalcCharaParamBlock(&b, s, 0, 2.0f, 1.0f, 0.5f, 2.0f, 30.0f);
  const struct {
    int word;
    float value;
  } floats[] = {{1, 2860.0f}, {2, 100.0f}, {3, 100.0f}, {5, 50.0f},   {8, 0.12f},  {9, 120.0f},
                {11, 202.5f}, {12, 37.5f}, {13, 10.0f}, {14, 120.0f}, {15, 60.0f}, {16, 1.5f}};
  for (const auto& f : floats) EXPECT_FLOAT_EQ(AsFloat(b.words[f.word]), f.value) << "word " << f.word;
  EXPECT_EQ(b.words[0], 1);
  EXPECT_EQ(b.words[27], 77) << "the weapon's further value without an override";
  EXPECT_EQ(b.words[28], -1);
  EXPECT_EQ(b.words[29], -1);
  for (int w : {4, 6, 7, 10, 24, 25, 26, 31, 35}) EXPECT_EQ(b.words[w], 0) << "word " << w;

  // An override replaces the further value; the effects value is capped at
  // 100; a fifth base below 1 reads -1; defence 0 becomes 1.
  CharaCalcSetup o = Setup("n00", 2, 0, 0, 0, 0);
  o.form.weaponKey = K("wep");
  o.programSlots[0] = 3;
  o.programSlots[1] = 1;
  // Here 95 + 20 would be 115, hence the cap. Without a processor the rate in word 16 is 0.
  CalcCharaParamBlock(&b, o, 0, 1.0f, 1.0f, 1.0f, 1.0f, 95.0f);
  EXPECT_EQ(b.words[27], 42);
  EXPECT_FLOAT_EQ(AsFloat(b.words[5]), 100.0f);
  EXPECT_FLOAT_EQ(AsFloat(b.words[13]), -1.0f);
  EXPECT_FLOAT_EQ(AsFloat(b.words[12]), 1.0f);
  EXPECT_FLOAT_EQ(AsFloat(b.words[16]), 0.0f);
}

TEST_F(CharaParamsTest, BadTablesAreRefusedAndLongOnesCut) {
  // Overwrites one word of a copy of the valid table, so each case breaks a single rule. Byte 4
  // holds where the offset table lies, byte 8 its first entry, and the record starts at 12.
  auto patched = [&](size_t at, int32_t v) {
    Bytes b = table_;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  const struct {
    const char* what;
    Bytes data;
  } bad[] = {
      {"no header", Bytes(table_.begin(), table_.begin() + 4)},
      {"offset table outside", patched(4, 4000)},
      {"record offset outside", patched(8, 100000)},
      {"level rows outside", patched(12 + 8, 3000)},
      {"negative point count", patched(12 + 16, -1)},
  };
  for (const auto& c : bad) {
    const unsigned before = LogErrorCount();
    EXPECT_FALSE(BindCharaParamTable(c.data.data(), static_cast<int>(c.data.size()))) << c.what;
    EXPECT_EQ(LogErrorCount(), before + 1) << c.what;
    // A refused table also drops the one bound by SetUp, so the count falls from 1 to 0.
    EXPECT_EQ(GetCharaParamCount(), 0) << c.what;
  }
  std::vector<CharaParamSource> many(kCharaParamMax + 2);
  for (size_t i = 0; i < many.size(); ++i) many[i].base.key = static_cast<int32_t>(i + 1);
  const Bytes big = BuildCharaParamTable(many);
  EXPECT_TRUE(BindCharaParamTable(big.data(), static_cast<int>(big.size())));
  // Two records too many are left out and the binding still succeeds.
  EXPECT_EQ(GetCharaParamCount(), kCharaParamMax);
}
