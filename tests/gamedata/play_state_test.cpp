/*
 * Checks the state of a running play session: the quest, the party slots and setups, the time
 * slot, the player name and the display options. Party slots are filled from character save
 * records, and setups are handed in whole. Both are then turned into build records by looking
 * their equipment keys up in the equip tables bound by the fixture. That is why the tables must be
 * bound before a build is made.
 */
#include "gamedata/play_state.h"

#include <cstring>
#include <string>

#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "gamedata_fixture.h"
#include "lib/database_writer.h"

namespace {

int32_t K(const char* s) { return static_cast<int32_t>(NameHash(s)); }

class PlayStateTest : public GameDataTest {
 protected:
  // Each table gets one record with its own model number, 21 to 25, so a number found in a build
  // tells which table it came from.
  void SetUp() override {
    GameDataTest::SetUp();
    ResetPlayState();
    auto bind = [](int table, const std::vector<Bytes>& records) {
      const Bytes b = BuildEquipBlock(table, records);
      // A failed assertion here leaves the lambda, not SetUp, so the remaining tables are still
      // bound.
      ASSERT_TRUE(BindEquipTableBlock(table, b.data(), static_cast<int>(b.size())));
    };
    bind(kEquipCostumes, {EquipRecord(kEquipCostumes, {K("cos"), K("n03"), 21})});
    bind(kEquipWeapons, {EquipRecord(kEquipWeapons, {K("wep"), K("n03"), 22})});
    bind(kEquipTable2, {EquipRecord(kEquipTable2, {K("sub"), K("n03"), 23})});
    bind(kEquipProcessors, {EquipRecord(kEquipProcessors, {K("pro"), K("g03"), 24})});
    bind(kEquipAccessories, {EquipRecord(kEquipAccessories, {K("acc"), 25})});
  }
  void TearDown() override {
    for (int t = 0; t < kEquipTableCount; ++t) BindEquipTable(t, nullptr, 0);
    ClearTextTables();
    GameDataTest::TearDown();
  }
};

}  // namespace

TEST_F(PlayStateTest, ResetsLeaveNoQuestAnEmptyPartyAndEmptySetups) {
  SetQuestId(4);
  CopyQuestIdToIndex();
  EXPECT_EQ(GetQuestIndex(), 4);
  SetPartySlot(0, 3, 1);
  SetPartyCount(9);
  EXPECT_EQ(GetPartyCount(), kPartySlotCount) << "the party has four slots";
  CharaSetupRecord setup{};
  setup.charaId = 5;
  SetPartySetup(2, setup);
  ResetPlayParty();
  EXPECT_EQ(GetPartyCount(), 0);
  EXPECT_EQ(GetPartySlotKey(0), 0u);
  EXPECT_EQ(GetPartySetupChara(2), -1);
  EXPECT_EQ(GetQuestIndex(), 4) << "the party reset keeps the quest";
  // The full reset also drops the quest, which the party reset kept. Slot 9 does not exist and
  // answers -1 like an empty one.
  ResetPlayState();
  EXPECT_EQ(GetQuestIndex(), -1);
  EXPECT_EQ(GetPartySetupChara(9), -1);
}

TEST_F(PlayStateTest, PartySlotsCopyTheSaveRecordAndAnswerByForm) {
  CharaSaveRecord* r = GetCharaSaveRecord(3);
  r->formA.weaponKey = K("wep");
  r->formA.costumeKey = K("cos");
  r->formA.table2Key = K("sub");
  // The accessory goes into the last of the five places, so a build that mixes up their order
  // would show.
  r->formA.accessoryKeys[4] = K("acc");
  r->formB.processorKey = K("pro");
  r->level = 17;
  SetPartySlot(1, 3, 1);
  r->level = 2;  // a copy: later changes do not reach the slot
  EXPECT_EQ(GetPartySlotChara(1), 3);
  // Character 3 in form 1 answers as character 17, and the form key follows it. The slot still
  // reports 3 as its character.
  EXPECT_EQ(GetPartySlotForm(1), 17);
  EXPECT_EQ(GetPartySlotFormByte(1), 1);
  EXPECT_EQ(GetPartySlotKey(1), GetCharaKey(3));
  EXPECT_EQ(GetPartySlotTransformedKey(1), GetCharaKey(17));
  EXPECT_EQ(GetPartySlotFormKey(1), GetCharaKey(17));
  CharaSaveRecord copy;
  GetPartySlotRecord(1, &copy);
  EXPECT_EQ(copy.level, 17);

  CharaBuildRecord b;
  MakePartySlotBuildNormal(&b, 1);
  // In word order: the key, costume 21, weapon 22, an empty word, 23 from the second table, five
  // accessories and a closing 1. The accessory in place 4 gives the 25 in the tenth word.
  const int32_t normal[11] = {K("n03"), 21, 22, 0, 23, 0, 0, 0, 0, 25, 1};
  EXPECT_EQ(std::memcmp(&b, normal, sizeof normal), 0);
  MakePartySlotBuildTransformed(&b, 1);
  EXPECT_EQ(b.key, K("g03"));
  EXPECT_EQ(b.processor, 24);
  EXPECT_EQ(b.weapon, static_cast<int32_t>(NameHash("w0")))
      << "the transformed half holds no weapon: the fallback's model";

  // An empty setup builds a null key, nine zero values and the last word 1.
  ResetPartySetups();
  MakePartyCharaBuild(&b, 0);
  const int32_t empty[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(&b, empty, sizeof empty), 0);
  CharaSetupRecord setup{};
  setup.charaId = 3;
  // The same equipment as in the slot above, so the build must come out equal to the normal one.
  // Level 9 belongs to the setup and differs from the 2 now in the save record.
  setup.form = GetCharaSaveRecord(3)->formA;
  setup.level = 9;
  setup.programSlots[11] = 6;
  SetPartySetup(0, setup);
  SetLocalPartySlot(0);
  EXPECT_EQ(GetLocalPartyChara(), 3);
  MakePartyCharaBuild(&b, 0);
  EXPECT_EQ(std::memcmp(&b, normal, sizeof normal), 0);
  int32_t progress[3];
  GetPartySetupProgress(progress, 0);
  EXPECT_EQ(progress[0], 9);
  uint8_t programs[12];
  GetPartySetupPrograms(programs, 0);
  EXPECT_EQ(programs[11], 6);
  ClearPartySetup(0);
  EXPECT_EQ(GetPartySetupChara(0), -1);
}

TEST_F(PlayStateTest, TimeSlotNamesAndStageSettings) {
  // Slot 7 is stored as 6, the highest value kept, while the hour is taken as given.
  const struct { int slot, stored; } slots[] = {{0, 0}, {6, 6}, {7, 6}};
  for (const auto& s : slots) {
    SetTimeSlot(s.slot, 21);
    EXPECT_EQ(GetTimeSlot(), s.stored) << s.slot;
    EXPECT_EQ(GetHour(), 21);
  }

  // A name longer than the field is cut to 79 characters.
  const std::string longName(120, 'a');
  SetPlayerName(longName.c_str());
  char name[kPlayerNameSize];
  GetPlayerName(name);
  EXPECT_EQ(std::string(name), longName.substr(0, kPlayerNameSize - 1));
  EXPECT_TRUE(IsPlayerNameSet());

  // Names repeat on purpose: a choice counts the entries that share a name. Choices 1 and 0 take
  // the second PLAYERNAME1 and the first PLAYERNAME2, which join to QuietFox.
  const Bytes texts = BuildTextTable(
      {{"PLAYERNAME1", "Brave"}, {"PLAYERNAME1", "Quiet"}, {"PLAYERNAME2", "Fox"}, {"PLAYERNAME2", "Owl"}});
  ASSERT_TRUE(InstallTextTable(kTextName, texts.data(), static_cast<int>(texts.size())));
  SetPlayerNameChoices(1, 0);
  SetPlayerNameFromChoice();
  GetPlayerName(name);
  EXPECT_STREQ(name, "QuietFox");

  SetStageExtraName("a_name_longer_than_twenty");
  EXPECT_EQ(std::strlen(GetStageExtraName()), static_cast<size_t>(kStageExtraNameSize - 1));
}

TEST_F(PlayStateTest, OptionBytesAreTheSystemRecordsFourDisplayBytes) {
  SetDisplayOptionA(3);
  SetDisplayOption2(4);
  SetDisplayOptionB(5);
  SetShowChatText(6);
  // The outer entries stand for n = -1 and n = 4, which lie outside the four bytes and read as 0.
  const int expected[] = {0, 3, 4, 5, 6, 0};
  for (int n = -1; n <= 4; ++n) EXPECT_EQ(GetOptionByte(n), expected[n + 1]) << n;
}
