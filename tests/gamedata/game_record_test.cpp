/*
 * Checks the accessors of the global game record and the repair of loaded data. The fixture starts
 * every test from a new game with no variable or event table installed. Tests write raw fields
 * through the record pointers and read them back through the accessors, or the other way round, so
 * both ends must agree on layout. Equipment checks also depend on which equipment tables are bound
 * and on ownership variables.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "core/timer.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata_fixture.h"

class GameRecordTest : public GameDataTest {};

TEST_F(GameRecordTest, SecondFormsShareTheRecordButNotTheFormHalf) {
  // Ids from 14 up are second forms: id 17 resolves to the record of 17 - 14 = 3, and 28 is the
  // first id past the end.
  EXPECT_EQ(GetCharaSaveRecord(3), GetCharaSaveRecord(17));
  EXPECT_EQ(GetCharaSaveRecord(28), nullptr);
  EXPECT_EQ(GetCharaSaveRecord(-1), nullptr);
  GetCharaSaveRecord(3)->formA.weaponKey = 111;
  GetCharaSaveRecord(3)->formB.weaponKey = 222;
  // Level, experience and abilities live in the shared part, so this is also a write to character
  // 3. Weapon keys belong to one form half: id 17 reads formB, id 3 reads formA.
  SetCharaLevelExp(17, 42, 1234);
  SetCharaAbility(17, 2, 7);
  CharaSetupRecord setup;
  ASSERT_TRUE(GetCharaSetup(17, &setup));
  EXPECT_EQ(setup.charaId, 17);
  EXPECT_EQ(setup.form.weaponKey, 222);
  EXPECT_EQ(setup.level, 42);
  EXPECT_EQ(setup.experience, 1234);
  EXPECT_EQ(setup.abilities[2], 7);
  ASSERT_TRUE(GetCharaSetup(3, &setup));
  EXPECT_EQ(setup.form.weaponKey, 111);
  EXPECT_FALSE(GetCharaSetup(28, &setup));
  EXPECT_FALSE(GetCharaSetup(0, nullptr));
}

TEST_F(GameRecordTest, SetCharaSaveRecordLeavesTheSpareBytes) {
  CharaSaveRecord src{};
  src.level = 50;
  // The source's spare bytes differ from the target's 0x11, so a plain copy of the whole struct
  // would show up as 0xAB.
  std::memset(src.spare, 0xAB, 4);
  GetCharaSaveRecord(5)->spare[0] = 0x11;
  SetCharaSaveRecord(5, &src);
  EXPECT_EQ(GetCharaSaveRecord(5)->level, 50);
  EXPECT_EQ(GetCharaSaveRecord(5)->spare[0], 0x11);
}

TEST_F(GameRecordTest, PointsAreClampedBothWays) {
  struct Case {
    int start;
    int delta;
    int expected;
  };
  // The sum is held between 0 and 9999999, so 3 - 5 gives 0, not -2. In the last case a plain int
  // addition would overflow before it could be limited.
  const Case cases[] = {{3, -5, 0}, {9999999, 1, 9999999}, {10, 5, 15}, {10, -10, 0}, {5, 2147483647, 9999999}};
  for (const Case& c : cases) {
    GetCharaSaveRecord(0)->points = c.start;
    EXPECT_EQ(AddCharaPoints(14, c.delta), c.expected) << c.start << " " << c.delta;
  }
}

TEST_F(GameRecordTest, BondRanksAndPairCounters) {
  // Pairs are unordered and numbered row by row: character 0 fills 0 to 12, so (1, 2) is 13.
  // Fourteen characters make 13 + 12 + ... + 1 = 91 pairs, the last at 90.
  EXPECT_EQ(PairIndex(0, 1), 0);
  EXPECT_EQ(PairIndex(13, 12), 90);
  EXPECT_EQ(PairIndex(1, 2), 13);
  struct Case {
    int counter;
    int rank;
  };
  // The rank is the counter plus one, capped at 10, so 8 gives 9 while both 9 and 255 give 10.
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{8, 9}, Case{9, 10}, Case{255, 10}}) {
    GetGameRecord()->pairCounters[PairIndex(6, 9)] = c.counter;
    EXPECT_EQ(GetBondRank(9, 6), c.rank) << c.counter;
  }
  EXPECT_EQ(GetBondRank(4, 4), 1);
  // The loop leaves this counter at 255, its ceiling, so one more count must not wrap it to 0.
  AddPairCounter(9, 6);
  EXPECT_EQ(GetPairCounter(6, 9), 255);
  AddPairCounter(2, 2);  // same character: nothing to count
  EXPECT_EQ(GetPairCounter(2, 2), 0);
}

TEST_F(GameRecordTest, PlayTimeIsCappedAndSplit) {
  GetGameRecord()->playTime = kPlayTimeCap + 1000.0f;
  AddPlayTime();
  EXPECT_EQ(GetPlayTime(), kPlayTimeCap);
  GetGameRecord()->playTime = 10.0f;
  AddPlayTime();
  EXPECT_EQ(GetPlayTime(), 10.0f + GetFrameStep60());

  // Play time counts sixtieths of a second: 3600 / 60 is 60 seconds, which carries into one full
  // minute.
  GetGameRecord()->playTime = 3600.0f;
  int s = -1, m = -1, h = -1;
  EXPECT_EQ(SplitPlayTime(&s, &m, &h), 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(h, 0);
  GetGameRecord()->playTime = 60.0f * 3725 + 30;  // 1 h 2 min 5 s and a half
  // The return value is the leftover fraction in hundredths: 223530 / 60 is 3725.5 seconds, so 50
  // remains after 3600 + 120 + 5.
  EXPECT_EQ(SplitPlayTime(&s, &m, &h), 50);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 5);
  int only = -1;
  // Without places for minutes and hours nothing is carried out of the seconds, so they hold the
  // whole 3725.
  SplitPlayTime(&only, nullptr, nullptr);
  EXPECT_EQ(only, 3725);
}

TEST_F(GameRecordTest, CountersMoneyAndBits) {
  SetStoryClearCount(12);
  // A clear count above the range is refused and the old 12 stays, unlike the points below, which
  // are clamped.
  SetStoryClearCount(1000000);
  EXPECT_EQ(GetStoryClearCount(), 12);
  GetGameRecord()->multiClearCount = 999998;
  AddMultiClearCount();
  AddMultiClearCount();
  EXPECT_EQ(GetGameRecord()->multiClearCount, 999999);
  EXPECT_TRUE(HasTotalClears(999999 + 12));
  AddMultiPoints(-5);
  EXPECT_EQ(GetMultiPoints(), 0);
  AddMultiPoints(2000000);
  EXPECT_EQ(GetMultiPoints(), 999999);
  SetWeaponOwnedBit(85);
  EXPECT_TRUE(IsWeaponOwnedBit(85));
  // 85 is 2 * 32 + 21, hence bit 21 of the third word.
  EXPECT_EQ(GetGameRecord()->weaponBits[2], 1u << 21);
  SetAccessoryOwnedBit(-1);
  EXPECT_FALSE(IsAccessoryOwnedBit(-1));
  EXPECT_EQ(GetItemSlotCell(10), nullptr);
  EXPECT_EQ(GetProgramStockCell(53), nullptr);
  SetItemSlot(4, 7);
  EXPECT_EQ(FindItemSlot(7), 4);
  EXPECT_EQ(FindItemSlot(-1), -1);
}

TEST_F(GameRecordTest, UnlockNoticesMatchKeyAndKind) {
  SetUnlockNoticeCount(2);
  *GetUnlockNoticeEntry(0) = {1, 0xAAAA};
  *GetUnlockNoticeEntry(1) = {4, 0xBBBB};
  EXPECT_TRUE(FindUnlockNotice(0xBBBB, -1));
  EXPECT_TRUE(FindUnlockNotice(0xBBBB, 4));
  EXPECT_FALSE(FindUnlockNotice(0xBBBB, 1));
  EXPECT_EQ(GetUnlockNoticeEntry(100), nullptr);
  ClearUnlockNotices();
  EXPECT_FALSE(FindUnlockNotice(0xAAAA, -1));
}

TEST_F(GameRecordTest, NewGameDefaults) {
  InstallVars("int32 1 Story 7 1\nint32 2 Sys 3\n");
  SetGameVar("Story", 99);
  SetGameVar("Sys", 99);
  SetCheatSwitch(2, 1);
  InitGameRecord(false);
  const GameRecord* r = GetGameRecord();
  EXPECT_EQ(r->format, 100);
  EXPECT_EQ(GetGameVar("Story"), 7);
  EXPECT_EQ(GetGameVar("Sys"), 3);
  EXPECT_EQ(GetCheatSwitch(2), 0);
  for (const CharaSaveRecord& c : r->charas) {
    EXPECT_EQ(c.level, 1);
    EXPECT_EQ(c.unknown292, 1);
    EXPECT_EQ(c.formA.colours[4][7], 100);
    EXPECT_EQ(c.formB.colours[0][6], 0);
  }
  EXPECT_EQ(GetPairCounter(0, 4), 2);
  EXPECT_EQ(GetPairCounter(3, 9), 1);
  EXPECT_EQ(GetPairCounter(0, 2), 0);
  // Keeping progress only resets the story bank, honouring keep marks.
  SetGameVar("Story", 50);
  GetGameRecord()->money = 1234;
  InitGameRecord(true);
  EXPECT_EQ(GetGameVar("Story"), 50);
  EXPECT_EQ(GetGameRecord()->money, 1234);
}

TEST_F(GameRecordTest, LoadedEquipmentFallsBackToTheFirstOwnedChoice) {
  InstallVars("bit 1 n03Wep00_00 0\nbit 1 n03Wep01_00 0\n");
  // Weapon table: two weapons of character 3.
  uint8_t weapons[2 * kWeaponRecordSize] = {};
  const int32_t rows[2][2] = {{static_cast<int32_t>(NameHash("n03Wep00_00")), static_cast<int32_t>(GetCharaKey(3))},
                              {static_cast<int32_t>(NameHash("n03Wep01_00")), static_cast<int32_t>(GetCharaKey(3))}};
  for (int i = 0; i < 2; ++i) std::memcpy(weapons + i * kWeaponRecordSize, rows[i], 8);
  BindEquipTable(1, weapons, 2);
  FormHalf& a = GetCharaSaveRecord(3)->formA;
  a.weaponKey = rows[1][0];  // listed but not owned
  a.accessoryKeys[0] = 12345;
  ValidateCharaEquipment();
  // The fallback is the character's first row, even though neither ownership bit has been set.
  EXPECT_EQ(a.weaponKey, rows[0][0]);
  // No accessory table is bound, so the accessory cannot be judged and stays.
  EXPECT_EQ(a.accessoryKeys[0], 12345);
  SetGameVar("n03Wep01_00", 1);
  a.weaponKey = rows[1][0];
  ValidateCharaEquipment();
  EXPECT_EQ(a.weaponKey, rows[1][0]);
  // The fixture unbinds no equipment tables, so the test does it itself before its local buffer
  // goes out of scope.
  BindEquipTable(1, nullptr, 0);
}

// With the accessory table bound, an accessory the story slot does not own
// leaves its slot, except the one the character is dressed in from a new
// game, which is its own.
TEST_F(GameRecordTest, UnownedAccessoriesLeaveButACharactersOwnStays) {
  const int32_t rows[2][2] = {{static_cast<int32_t>(NameHash("faceAcc02_00")), 1},
                              {static_cast<int32_t>(NameHash("n03Acc00_00")), 2}};
  uint8_t accessories[sizeof rows] = {};
  std::memcpy(accessories, rows, sizeof rows);
  BindEquipTable(3, accessories, 2);
  FormHalf& a = GetCharaSaveRecord(3)->formA;
  // No ownership variable is defined here, so a key can stay only by being the character's own:
  // n03Acc00_00 passes for character 3 and is removed from character 4.
  a.accessoryKeys[0] = rows[1][0];
  a.accessoryKeys[1] = rows[0][0];
  FormHalf& other = GetCharaSaveRecord(4)->formA;
  other.accessoryKeys[2] = rows[1][0];
  ValidateCharaEquipment();
  EXPECT_EQ(a.accessoryKeys[0], rows[1][0]) << "its own";
  EXPECT_EQ(a.accessoryKeys[1], 0) << "not owned";
  EXPECT_EQ(other.accessoryKeys[2], 0) << "another character's own is not this one's";
  BindEquipTable(3, nullptr, 0);
}

// With no equipment table bound a loaded loadout cannot be judged: every
// costume, weapon and accessory key stays as it was saved, in both form halves.
TEST_F(GameRecordTest, LoadedEquipmentStaysAsSavedWhileNoTableIsBound) {
  InstallVars("bit 1 n05Wep00_00 0\n");
  BindEquipTable(1, nullptr, 0);
  for (int i = 0; i < kCharaCount; ++i) {
    CharaSaveRecord* r = GetCharaSaveRecord(i);
    for (FormHalf* half : {&r->formA, &r->formB}) {
      half->costumeKey = 1000 + i;
      half->weaponKey = static_cast<int32_t>(NameHash("n05Wep00_00"));  // defined, not owned
      for (int k = 0; k < 5; ++k) half->accessoryKeys[k] = 2000 + 10 * i + k;
    }
  }
  const GameRecord before = *GetGameRecord();
  ValidateCharaEquipment();
  EXPECT_EQ(std::memcmp(GetGameRecord(), &before, sizeof before), 0);
}

TEST_F(GameRecordTest, SanitizeClampsLoadedValuesAndRefusesForeignRecords) {
  GameRecord bad = *GetGameRecord();
  // NaN is false in every ordered comparison, so it has to be handled apart from the range limits
  // and ends as 0.
  bad.playTime = std::numeric_limits<float>::quiet_NaN();
  bad.charas[2].level = 500;
  bad.charas[2].abilities[1] = 200;
  bad.charas[2].points = -7;
  bad.unlockNoticeCount = 1000;
  bad.programSlots[5].ids[0] = 200;
  bad.programSlots[5].levels[0] = 9;
  bad.programStock[3].count = 250;
  bad.itemSlots[9] = 77;
  bad.itemSlots[8] = -3;
  bad.multiRank = 40;
  bad.money = -1;
  bad.pairCounters[90] = 9000;
  ASSERT_TRUE(SanitizeGameRecord(&bad));
  EXPECT_EQ(bad.playTime, 0.0f);
  EXPECT_EQ(bad.charas[2].level, 99);
  EXPECT_EQ(bad.charas[2].abilities[1], 20);
  EXPECT_EQ(bad.charas[2].points, 0);
  EXPECT_EQ(bad.unlockNoticeCount, 100);
  // Quantities are pulled to the nearest limit, but an id out of range names nothing and becomes
  // 0, taking its level with it.
  EXPECT_EQ(bad.programSlots[5].ids[0], 0);
  EXPECT_EQ(bad.programSlots[5].levels[0], 0);
  EXPECT_EQ(bad.programStock[3].count, 99);
  EXPECT_EQ(bad.itemSlots[9], 0);
  EXPECT_EQ(bad.itemSlots[8], 0);
  EXPECT_EQ(bad.multiRank, 9);
  EXPECT_EQ(bad.money, 0);
  EXPECT_EQ(bad.pairCounters[90], 255);
  bad.format = 7;
  // A record whose format is not 100 must be refused without any change, so a copy is compared
  // byte for byte afterwards.
  const GameRecord copy = bad;
  EXPECT_FALSE(SanitizeGameRecord(&bad));
  EXPECT_EQ(std::memcmp(&copy, &bad, sizeof bad), 0);
}
