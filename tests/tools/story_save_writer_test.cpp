/*
 * Builds story save images from short text sources and checks them through the accessors the game
 * itself uses. Each accepting test calls BuildStorySaveImage, passes the image to ReadBack, and
 * then queries the header, variables, characters, items and stocks. ReadBack has to come before
 * those queries, because they look at the process-wide game record and variable table, which it
 * fills from the image. The refusing test stops at the build and compares the text of the
 * exception instead.
 */
#include "lib/story_save_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_table.h"
#include "core/name_hash.h"
#include "flow/save_files.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/game_vars.h"
#include "lib/gamedata_tables.h"

namespace {

// Falls back to the current directory when the environment variable is unset, so the tests then
// have to run from the folder that holds data_src.
std::string GameDir() {
  const char* src = std::getenv("GAME_TEST_SOURCE_DIR");
  return std::string(src ? src : ".") + "/data_src/game";
}

// The slot as the game reads it back: the header, and the record put into the
// process's own with the demo variable table installed.
class StorySaveWriterTest : public ::testing::Test {
 protected:
  // The table is process-wide, so it is removed after each test, while flag_, whose bytes it was
  // installed from, still exists.
  void TearDown() override { UninstallGameVarTable(); }
  // A failed ASSERT here leaves only this helper; the calling test carries on with whatever was
  // read so far.
  void ReadBack(const Bytes& image) {
    ASSERT_EQ(image.size(), static_cast<std::size_t>(kSaveImageHeaderBlock + GetGameRecordSize()));
    // Only the struct's own bytes are copied. The record begins at kSaveImageHeaderBlock, not
    // right behind the struct.
    std::memcpy(&header_, image.data(), sizeof header_);
    std::vector<GameDataBlock> tables, texts;
    std::string error;
    ASSERT_TRUE(BuildGameDataBlocks(GameDir(), &tables, &texts, &error)) << error;
    // Moving the data into the fixture keeps it beyond this call, since the local block list is
    // destroyed on return.
    for (GameDataBlock& b : tables)
      if (b.name == "FLAG") flag_ = std::move(b.data);
    InstallGameVarTable(flag_.data(), static_cast<int>(flag_.size()));
    // Overwrites the process's own record, so a check on its former content must run before
    // ReadBack.
    std::memcpy(GetGameRecord(), image.data() + kSaveImageHeaderBlock, static_cast<std::size_t>(GetGameRecordSize()));
  }

  SaveFileHeader header_{};
  std::vector<std::uint8_t> flag_;
};

TEST_F(StorySaveWriterTest, WritesTheNewGameRecordWithTheSourcesChanges) {
  // A marker that differs from the 2 in the source, so a build that left its own record behind
  // would show.
  GetGameRecord()->storyClearCount = 77;
  const Bytes image = BuildStorySaveImage(GameDir(),
                                          "description Scene02  # the slot list's line\n"
                                          "date 2026 3 14 21 5 0\n"
                                          "var act_s001 5\n"
                                          "var Op_act_s003 3\n"
                                          "clears 2\n");
  EXPECT_EQ(GetGameRecord()->storyClearCount, 77) << "the process's own record is put back";
  ReadBack(image);
  EXPECT_STREQ(header_.title, kSaveTitle);
  EXPECT_STREQ(header_.description, "Scene02");
  EXPECT_EQ(header_.payloadLength, GetGameRecordSize());
  // The date line's fields keep their order: index 0 is the year 2026 and index 4 the minute, 5.
  EXPECT_EQ(header_.dateTime[0], 2026);
  EXPECT_EQ(header_.dateTime[4], 5);
  EXPECT_EQ(GetGameRecord()->format, kGameRecordFormat);
  EXPECT_EQ(GetGameRecord()->storyClearCount, 2);
  EXPECT_EQ(GetGameVar("act_s001"), 5);
  EXPECT_TRUE(GetGameVarBool("Op_act_s003"));
  // The source sets act_s001 but never Op_act_s001, so this value can't come from its lines.
  EXPECT_TRUE(GetGameVarBool("Op_act_s001")) << "the new game's defaults stay";
  EXPECT_EQ(GetGameVar("NowOpenScene"), 1);
}

TEST_F(StorySaveWriterTest, GivesCharactersTheirEquipmentPointsAndSteps) {
  // In the abilities line the first number is the character, and the next four are the steps
  // compared below. The item lines precede carry because an item must be owned before it can be
  // carried.
  const Bytes image = BuildStorySaveImage(GameDir(),
                                          "equip 2 A weapon n02Wep00_00\n"
                                          "equip 2 A head n02head01_00\n"
                                          "equip 2 A acc4 headAcc03_00\n"
                                          "equip 2 B parts g02Parts01_00\n"
                                          "equip 2 A costume -\n"
                                          "points 2 1234\n"
                                          "abilities 2 20 1 0 10\n"
                                          "program 1 3\n"
                                          "install n02Wep00_00 5 2\n"
                                          "item 3 2\n"
                                          "item 5 2\n"
                                          "carry 4 5 1\n"
                                          "code 7 12\n");
  ReadBack(image);
  const CharaSaveRecord* r = GetCharaSaveRecord(2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(static_cast<NameKey>(r->formA.weaponKey), NameHash("n02Wep00_00"));
  EXPECT_EQ(static_cast<NameKey>(r->formA.table2Key), NameHash("n02head01_00"));
  EXPECT_EQ(static_cast<NameKey>(r->formA.accessoryKeys[4]), NameHash("headAcc03_00"));
  // The "-" in the costume line empties the slot, which is stored as key 0.
  EXPECT_EQ(r->formA.costumeKey, 0);
  EXPECT_EQ(static_cast<NameKey>(r->formB.processorKey), NameHash("g02Parts01_00"));
  EXPECT_EQ(r->formA.processorKey, 0) << "the other form keeps its own";
  EXPECT_EQ(r->points, 1234);
  const std::uint8_t steps[4] = {20, 1, 0, 10};
  EXPECT_EQ(std::memcmp(r->abilities, steps, 4), 0);
  EXPECT_EQ(GetProgramStock(1), 3);
  // The weapon tables are the writer's: the record's slots are looked at
  // directly, and exactly one weapon holds program id 2 in its last slot.
  int holding = 0;
  for (const ProgramSlotRecord& slots : GetGameRecord()->programSlots) holding += slots.ids[5] == 2;
  EXPECT_EQ(holding, 1);
  EXPECT_EQ(GetItemCount(3), 2);
  // Carrying one of item 5 leaves the owned count at 2; the placed count is kept apart from it.
  EXPECT_EQ(GetItemCount(5), 2);
  EXPECT_EQ(FindItemSlot(5), 4);
  EXPECT_EQ(GetItemPlacedCount(5), 1);
  EXPECT_EQ(FindItemSlot(3), -1);
  EXPECT_EQ(GetCodeStock(7), 12);
}

TEST_F(StorySaveWriterTest, RefusesWhatTheSlotCannotHoldNamingTheLine) {
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"var NoSuchVariable 1\n", "line 1: unknown variable NoSuchVariable"},
      {"\nvar CheatMuteki 1\n", "line 2: CheatMuteki is not kept in the story slot"},
      {"var act_s001 six\n", "line 1: not a number: six"},
      {"clears 3x\n", "line 1: not a number: 3x"},
      {"var act_s001\n", "line 1: unknown line"},
      {"clears 1 2\n", "line 1: unknown line"},
      {"rank act_s001 6\n", "line 1: unknown line"},
      {"equip 14 A weapon n00Wep00_00\n", "line 1: no character 14"},
      {"equip 0 C weapon n00Wep00_00\n", "line 1: the form is A or B, not C"},
      {"equip 0 A acc5 faceAcc00_00\n", "line 1: no equipment slot acc5"},
      {"points 0 10000000\n", "line 1: points outside 0 to 9999999"},
      {"abilities 0 0 0 0 11\n", "line 1: distributed count outside its row: 11"},
      {"abilities 0 21 0 0 0\n", "line 1: distributed count outside its row: 21"},
      {"program 53 1\n", "line 1: program or stock out of range: 53 1"},
      {"program 0 100\n", "line 1: program or stock out of range: 0 100"},
      {"install NoSuchWeapon 0 1\n", "line 1: no such weapon, slot or program: NoSuchWeapon 0 1"},
      {"install n00Wep00_00 6 1\n", "line 1: no such weapon, slot or program: n00Wep00_00 6 1"},
      {"install n00Wep00_00 0 54\n", "line 1: no such weapon, slot or program: n00Wep00_00 0 54"},
      {"carry 10 3 0\n", "line 1: no such slot, an item not owned or already carried, or too many: 10 3 0"},
      {"item 3 2\ncarry 0 3 3\n", "line 2: no such slot, an item not owned or already carried, or too many: 0 3 3"},
      {"item 3 2\ncarry 0 3 1\ncarry 1 3 1\n", "line 3: no such slot"},
  };
  for (const auto& c : cases) {
    try {
      BuildStorySaveImage(GameDir(), c.source);
      ADD_FAILURE() << c.source << " was taken";
    } catch (const std::runtime_error& e) {
      // A substring match, so an entry may quote just the start of its message, as the last one
      // does.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.source << ": " << e.what();
    }
  }
}

}  // namespace
