/*
 * Checks the equipment, character, quest and quest event tables through the lookups the game uses.
 * The fixture binds a few equipment records per table, and tests add quest tables, texts and game
 * variables where they need them. Many answers join two sources: a record says what exists, while
 * a game variable or stock count says whether it is owned, open or cleared. Variables therefore
 * have to be installed before they are set, and event states refreshed before they are read. Bound
 * tables, the selected quest and the time slot are shared state that later calls in a test build
 * on.
 */
#include <cstring>
#include <string>

#include "base/log.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/progress.h"
#include "gamedata/text_tables.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gamedata_fixture.h"
#include "lib/database_writer.h"

namespace {

// H gives the unsigned key that lookups take, W the same bits as the signed word that records
// store.
NameKey H(const char* s) { return NameHash(s); }
int32_t W(const char* s) { return static_cast<int32_t>(NameHash(s)); }

// Counts the errors logged while it lives.
class ErrorCount {
 public:
  // Remembers the running total instead of resetting it, so counters can overlap and earlier
  // errors do not show.
  ErrorCount() : start_(LogErrorCount()) {}
  int errors() const { return static_cast<int>(LogErrorCount() - start_); }

 private:
  unsigned start_;
};

class DatabaseTablesTest : public GameDataTest {
 protected:
  // Record order matters, as tests name positions: weapon 2 is n01's and costume 2 is n00's
  // second. n01's costume lies between the two of n00, so listing by owner has to skip a record.
  void SetUp() override {
    GameDataTest::SetUp();
    ResetPlayState();
    Bind(kEquipCostumes,
         {{W("n00Cos00_00"), W("n00"), 4}, {W("n01Cos00_00"), W("n01"), 5}, {W("n00Cos00_01"), W("n00"), 6}});
    Bind(kEquipWeapons, {{W("n00Wep00_00"), W("n00"), 1, 120, 10, 7},
                         {W("n00Wep01_00"), W("n00"), 2, 150, 12, 8},
                         {W("n01Wep00_00"), W("n01"), 3}});
    Bind(kEquipTable2, {{W("n01Sub00_00"), W("n01"), 9}});
    Bind(kEquipAccessories, {{W("acc_ring"), 11}, {W("acc_charm"), 12}});
    Bind(kEquipProcessors, {{W("g00Pro00_00"), W("g00"), 13, 500, 20, 150}, {W("g00Pro01_00"), W("g00"), 14}});
    // Program ids start at 1 and positions at 0, so UPD_PRG_01 has id 2 and position 1.
    Bind(kEquipPrograms, {{1, W("UPD_PRG_00"), 3, 3}, {2, W("UPD_PRG_01"), 4, 2}});
    Bind(kEquipTable7, {{W("en00_00"), 99}});
  }
  void TearDown() override {
    for (int t = 0; t < kEquipTableCount; ++t) BindEquipTable(t, nullptr, 0);
    // Quest tables are bound by single tests only, but unbound after every one so that none
    // reaches the next.
    UnbindQuestTables();
    GameDataTest::TearDown();
  }
  // A row lists a record's leading words and may stop early, as n01's weapon does after three.
  static void Bind(int table, const std::vector<std::vector<int32_t>>& rows) {
    std::vector<Bytes> records;
    for (const auto& r : rows) records.push_back(EquipRecord(table, r));
    const Bytes block = BuildEquipBlock(table, records);
    ASSERT_TRUE(BindEquipTableBlock(table, block.data(), static_cast<int>(block.size())));
  }
};

}  // namespace

TEST_F(DatabaseTablesTest, RecordsByKeyIndexAndPositionWithDefaults) {
  // All records are looked up before the first is read, so a returned pointer, defaults included,
  // has to stay valid through later lookups.
  const struct {
    const char* what;
    const uint8_t* record;
    int offset;
    int32_t expected;
  } cases[] = {
      {"costume value", FindCostumeRecord(H("n00Cos00_01")), 8, 6},
      {"weapon attack", FindEquipRecord(H("n00Wep01_00")), kWeaponAttackOffset, 150},
      {"table 2 value", FindTable2Record(H("n01Sub00_00")), 8, 9},
      {"accessory value", FindAccessoryRecord(H("acc_charm")), 4, 12},
      {"processor rate", FindProcessorRecord(H("g00Pro00_00")), kProcessorRateOffset, 150},
      {"table 7 word", FindTable7Record(H("en00_00")), 4, 99},
      {"absent costume", FindCostumeRecord(H("nope")), 8, 0},
      {"absent weapon", FindEquipRecord(0), kWeaponAttackOffset, 0},
      // Unknown weapons and heads still name a model: "w0" (no type), "h0".
      {"absent weapon's model", FindEquipRecord(H("nope")), 8, static_cast<int32_t>(H("w0"))},
      {"absent weapon's type", FindEquipRecord(H("nope")), kWeaponFurtherOffset, -1},
      {"absent weapon's key", FindEquipRecord(H("nope")), 0, 0},
      {"absent head's model", FindTable2Record(H("nope")), 8, static_cast<int32_t>(H("h0"))},
      {"absent head's owner", FindTable2Record(H("nope")), 4, 0},
      {"absent processor", FindProcessorRecord(H("nope")), kProcessorHpOffset, 0},
      {"program default override", GetUpgradeProgramDefaultRecord(), 32, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(EquipI32(c.record, c.offset), c.expected) << c.what;
  float one;
  std::memcpy(&one, GetUpgradeProgramDefaultRecord() + 52, 4);
  EXPECT_EQ(one, 1.0f);

  EXPECT_EQ(FindCostumeIndex(H("n00Cos00_01")), 2);
  EXPECT_EQ(FindWeaponRecordIndex(H("n01Wep00_00")), 2);
  EXPECT_EQ(FindAccessoryIndex(H("acc_charm")), 1);
  EXPECT_EQ(FindUpgradeProgramIndex(H("UPD_PRG_01")), 1);
  EXPECT_EQ(FindWeaponRecordIndex(H("nope")), -1);
  // This takes the id, not the position: id 2 is the second record, whose cost at byte 8 is 4. Id
  // 3 has no record and gives null, unlike the finders by key, which give a default.
  EXPECT_EQ(EquipI32(UpgradeProgramRecord(2), 8), 4);
  EXPECT_EQ(UpgradeProgramRecord(3), nullptr);
  EXPECT_EQ(GetWeaponRecordAt(3), nullptr);
  // With false the number is a plain position in the table; with true it counts owned entries
  // only. Past the end both give key 0.
  EXPECT_EQ(GetWeaponKey(1, false), H("n00Wep01_00"));
  EXPECT_EQ(GetWeaponKey(3, false), 0u);
  EXPECT_EQ(GetProcessorKey(1, false), H("g00Pro01_00"));
  EXPECT_EQ(GetUpgradeProgramKey(0, false), H("UPD_PRG_00"));

  uint8_t set[kSetRecordSize];
  // The record is written into the caller's buffer; filling it with 0xAB first proves that the
  // zero was written and not left over.
  std::memset(set, 0xAB, sizeof set);
  FindSetRecord(set, 0);  // unbound: the zero default
  EXPECT_EQ(EquipI32(set, 0), 0);
}

TEST_F(DatabaseTablesTest, OwnedKeysCountOnlyOwnedEntries) {
  // Ownership is by weapon index: record i is owned while the variable of
  // weapon name i is set, whatever the record's key.
  std::string vars = "bit 1 g00Pro01_00 0\n";
  // Every variable starts at 0, so nothing is owned until a test sets one.
  for (int i = 0; i < 4; ++i) vars += std::string("bit 1 ") + GetWeaponName(i) + " 0\n";
  InstallVars(vars);
  EXPECT_EQ(GetWeaponKey(0, true), 0u);
  SetGameVar(GetWeaponName(0), 1);
  SetGameVar(GetWeaponName(2), 1);
  EXPECT_EQ(GetWeaponKey(0, true), H("n00Wep00_00"));
  // Weapons 0 and 2 are owned, so owned entry 1 is record 2; the unowned record 1 is passed over.
  EXPECT_EQ(GetWeaponKey(1, true), H("n01Wep00_00"));
  EXPECT_EQ(GetWeaponKey(2, true), 0u);
  // Processors go by the variable named like their key. The first processor has none and counts as
  // not owned, which makes the second one owned entry 0.
  SetGameVar("g00Pro01_00", 1);
  EXPECT_EQ(GetProcessorKey(0, true), H("g00Pro01_00"));
  // Programs have no variable: a stock count above 0 makes one owned, and the cell number is the
  // program's position.
  GetProgramStockCell(1)->count = 2;
  EXPECT_EQ(GetUpgradeProgramKey(0, true), H("UPD_PRG_01"));
  EXPECT_EQ(GetUpgradeProgramKey(1, true), 0u);
}

TEST_F(DatabaseTablesTest, ListsAndDefaultsByOwner) {
  NameKey list[8];
  EXPECT_EQ(ListCostumesOf(H("n00"), list, 8), 2);
  EXPECT_EQ(list[1], H("n00Cos00_01"));
  EXPECT_EQ(ListWeaponsOf(H("n02"), list, 8), 1);
  EXPECT_EQ(list[0], 0u) << "a single null key when the character has none";
  EXPECT_EQ(ListTable2Of(H("n01"), list, 8), 1);
  EXPECT_EQ(list[0], H("n01Sub00_00"));
  EXPECT_EQ(ListAccessories(list, 8), 2);
  // Processor lists begin with one extra entry: g00 has two records but gets three entries, the
  // last at index 2. For n00, without records, only the null key remains.
  EXPECT_EQ(ListProcessorsOf(H("n00"), list, 8), 1);
  EXPECT_EQ(list[0], 0u);
  EXPECT_EQ(ListProcessorsOf(H("g00"), list, 8), 3);
  EXPECT_EQ(list[2], H("g00Pro01_00"));

  // The second character's own accessory dresses it from a new game; a
  // second form's key of the same pattern belongs to nobody listed here.
  Bind(kEquipAccessories, {{W("acc_ring"), 11}, {W("n01Acc00_00"), 21}, {W("acc_charm"), 12}});
  // Ids from 14 on are second forms, which get a processor but no weapon or costume. Ids 15 and 27
  // get a processor key although the bound table has records for g00 only, so a default key need
  // not have a record.
  const struct {
    int id;
    NameKey weapon, costume, table2, processor, accessory;
  } defaults[] = {
      {0, H("n00Wep00_00"), H("n00Cos00_00"), 0, 0, 0},
      {1, H("n01Wep00_00"), H("n01Cos00_00"), H("n01Sub00_00"), 0, H("n01Acc00_00")},
      {14, 0, 0, 0, H("g00Pro00_00"), 0},
      {15, 0, 0, 0, H("g01Pro00_00"), 0},
      {27, 0, 0, 0, H("g13Pro00_00"), 0},
  };
  for (const auto& d : defaults) {
    // Left uninitialised, so the checks below also show that the default loadout writes the fields
    // they read.
    FormHalf half;
    MakeDefaultLoadout(GetCharaKey(d.id), &half);
    EXPECT_EQ(static_cast<NameKey>(half.weaponKey), d.weapon) << d.id;
    EXPECT_EQ(static_cast<NameKey>(half.costumeKey), d.costume) << d.id;
    EXPECT_EQ(static_cast<NameKey>(half.table2Key), d.table2) << d.id;
    EXPECT_EQ(static_cast<NameKey>(half.processorKey), d.processor) << d.id;
    EXPECT_EQ(static_cast<NameKey>(half.accessoryKeys[0]), d.accessory) << d.id;
    for (int slot = 1; slot < 5; ++slot) EXPECT_EQ(half.accessoryKeys[slot], 0) << d.id;
    for (const auto& group : half.colours) {
      EXPECT_EQ(group[6], 0);
      EXPECT_EQ(group[7], 100);
      EXPECT_EQ(group[9], 100);
    }
    FormHalf same;
    // The same loadout can be asked for by form; the second-form call counts from 0 again, so
    // kCharaCount comes off the id.
    if (d.id < kCharaCount)
      MakeDefaultLoadoutNormal(d.id, &same);
    else
      MakeDefaultLoadoutTransformed(d.id - kCharaCount, &same);
    EXPECT_TRUE(LoadoutsEqual(half, same));
    // One colour value changed from 100 to 99 has to be enough to make the loadouts differ.
    same.colours[4][9] = 99;
    EXPECT_FALSE(LoadoutsEqual(half, same));
  }
  SetDefaultWeapon(0);
  EXPECT_EQ(static_cast<NameKey>(GetCharaSaveRecord(0)->formA.weaponKey), H("n00Wep00_00"));
  // A nonzero key is planted first, otherwise the cleared costume could not be told from one never
  // touched. Id 15 is the second form of character 1, so formB of save record 1 is written.
  GetCharaSaveRecord(1)->formB.costumeKey = 5;
  SetDefaultCostume(15);
  EXPECT_EQ(GetCharaSaveRecord(1)->formB.costumeKey, 0) << "the second form has no costume";
}

TEST_F(DatabaseTablesTest, EquipmentBlocksAreCheckedAndCutToTheirTables) {
  // The block starts with the record count at byte 0 and the records' offset at byte 4; the
  // patches below change only the low byte or, for the negative count, all four.
  const Bytes good = BuildEquipBlock(kEquipAccessories, {EquipRecord(kEquipAccessories, {W("a"), 1})});
  Bytes countPast = good;
  countPast[0] = 2;
  Bytes offsetPast = good;
  offsetPast[4] = 200;
  Bytes negative = good;
  std::memset(negative.data(), 0xFF, 4);
  const struct {
    const char* what;
    Bytes data;
  } bad[] = {{"no header", Bytes(good.begin(), good.begin() + 6)},
             {"count past the end", countPast},
             {"offset past the end", offsetPast},
             {"negative count", negative}};
  for (const auto& c : bad) {
    ErrorCount log;
    EXPECT_FALSE(BindEquipTableBlock(kEquipAccessories, c.data.data(), static_cast<int>(c.data.size()))) << c.what;
    EXPECT_EQ(log.errors(), 1) << c.what;
    // A refused block leaves the fixture's two accessories in place. The character parameter and
    // quest tables behave otherwise: a refusal there leaves nothing bound.
    EXPECT_EQ(GetEquipRecordCount(kEquipAccessories), 2) << c.what << ": the bound table stays";
  }
  EXPECT_FALSE(BindEquipTableBlock(kEquipAccessories, nullptr, 0));
  EXPECT_EQ(GetEquipRecordCount(kEquipAccessories), 2);

  // More records than the table holds are cut to its capacity.
  std::vector<Bytes> many(kEquipCapacity[kEquipTable2] + 3, EquipRecord(kEquipTable2, {W("x")}));
  const Bytes big = BuildEquipBlock(kEquipTable2, many);
  ErrorCount log;
  EXPECT_TRUE(BindEquipTableBlock(kEquipTable2, big.data(), static_cast<int>(big.size())));
  // Cutting is reported once for the whole block, not for each of the three lost records, and the
  // binding still succeeds.
  EXPECT_EQ(log.errors(), 1);
  EXPECT_EQ(GetEquipRecordCount(kEquipTable2), kEquipCapacity[kEquipTable2]);
}

TEST_F(DatabaseTablesTest, AddOnCostumesAppendUpToTheSharedCapacity) {
  Bytes one;
  std::string error;
  ASSERT_TRUE(ParseEquipCosSource("n00Cos09_00 n00 9\n", &one, &error)) << error;
  ASSERT_TRUE(AppendCostumes(one.data(), static_cast<int>(one.size()), "addon"));
  // Appended costumes follow the three bound ones, so earlier positions stay as they were.
  EXPECT_EQ(FindCostumeIndex(H("n00Cos09_00")), 3);
  NameKey list[8];
  EXPECT_EQ(ListCostumesOf(H("n00"), list, 8), 3);

  // Four costumes are held by now, so a block of full capacity has four records too many. Those
  // that fit are added and the call still returns true.
  std::vector<Bytes> many(kEquipCapacity[kEquipCostumes], EquipRecord(kEquipCostumes, {W("c"), W("n05"), 1}));
  const Bytes big = BuildEquipBlock(kEquipCostumes, many);
  ErrorCount log;
  ASSERT_TRUE(AppendCostumes(big.data(), static_cast<int>(big.size()), "big"));
  EXPECT_EQ(log.errors(), 1);
  EXPECT_EQ(GetEquipRecordCount(kEquipCostumes), kEquipCapacity[kEquipCostumes]);
  EXPECT_FALSE(AppendCostumes(big.data(), 6, "cut")) << "a block without its header";
}

TEST_F(DatabaseTablesTest, CharacterKeysAndFixedTables) {
  // Ids 0 to 13 are the n forms and 14 to 27 the g forms of the same characters, so g05 is 14 + 5
  // = 19 and its normal id 5. Ids 28 to 34 have keys but are not playable and have no base name.
  EXPECT_EQ(FindCharaId(H("g05")), 19);
  EXPECT_EQ(GetCharaNormalId(H("g05")), 5);
  EXPECT_EQ(GetCharaNormalId(H("n03")), 3);
  EXPECT_EQ(GetCharaKey(28), H("n99"));
  EXPECT_EQ(GetCharaKey(34), H("n93"));
  EXPECT_EQ(GetCharaKey(35), 0u);
  EXPECT_EQ(FindCharaId(H("n50")), -1);
  EXPECT_TRUE(IsTransformedCharaKey(H("g13")));
  EXPECT_FALSE(IsTransformedCharaKey(H("n13")));
  EXPECT_TRUE(IsPlayableCharaKey(H("g00")));
  EXPECT_FALSE(IsPlayableCharaKey(H("n99")));
  EXPECT_STREQ(GetCharaBaseName(17), "g03");
  EXPECT_EQ(GetCharaBaseName(28), nullptr);

  // Only pairs with character 0 or 1 have a counter. With 0 the index is b - 1, so 0 and 13 give
  // 12; with 1 it goes on at 13 + (b - 2), so 1 and 13 give 24. The pair 0, 0 also answers 0.
  const struct {
    int a, b, index;
  } pairs[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 13, 12}, {1, 2, 13}, {1, 13, 24}, {2, 3, -1}, {0, 14, -1}};
  for (const auto& p : pairs) EXPECT_EQ(GetPairCounterIndex(p.a, p.b), p.index) << p.a << " " << p.b;

  // Steps count from 0 and rows differ in length: row 3 ends with step 9, while row 2 still has
  // step 19. Anything outside gives -1, which cannot be mistaken for a cost.
  const struct {
    int row, step, cost;
  } steps[] = {{0, 0, 100}, {2, 19, 9500}, {3, 9, 3100}, {3, 10, -1}, {1, 20, -1}, {4, 0, -1}, {0, -1, -1}};
  for (const auto& s : steps) EXPECT_EQ(GetPointStepCost(s.row, s.step), s.cost) << s.row << " " << s.step;

  // The gain rises in bands, so both sides of an edge are tried: 5 and 6, 50 and 51. Levels 0 and
  // 100 lie outside and give 0.
  const struct {
    int level, gain;
  } gains[] = {{0, 0},     {1, 100},   {5, 100},   {6, 200},   {45, 1500},
               {50, 1500}, {51, 1700}, {70, 2000}, {99, 3000}, {100, 0}};
  for (const auto& g : gains) EXPECT_EQ(GetLevelPointGain(g.level), g.gain) << g.level;

  EXPECT_STREQ(GetTransformBgmName(H("g08")), "007_theme_ScriveTeam");
  EXPECT_STREQ(GetTransformBgmName(H("g13")), "bgm003");
  EXPECT_EQ(GetTransformBgmName(H("n00")), nullptr);
  EXPECT_EQ(GetMotionOffset(0), 12);
  EXPECT_EQ(GetMotionOffset(17), 29);
  EXPECT_TRUE(IsEnemyKindEn36(H("en36_00")));
  // The whole key has to match; another variant of the same enemy number is not accepted.
  EXPECT_FALSE(IsEnemyKindEn36(H("en36_01")));
  EXPECT_TRUE(IsEnemyKindEn41To44(H("en43_00")));
  EXPECT_FALSE(IsEnemyKindEn41To44(H("en45_00")));
}

namespace {
QuestRecord Quest(const char* name, int kind, int scene) {
  // Zeroing the record leaves reward keys at 0, which means no reward, and the unused name bytes
  // at 0.
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "%s", name);
  q.kind = static_cast<uint8_t>(kind);
  q.scene = static_cast<uint8_t>(scene);
  return q;
}
}  // namespace

TEST_F(DatabaseTablesTest, QuestTablesBindAndAnswerByIndexKeyAndSelection) {
  QuestRecord a = Quest("act_s001", 0, 1), b = Quest("act_s002", 0, 1), c = Quest("act_m000", 1, 1),
              d = Quest("act_s012", 0, 2);
  std::snprintf(a.secondName, sizeof a.secondName, "Harbour");
  a.credits = 500;
  a.timeLimit = 12;
  a.panelValue = 7;
  a.rewardTotal = 1;
  a.rewardKeys[0] = W("USE_N");
  a.rewardValues[0] = 1;
  a.rewardCounts[0] = 3;
  a.onlineValue = 44;
  const Bytes quests = BuildQuestTable({a, b, c, d});
  ASSERT_TRUE(BindQuestTable(quests.data(), static_cast<int>(quests.size())));
  EXPECT_EQ(GetQuestCount(), 4);
  EXPECT_EQ(FindQuestIndex(H("act_m000")), 2);
  EXPECT_EQ(FindQuestActM000(), 2);
  EXPECT_EQ(GetQuestNameKey(3), H("act_s012"));
  EXPECT_EQ(GetQuestNameKey(4), 0u);
  EXPECT_EQ(GetQuestRewardCredits(0), 500);
  EXPECT_EQ(GetQuestRewardCredits(-1), 0);
  EXPECT_STREQ(GetQuestSecondName(0), "Harbour");
  EXPECT_EQ(GetQuestOnlineValue(0), 44);
  EXPECT_EQ(GetQuestRewardCount(0, 0), 3);
  // The reward number comes first and the quest second: this is reward 1 of quest 0, whose key was
  // left at 0.
  EXPECT_EQ(GetQuestRewardText(1, 0), nullptr) << "no key";

  // The GetSelected calls read whatever record was selected last, so they have to follow this one.
  EXPECT_EQ(SelectQuestRecord(0), GetQuestRecord(0));
  EXPECT_EQ(GetSelectedTimeLimit(), 12);
  EXPECT_EQ(GetSelectedPanelValue(), 7);
  EXPECT_EQ(GetSelectedRewardTotal(), 1);
  int value = 0;
  EXPECT_EQ(GetSelectedReward(0, &value), H("USE_N"));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(GetSelectedInfoData(), GetQuestRecord(0)->infoData);
  // Choosing an index without a record also drops the earlier selection, which is why the time
  // limit then reads 0 and not 12.
  EXPECT_EQ(SelectQuestRecord(9), nullptr);
  EXPECT_EQ(GetSelectedTimeLimit(), 0);

  InstallVars("bit 1 Op_act_s001 0\nbit 1 Op_act_s002 0\nbit 1 Op_act_m000 0\nbit 1 Op_act_s012 0\n");
  SetGameVar("Op_act_s002", 1);
  SetGameVar("Op_act_m000", 1);
  int list[8], count = 0;
  // Asking with 0 lists quests whose record says scene 1. Quest 0 is closed and quest 2, though
  // open, is of kind 1, so only quest 1 remains.
  EXPECT_EQ(GetStoryQuests(0, &count, list, 8), 1);
  EXPECT_EQ(list[0], 1) << "only open story quests of the scene";
  EXPECT_EQ(CountOpenStoryScenes(), 1);
  SetGameVar("Op_act_s012", 1);
  // Opening act_s012 adds scene 2. Scenes are counted, not quests.
  EXPECT_EQ(CountOpenStoryScenes(), 2);

  // A table that does not fit its block is refused and leaves none bound.
  Bytes cut(quests.begin(), quests.end() - 1);
  ErrorCount log;
  EXPECT_FALSE(BindQuestTable(cut.data(), static_cast<int>(cut.size())));
  EXPECT_EQ(log.errors(), 1);
  EXPECT_EQ(GetQuestCount(), 0);
  EXPECT_EQ(GetQuestRecord(0), nullptr);
  Bytes unterminated = BuildQuestTable({a});
  // The first record follows the 4-byte count, so this fills its name without leaving a
  // terminating zero, and the table is refused.
  std::memset(unterminated.data() + 4, 'x', 20);
  EXPECT_FALSE(BindQuestTable(unterminated.data(), static_cast<int>(unterminated.size())));
  // The counter runs on from the cut table above, so the second refusal brings it to 2.
  EXPECT_EQ(log.errors(), 2);
}

TEST_F(DatabaseTablesTest, QuestEventsOpenByTimeSlotAndConditions) {
  InstallVars("bit 1 Op_q_any 0\nbit 1 Op_q_slot 0\nbit 1 Op_q_cond 0\nint8 1 gate 0\n");
  QuestEvRecord any{}, slot{}, cond{};
  std::snprintf(any.name, sizeof any.name, "q_any");
  std::snprintf(slot.name, sizeof slot.name, "q_slot");
  slot.timeSlot = 2;
  std::snprintf(cond.name, sizeof cond.name, "q_cond");
  // Entries 0 to 2 stay empty, so the check may not stop at the first empty condition, or the
  // event would open while gate is still 0.
  std::snprintf(cond.conditions[3].variable, 20, "gate");
  std::snprintf(cond.conditions[3].condition, 20, ">=2");
  std::snprintf(cond.conditions[4].variable, 20, "ignored");  // no condition text: not counted
  const Bytes evs = BuildQuestEvTable({any, slot, cond});
  ASSERT_TRUE(BindQuestEvTable(evs.data(), static_cast<int>(evs.size())));
  EXPECT_EQ(GetQuestEvRecord(3), nullptr);

  // Below 6 the slot matches the value one higher, so slot 1 matches 2. Slot 6 goes by the hour
  // instead: 13 matches 1, 15 matches 2, 23 matches 6 and 0 matches 7.
  const struct {
    int slot, hour, value;
    bool in;
  } slots[] = {{1, 0, 2, true},  {0, 0, 2, false}, {6, 13, 1, true},  {6, 13, 2, false}, {6, 15, 2, true},
               {6, 23, 6, true}, {6, 0, 7, true},  {5, 23, 7, false}, {6, 12, 0, false}};
  for (const auto& s : slots) {
    SetTimeSlot(s.slot, s.hour);
    QuestEvRecord r{};
    r.timeSlot = static_cast<int16_t>(s.value);
    EXPECT_EQ(IsInTimeSlot(&r), s.in) << s.slot << " " << s.hour << " " << s.value;
  }

  SetTimeSlot(0, 0);
  // Set by hand first, so that the refresh is seen to close an event and not merely to leave it
  // closed.
  SetGameVar("Op_q_slot", 1);
  RefreshQuestEventStates();
  EXPECT_TRUE(GetGameVarBool("Op_q_any")) << "no condition counts: open";
  EXPECT_FALSE(GetGameVarBool("Op_q_slot")) << "outside its time slot: closed";
  EXPECT_FALSE(GetGameVarBool("Op_q_cond"));
  SetGameVar("gate", 2);
  // Slot 1 matches the record's value 2, and gate now meets its condition; the variables are read
  // only after another refresh.
  SetTimeSlot(1, 0);
  RefreshQuestEventStates();
  EXPECT_TRUE(GetGameVarBool("Op_q_cond"));
  EXPECT_TRUE(GetGameVarBool("Op_q_slot"));

  // The index is the position in the event table, where q_slot is the second record.
  SetQuestIndex(1);
  EXPECT_TRUE(IsCurrentQuestEvName("q_slot"));
  EXPECT_FALSE(IsCurrentQuestEvName("q_any"));
}

TEST_F(DatabaseTablesTest, RewardTextsByKeyAndOccurrenceAndClearedEventsByTheirVariables) {
  const Bytes items = BuildTextTable({{"USE_N", "Tonic"}, {"UPD_PRG_00", "Booster"}, {"USE_N", "Strong tonic"}});
  ASSERT_TRUE(InstallTextTable(kTextItemName, items.data(), static_cast<int>(items.size())));
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "act_s001");
  const int32_t keys[] = {W("USE_N"), W("UPD_PRG_00"), W("USE_N"), W("no_text"), 0};
  // Reward 0 carries 1 and so gets the second USE_N text, "Strong tonic"; reward 2 has the same
  // key with 0 and gets the first, "Tonic".
  const int32_t values[] = {1, 0, 0, 0, 0};
  for (int n = 0; n < 5; ++n) {
    q.rewardKeys[n] = keys[n];
    q.rewardValues[n] = values[n];
  }
  const Bytes quests = BuildQuestTable({q});
  ASSERT_TRUE(BindQuestTable(quests.data(), static_cast<int>(quests.size())));
  // The reward's value picks the occurrence of its key among the item texts.
  const struct {
    int reward, quest;
    const char* text;
  } rewards[] = {{0, 0, "Strong tonic"}, {1, 0, "Booster"}, {2, 0, "Tonic"},  {3, 0, nullptr},
                 {4, 0, nullptr},        {8, 0, nullptr},   {-1, 0, nullptr}, {0, 1, nullptr}};
  // The null cases are a key without a text, a zero key, reward numbers 8 and -1, and a quest that
  // is not in the table.
  for (const auto& r : rewards) {
    const char* text = GetQuestRewardText(r.reward, r.quest);
    if (r.text) {
      EXPECT_STREQ(text, r.text) << r.reward << " " << r.quest;
    } else {
      EXPECT_EQ(text, nullptr) << r.reward << " " << r.quest;
    }
  }
  // This fixture's own TearDown does not clear the texts, so the test does it.
  ClearTextTables();

  InstallVars("int8 1 ev_done 0\nint8 1 ev_open 0\n");
  // The value 2 shows that an event counts as cleared without its variable being exactly 1.
  SetGameVar("ev_done", 2);
  QuestEvRecord done{}, open{}, unknown{};
  std::snprintf(done.name, sizeof done.name, "ev_done");
  std::snprintf(open.name, sizeof open.name, "ev_open");
  std::snprintf(unknown.name, sizeof unknown.name, "ev_unknown");
  const Bytes evs = BuildQuestEvTable({done, open, unknown});
  ASSERT_TRUE(BindQuestEvTable(evs.data(), static_cast<int>(evs.size())));
  const bool cleared[] = {true, false, false, false};
  // Indices -1 and 3 lie just outside the three records and count as not cleared; i >= 0 is tested
  // first so that cleared[-1] is not read. ev_unknown has no variable and is not cleared either.
  for (int i = -1; i < 4; ++i) EXPECT_EQ(IsQuestEvCleared(i), i >= 0 && cleared[i]) << i;
}
