// The enemy rows' drop-table entries of the database source: each
// "drop:item:amount:chance[:look]" token becomes the 8-byte entry the item
// manager reads from byte 8 of the enemy's record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/name_hash.h"
#include "gamedata/equip_tables.h"
#include "lib/database_writer.h"
#include "stage/item_ctrl.h"

namespace {

constexpr int kEnemyTable = 7;

TEST(DropEntryWords, TokensBecomeTheEntriesTheDropTableReads) {
  DatabaseBlocks blocks;
  std::string error;
  ASSERT_TRUE(
      ParseDatabaseSources("", "7 en00_00 2 drop:4:3:1000:1 drop:-1:-2:-300 - - - - - - - - - - - - - - drop:1:2:0:0\n",
                           "", &blocks, &error))
      << error;
  const Bytes& block = blocks.equip[kEnemyTable];
  ASSERT_EQ(block.size(), static_cast<std::size_t>(kEquipBlockHeader + kEquipRecordSize[kEnemyTable]));
  const std::uint8_t* record = block.data() + kEquipBlockHeader;
  std::uint32_t key = 0;
  std::memcpy(&key, record, 4);
  EXPECT_EQ(key, NameHash("en00_00"));
  DropTableEntry table[kDropTableEntries];
  static_assert(kDropTableOffset + sizeof table == 88);
  std::memcpy(table, record + kDropTableOffset, sizeof table);

  struct Want {
    int entry;
    std::int16_t itemId, amount, chance;
    std::uint8_t look;
  };
  const Want wants[] = {{0, 4, 3, 1000, 1}, {1, -1, -2, -300, 0}, {2, 0, 0, 0, 0}, {8, 0, 0, 0, 0}, {9, 1, 2, 0, 0}};
  for (const Want& w : wants) {
    const DropTableEntry& e = table[w.entry];
    EXPECT_EQ(e.itemId, w.itemId) << "entry " << w.entry;
    EXPECT_EQ(e.amount, w.amount) << "entry " << w.entry;
    EXPECT_EQ(e.chancePermille, w.chance) << "entry " << w.entry;
    EXPECT_EQ(e.lookB, w.look) << "entry " << w.entry;
    EXPECT_EQ(e.spare, 0) << "entry " << w.entry;
  }
  EXPECT_EQ(PickDropTableEntry(table), 0) << "the certain first entry";
}

TEST(DropEntryWords, MalformedTokensAndOverlongRowsAreRefused) {
  const char* bad[] = {
      "7 e drop:1:2\n",        // too few fields
      "7 e drop:1:2:3:1:9\n",  // too many
      "7 e drop:one:2:3\n",    // not a number
      "7 e drop:1::3\n",       // empty field
      "7 e drop:1:2:40000\n",  // beyond int16
      "7 e drop:1:2:3:256\n",  // look beyond a byte
      "7 e drop:1:2:3:-1\n",   // negative look
      ("7 e 0 drop:1:1:1 drop:1:1:1 drop:1:1:1 drop:1:1:1 drop:1:1:1 drop:1:1:1 drop:1:1:1 drop:1:1:1 "
       "drop:1:1:1 drop:1:1:1 drop:1:1:1\n"),  // an eleventh entry past the record
  };
  for (const char* line : bad) {
    DatabaseBlocks blocks;
    std::string error;
    EXPECT_FALSE(ParseDatabaseSources("", line, "", &blocks, &error)) << line;
    EXPECT_NE(error.find("line 1"), std::string::npos) << line << ": " << error;
  }
}

}  // namespace
