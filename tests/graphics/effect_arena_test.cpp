// Effect arenas (best fit in 16-byte units, alignment, merging, running out of
// space or records) and the fixed-size name tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/effect_arena.h"
#include "support/log_capture.h"

namespace {

// The tests drive an arena that hands out 16-byte units from one caller-owned buffer, and a name
// table that looks up pointers by key and text. ArenaFixture owns the buffer and the block
// records, attaches the arena to both, and reports results as unit numbers counted from the
// aligned base. A test allocates and frees through the arena, then compares the remaining free
// blocks as pairs of first unit and unit count. The buffer carries 64 spare bytes, so rounding its
// start up by at most 63 bytes still leaves room for the requested units.
struct ArenaFixture {
  explicit ArenaFixture(std::uint32_t units, std::uint32_t records = 64) : memory(units * 16 + 64) {
    // A block that starts on a 64-byte boundary, so alignment padding is predictable.
    auto address = reinterpret_cast<std::uintptr_t>(memory.data());
    base = reinterpret_cast<std::uint8_t*>((address + 63) / 64 * 64);
    // The records must have their final size before Attach, because the arena works on the
    // vector's storage and a later resize could move it.
    table.resize(records);
    ok = arena.Attach(base, units * 16, records, table.data());
  }
  // The division rounds down, so an address inside a unit gives that unit's number. The pointer
  // must lie at or after base.
  std::uint32_t Unit(const void* p) const {
    return static_cast<std::uint32_t>((static_cast<const std::uint8_t*>(p) - base) / 16);
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> FreeList() const {
    std::uint32_t f[64], c[64];
    const int n = arena.FreeBlocks(f, c, 64);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    // The loop also stops at 64, the size of the two arrays, in case the reported number of blocks
    // is larger.
    for (int i = 0; i < n && i < 64; ++i) out.emplace_back(f[i], c[i]);
    return out;
  }
  std::vector<std::uint8_t> memory;
  std::vector<EffectBlockRecord> table;
  std::uint8_t* base;
  EffectArena arena;
  bool ok;
};

using Blocks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(EffectArena, SizesInUnitsAndAlignment) {
  ArenaFixture a(100);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.arena.Alloc(0, 0), nullptr);
  void* one = a.arena.Alloc(1, 0);
  EXPECT_EQ(a.arena.used_bytes(), 16u);
  // 17 bytes round up to two units, so usage grows by 32 bytes, from 16 to 48.
  void* seventeen = a.arena.Alloc(17, 0);
  EXPECT_EQ(a.arena.used_bytes(), 48u);
  EXPECT_EQ(a.Unit(one), 0u);
  EXPECT_EQ(a.Unit(seventeen), 1u);
  // The next free unit is 3: 64-byte alignment pads by one unit to unit 4.
  void* aligned = a.arena.Alloc(16, 64);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0u);
  EXPECT_EQ(a.Unit(aligned), 4u);
  // The padding unit is charged to the aligned block: one unit of padding and one of data make 32
  // bytes, yet the block count rises by one only.
  EXPECT_EQ(a.arena.used_bytes(), 48u + 32u);
  EXPECT_EQ(a.arena.used_blocks(), 3u);
  // Freeing goes by any address inside a block.
  EXPECT_TRUE(a.arena.Free(static_cast<std::uint8_t*>(aligned) + 8));
  EXPECT_TRUE(a.arena.Free(one));
  EXPECT_TRUE(a.arena.Free(seventeen));
  // Freeing units 1-2 last closes the gap between unit 0 and units 3-99, and the freed padding
  // unit comes back too, so one block of 100 remains.
  EXPECT_EQ(a.FreeList(), (Blocks{{0, 100}}));
  EXPECT_EQ(a.arena.used_bytes(), 0u);
  int outside = 0;
  EXPECT_FALSE(a.arena.Free(&outside));
  EXPECT_FALSE(a.arena.Free(a.base + 16 * 50)) << "not handed out";
}

TEST(EffectArena, NeighboursMergeInEitherOrder) {
  for (int order = 0; order < 2; ++order) {
    ArenaFixture a(40);
    void* p[4];
    for (void*& q : p) q = a.arena.Alloc(16 * 10, 0);
    EXPECT_EQ(a.arena.Alloc(1, 0), nullptr) << "full";
    EXPECT_EQ(a.arena.free_blocks(), 0u);
    // Order 0 frees units 10-19 first, so the second block joins a free neighbour below it; order
    // 1 frees units 20-29 first, so it joins one above.
    a.arena.Free(p[order == 0 ? 1 : 2]);
    a.arena.Free(p[order == 0 ? 2 : 1]);
    EXPECT_EQ(a.FreeList(), (Blocks{{10, 20}}));
    a.arena.Free(p[3]);
    EXPECT_EQ(a.FreeList(), (Blocks{{10, 30}}));
    a.arena.Free(p[0]);
    EXPECT_EQ(a.FreeList(), (Blocks{{0, 40}}));
    EXPECT_EQ(a.arena.used_blocks(), 0u);
  }
}

TEST(EffectArena, BestFitAndExactFit) {
  ArenaFixture a(30);
  void* p[5];
  // The sizes add up to all 30 units, so later requests can be met only from the blocks freed
  // below. The blocks start at units 0, 4, 14, 16 and 20.
  const std::uint32_t sizes[5] = {4, 10, 2, 4, 10};
  for (int i = 0; i < 5; ++i) p[i] = a.arena.Alloc(16 * sizes[i], 0);
  a.arena.Free(p[1]);  // units 4-13: 10 free
  a.arena.Free(p[3]);  // units 16-19: 4 free
  EXPECT_EQ(a.FreeList(), (Blocks{{4, 10}, {16, 4}}));
  void* q = a.arena.Alloc(16 * 4, 0);
  EXPECT_EQ(a.Unit(q), 16u) << "the 4-unit block fits best";
  EXPECT_EQ(a.FreeList(), (Blocks{{4, 10}}));
  void* r = a.arena.Alloc(16 * 3, 0);
  EXPECT_EQ(a.Unit(r), 4u);
  // The 3 units come from the front of the free block at units 4-13, leaving 7 units from unit 7.
  EXPECT_EQ(a.FreeList(), (Blocks{{7, 7}}));
}

TEST(EffectArena, PaddingThatDoesNotFitIsNoCandidate) {
  ArenaFixture a(20);
  void* head = a.arena.Alloc(16, 0);     // unit 0
  void* mid = a.arena.Alloc(16 * 2, 0);  // units 1-2
  // 1 + 2 + 17 units fill the arena, so the middle block is the only candidate once it is freed.
  void* tail = a.arena.Alloc(16 * 17, 0);
  ASSERT_TRUE(head && mid && tail);
  a.arena.Free(mid);  // a free block of 2 units at unit 1 (16 bytes past a 64-byte boundary)
  // Two units fit the size, but 64-byte alignment needs three more units in front.
  EXPECT_EQ(a.arena.Alloc(16 * 2, 64), nullptr);
  EXPECT_EQ(a.FreeList(), (Blocks{{1, 2}}));
}

TEST(EffectArena, RunsOutOfRecords) {
  LogCapture log;
  ArenaFixture a(100, 3);  // the whole block and two splits
  // Each split takes one more record: after two allocations there are two used blocks and one free
  // block, which is all three records.
  EXPECT_NE(a.arena.Alloc(16, 0), nullptr);
  EXPECT_NE(a.arena.Alloc(16, 0), nullptr);
  EXPECT_EQ(a.arena.Alloc(16, 0), nullptr) << "no spare record for a split";
  EXPECT_TRUE(log.Has(LogLevel::Error, {"block records"}));
  // An exact fit needs no new record.
  EXPECT_NE(a.arena.Alloc(16 * 98, 0), nullptr);
  a.arena.Reset();
  EXPECT_EQ(a.FreeList(), (Blocks{{0, 100}}));
  EXPECT_EQ(a.arena.used_bytes(), 0u);
}

TEST(EffectArena, RecordsCarvedFromTheBlock) {
  std::vector<std::uint8_t> memory(16 * 1000 + 16);
  auto* base = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(memory.data()) + 15) / 16 * 16);
  EffectArena arena;
  ASSERT_TRUE(arena.Attach(base, 16 * 1000, 100, nullptr));
  // The 100 records take 16 bytes each, 1600 bytes or 100 units, which leaves 900 of the 1000
  // units.
  EXPECT_EQ(arena.units(), 900u);
  void* p = arena.Alloc(1, 0);
  EXPECT_EQ(p, base + 100 * 16) << "the arena manages what follows its records";
  EXPECT_FALSE(arena.Attach(base, 16 * 1000, 100, nullptr)) << "an arena with memory keeps it";
  EffectArena small;
  // Ten units cannot hold even the 100 records, so nothing would be left to manage.
  EXPECT_FALSE(small.Attach(base, 16 * 10, 100, nullptr));
  EXPECT_FALSE(small.Attach(nullptr, 100, 1, nullptr));
}

TEST(EffectNameTable, FillsRefusesAndFindsExactly) {
  LogCapture log;
  EffectNameTable table;
  std::vector<std::uint8_t> memory(EffectNameTable::MemoryBytes(256) + 16);
  void* aligned = reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(memory.data()) + 15) / 16 * 16);
  ASSERT_TRUE(table.Init(256, aligned));
  // One value more than the table holds, for the name that is refused while the table is full.
  int values[257];
  for (int i = 0; i < 256; ++i) {
    const std::string name = "fx" + std::to_string(i);
    // The loop index is stored as a word beside the pointer, and FindWord reads it back.
    ASSERT_TRUE(table.Insert(EffectNameKey(name.c_str()), name.c_str(), &values[i], static_cast<std::uint32_t>(i)));
  }
  EXPECT_FALSE(table.Insert(EffectNameKey("one more"), "one more", &values[256]));
  EXPECT_EQ(table.count(), 256);
  EXPECT_EQ(table.Find(EffectNameKey("fx17"), "fx17"), &values[17]);
  EXPECT_EQ(table.FindWord(EffectNameKey("fx200"), "fx200"), 200u);
  EXPECT_TRUE(table.Remove(EffectNameKey("fx17"), "fx17"));
  EXPECT_EQ(table.Find(EffectNameKey("fx17"), "fx17"), nullptr);
  EXPECT_TRUE(table.Insert(EffectNameKey("one more"), "one more", &values[256])) << "the removed entry is free again";

  table.Clear();
  int v = 0;
  ASSERT_TRUE(table.Insert(EffectNameKey("abc"), "abc", &v));
  EXPECT_EQ(table.Find(EffectNameKey("ABC"), "ABC"), nullptr);
  EXPECT_EQ(table.Find(EffectNameKey("abc"), "ABC"), nullptr) << "the name is compared, not only the key";
  const std::string longest(31, 'n'), too_long(32, 'n');
  EXPECT_TRUE(table.Insert(EffectNameKey(longest.c_str()), longest.c_str(), &v));
  // No refusal has been logged up to here, not even for the full table, so the message checked at
  // the end comes from the name that is too long.
  EXPECT_FALSE(log.Has(LogLevel::Error, {"refused"}));
  EXPECT_FALSE(table.Insert(EffectNameKey(too_long.c_str()), too_long.c_str(), &v));
  EXPECT_TRUE(log.Has(LogLevel::Error, {"refused", "31"}));
}

}  // namespace
