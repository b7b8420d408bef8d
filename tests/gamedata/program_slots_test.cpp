/*
 * Checks how programs are installed in weapon slots, what they add up to and how they are used up.
 * The fixture writes raw weapon and program records and binds them as tables 1 and 5. Installing
 * puts a program id and its level into a weapon's slots, and the level is shared with the
 * program's stock cell. Trimming and use work across both, so the tests set stock counts before
 * those calls.
 */
#include <cstring>

#include "gamedata/program_slots.h"
#include "gamedata/equip_tables.h"
#include "gamedata_fixture.h"

namespace {
// Ids count from 1 while stock cells count from 0, so program 1 uses cell 0.
struct ProgramCase {
  int id, cost, defaultLevel, threshold;
  float bonus[3];
  float factor;
  int overrideId;
  int consume;
};

template <typename T>
void Put(uint8_t* r, int offset, T v) {
  // Copying bytes lets a value go to any offset of the raw record, whatever the alignment of its
  // type.
  std::memcpy(r + offset, &v, sizeof v);
}
}  // namespace

class ProgramSlotsTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    std::memset(weapons_, 0, sizeof weapons_);
    for (int i = 0; i < 3; ++i) {
      uint8_t* w = weapons_ + i * kWeaponRecordSize;
      Put<int32_t>(w, 0, static_cast<int32_t>(Key(i)));
      Put<int32_t>(w, 16, 10);       // capacity
      Put<int32_t>(w, 20, 100 + i);  // value that programs may override
    }
    BindEquipTable(1, weapons_, 3);
    const ProgramCase cases[] = {
        {1, 4, 3, 0, {5, 0, 0}, 0, -1, 0},
        {2, 7, 2, 10, {0, 8, 0}, 1.5f, 5, 0},
        {3, 1, 1, 0, {0, 0, 2}, 0.5f, 9, 1},
    };
    std::memset(programs_, 0, sizeof programs_);
    for (int i = 0; i < 3; ++i) {
      uint8_t* r = programs_ + i * kProgramRecordSize;
      const ProgramCase& s = cases[i];
      Put<int32_t>(r, 0, s.id);
      Put<int32_t>(r, 8, s.cost);
      Put<int16_t>(r, 12, static_cast<int16_t>(s.defaultLevel));
      Put<int16_t>(r, 14, static_cast<int16_t>(s.threshold));
      for (int b = 0; b < 3; ++b) Put<float>(r, 16 + 4 * b, s.bonus[b]);
      Put<float>(r, 28, s.factor);
      Put<int32_t>(r, 32, s.overrideId);
      Put<int16_t>(r, 64, 1);
      Put<int16_t>(r, 66, static_cast<int16_t>(s.consume));
    }
    BindEquipTable(5, programs_, 3);
  }
  // The bound records are members of this fixture, so they are unbound before it is destroyed.
  void TearDown() override {
    BindEquipTable(1, nullptr, 0);
    BindEquipTable(5, nullptr, 0);
    GameDataTest::TearDown();
  }
  static NameKey Key(int i) { return NameHash(("wep" + std::to_string(i)).c_str()); }
  uint8_t weapons_[3 * kWeaponRecordSize];
  uint8_t programs_[3 * kProgramRecordSize];
};

// A weapon has capacity 10. Program 2 costs 7 and leaves 3, so program 1 with cost 4 is refused
// and program 3 with cost 1 fits. An unknown weapon has no capacity.
TEST_F(ProgramSlotsTest, CapacityLimitsWhatCanBeInstalled) {
  EXPECT_TRUE(CanInstallProgram(Key(0), 2));
  InstallProgram(Key(0), 0, 2);
  EXPECT_EQ(GetFreeCapacity(Key(0)), 3);
  EXPECT_FALSE(CanInstallProgram(Key(0), 1));  // 7 + 4 > 10
  EXPECT_TRUE(CanInstallProgram(Key(0), 3));
  EXPECT_FALSE(CanInstallProgram(NameHash("nothing"), 3));
  EXPECT_EQ(GetFreeCapacity(NameHash("nothing")), 0);
  // Installing does not test the capacity itself; the level comes from the copy in use.
  InstallProgram(Key(0), 1, 1);
  // The first six bytes are the program ids and the last six their levels, so slots[6] belongs to
  // slot 0.
  uint8_t slots[12];
  GetEquipProgramSlots(slots, Key(0));
  EXPECT_EQ(slots[0], 2);
  EXPECT_EQ(slots[6], 2);  // default level of program 2
  EXPECT_EQ(slots[1], 1);
  EXPECT_EQ(GetProgramStockCell(0)->level, 3);
  InstallProgram(Key(0), 6, 1);
  // Ids 0 and 54 are not installed, and slot 2 stays empty.
  InstallProgram(Key(0), 2, 0);
  InstallProgram(Key(0), 2, 54);
  GetEquipProgramSlots(slots, Key(0));
  EXPECT_EQ(slots[2], 0);
  GetEquipProgramSlots(slots, NameHash("nothing"));
  EXPECT_EQ(slots[0], 0);
  RemoveProgramFromSlot(Key(0), 1);
  EXPECT_EQ(GetEquipProgram(Key(0), 1), nullptr);
  ASSERT_NE(GetEquipProgram(Key(0), 0), nullptr);
}

// Three weapons share program 1. With a stock of 1, trimming keeps the copy in the first weapon
// and clears the other two.
TEST_F(ProgramSlotsTest, TrimKeepsInstallationsWithinTheStock) {
  for (int w = 0; w < 3; ++w) InstallProgram(Key(w), 0, 1);
  EXPECT_EQ(CountInstalledProgram(1), 3);
  GetProgramStockCell(0)->count = 1;
  TrimInstalledProgram(1);
  EXPECT_EQ(CountInstalledProgram(1), 1);
  EXPECT_NE(GetEquipProgram(Key(0), 0), nullptr);
  EXPECT_EQ(GetEquipProgram(Key(1), 0), nullptr);
  EXPECT_EQ(GetEquipProgram(Key(2), 0), nullptr);
}

// With no program the weapon's own value 101 counts. Programs 2 and 3 bring 5 and 9, and the one
// in the later slot wins.
TEST_F(ProgramSlotsTest, OverridesAndEffectsMerge) {
  EXPECT_EQ(GetEquipOverrideId(Key(1)), 101);
  InstallProgram(Key(1), 0, 2);
  InstallProgram(Key(1), 3, 3);
  EXPECT_EQ(GetEquipOverrideId(Key(1)), 9);
  uint8_t slots[12];
  GetEquipProgramSlots(slots, Key(1));
  struct Case {
    int threshold;
    float attack;
    uint8_t flagA;
  };
  // Program 2 has threshold level 10: counted below 10, not at 10.
  for (const Case& c : {Case{0, 8.0f, 1}, Case{9, 8.0f, 1}, Case{10, 0.0f, 0}}) {
    ProgramEffects e;
    InitProgramEffects(&e);
    SumProgramEffects(slots, &e, c.threshold);
    EXPECT_FLOAT_EQ(e.bonus[1], c.attack) << c.threshold;
    EXPECT_FLOAT_EQ(e.bonus[2], 2.0f);
    EXPECT_FLOAT_EQ(e.factor, 1.5f);
    EXPECT_EQ(e.overrideId, 9);
    EXPECT_EQ(e.flagA, c.flagA) << c.threshold;
  }
  int levels[6], n = 0;
  ListProgramThresholdLevels(slots, levels, &n);
  // Program 3 has threshold 0, which is not listed.
  ASSERT_EQ(n, 1);
  EXPECT_EQ(levels[0], 10);
}

TEST_F(ProgramSlotsTest, UsesConsumeMarkedProgramsFirstAndDrawOnTheStock) {
  GetProgramStockCell(0)->count = 2;
  GetProgramStockCell(2)->count = 1;
  InstallProgram(Key(0), 0, 1);
  InstallProgram(Key(0), 1, 3);
  ConsumeProgramUses(Key(0));
  uint8_t slots[12];
  GetEquipProgramSlots(slots, Key(0));
  // Only program 3 (consume mark) was used: its level 1 ran out, its stock went to 0.
  EXPECT_EQ(slots[6], 3);
  EXPECT_EQ(GetProgramStockCell(2)->count, 0);
  // The stock cell goes back to the default level 1, ready for a new copy.
  EXPECT_EQ(GetProgramStockCell(2)->level, 1);
  EXPECT_EQ(slots[1], 0);  // trimmed: no copy left
  // No program with the consume mark is left, so this use falls to program 1. Its level drops from
  // 3 to 2 in the slot and in the stock cell alike.
  ConsumeProgramUses(Key(0));
  GetEquipProgramSlots(slots, Key(0));
  EXPECT_EQ(slots[6], 2);
  EXPECT_EQ(GetProgramStockCell(0)->level, 2);
}
