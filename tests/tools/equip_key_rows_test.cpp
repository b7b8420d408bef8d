// The demo data's equipment rows made from the game's key lists: list order
// first (a weapon's record index is its number), a given line keeping its
// words at its key's place, other lines after.
#include "lib/equip_key_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/name_hash.h"
#include "gamedata/equip_tables.h"
#include "gamedata/inventory.h"
#include "lib/database_writer.h"
#include "storymenu/equip_text_lookups.h"

namespace {

// Parses small database sources and reads the resulting table blocks back as raw 32-bit words.
// Word skips the block header, then whole records, then words, so record 0, word 1 lies four bytes
// past the header; Count takes the row count from the block's first word. Both copy bytes instead
// of casting, so alignment doesn't matter, and neither checks bounds, so the row count is asserted
// before records are read.
std::int32_t Word(const Bytes& block, int table, int record, int word) {
  std::int32_t v = 0;
  const std::size_t at = kEquipBlockHeader + static_cast<std::size_t>(record * kEquipRecordSize[table] + word * 4);
  std::memcpy(&v, block.data() + at, 4);
  return v;
}
std::int32_t Count(const Bytes& block) {
  std::int32_t v = 0;
  std::memcpy(&v, block.data(), 4);
  return v;
}

TEST(EquipKeyRows, ListedKeysComeFirstInListOrderAndGivenLinesKeepTheirWords) {
  DatabaseBlocks blocks;
  std::string error;
  ASSERT_TRUE(ParseDatabaseSources("",
                                   "1 spare_weapon n00 0 1 1 0\n"
                                   "1 n00Wep01_00 n00 1 999 12 1\n"
                                   "keys weapon\n"
                                   "keys parts\n",
                                   "", &blocks, &error))
      << error;
  const Bytes& weapons = blocks.equip[1];
  // One extra row, not two: n00Wep01_00 merges into its listed key, and only spare_weapon is
  // added.
  ASSERT_EQ(Count(weapons), kWeaponKeyCount + 1);
  for (int i = 0; i < kWeaponKeyCount; ++i)
    ASSERT_EQ(static_cast<NameKey>(Word(weapons, 1, i, 0)), NameHash(GetWeaponName(i))) << "record " << i;
  // The byte offset divided by four gives the word index.
  EXPECT_EQ(Word(weapons, 1, 1, kWeaponAttackOffset / 4), 999) << "the given line's words";
  EXPECT_EQ(static_cast<NameKey>(Word(weapons, 1, 0, 1)), NameHash("n00")) << "the owner from the key";
  // Comes after the listed keys although its line stands first in the source.
  EXPECT_EQ(static_cast<NameKey>(Word(weapons, 1, kWeaponKeyCount, 0)), NameHash("spare_weapon"));
  // The parts list's leading empty key has no row.
  EXPECT_EQ(Count(blocks.equip[4]), kPartsKeyCount - 1);
  // Row 0 holds key 1, as the empty key 0 is skipped.
  EXPECT_EQ(static_cast<NameKey>(Word(blocks.equip[4], 4, 0, 0)), NameHash(GetEquipKey(kEquipKeyParts, 1)));
  EXPECT_EQ(Count(blocks.equip[0]), 0) << "a kind not asked for gets no rows";

  // An unknown kind, a missing kind and a kind whose table can't hold its list each fail the
  // parse.
  EXPECT_FALSE(ParseDatabaseSources("", "keys boots\n", "", &blocks, &error));
  EXPECT_NE(error.find("boots"), std::string::npos) << error;
  EXPECT_FALSE(ParseDatabaseSources("", "keys\n", "", &blocks, &error));
  EXPECT_FALSE(ParseDatabaseSources("", "keys head\n", "", &blocks, &error)) << "the heads' table is too small";
}

}  // namespace
