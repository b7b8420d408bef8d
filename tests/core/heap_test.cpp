/*
 * Checks a heap that hands out memory in 16-byte units and tracks its blocks in a fixed table of
 * nodes, then the CMemory calls that tie a block to a MemAllocInfo record. The heap tests read the
 * free and used lists directly, because placement, merging and node use are what they check. The
 * record tests follow a record as it takes, replaces and gives up its block. There is one shared
 * heap, so HeapInit must come before the first allocation and HeapRelease before the next
 * HeapInit.
 */
#include "core/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/log.h"

namespace {

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CMemory::HeapInit());
    // Counted from here on, so errors logged before the test body do not matter.
    LogResetErrorCount();
  }
  void TearDown() override { CMemory::HeapRelease(); }

  static BlockHeap& heap() { return CMemory::Heap(); }
  static std::uint32_t UnitOf(const void* p) {
    // Shifting by 4 divides the byte distance by the 16-byte unit; unit 0 is the first one after
    // the node table.
    return static_cast<std::uint32_t>((static_cast<const std::uint8_t*>(p) - heap().data_base()) >> 4);
  }
  void* Alloc(std::uint32_t units) { return heap().Alloc(std::int64_t{units} * 16, 0, nullptr); }
  void Free(void* p) {
    HeapBlockNode* n = heap().FindBlock(p);
    // A fatal assertion leaves just this helper, so the test goes on after an unknown pointer but
    // is marked as failed.
    ASSERT_NE(n, nullptr);
    heap().Free(n);
  }

  // Lists stay circular, the free list ascends from its head with no two
  // touching blocks, every node is in exactly one list and every unit in
  // exactly one block.
  static void ExpectConsistent() {
    const BlockHeap& h = heap();
    const HeapBlockNode* nodes = h.nodes();
    std::uint64_t units = 0;
    std::uint32_t i = h.free_head();
    // The walk is bounded by the count rather than by returning to the head, so a broken chain
    // cannot keep it running forever.
    for (std::uint32_t k = 0; k < h.free_count(); ++k) {
      const std::uint32_t next = nodes[i].next;
      ASSERT_EQ(nodes[next].prev, i);
      if (k + 1 < h.free_count()) {
        // The comparison is strict: if one block ended exactly where the next starts, the two
        // should have been merged.
        ASSERT_LT(nodes[i].start + nodes[i].length, nodes[next].start) << "unsorted or unmerged free blocks";
      } else {
        ASSERT_EQ(next, h.free_head()) << "free list not circular";
      }
      units += nodes[i].length;
      i = next;
    }
    i = h.used_head();
    for (std::uint32_t k = 0; k < h.used_count(); ++k) {
      units += nodes[i].length;
      i = nodes[i].next;
    }
    // Alignment gaps belong to their block's length, so free and used lengths together must add up
    // to the whole heap.
    EXPECT_EQ(units, h.units());
    EXPECT_EQ(h.free_count() + h.used_count() + h.spare_count(), BlockHeap::kNodeCount);
  }
};

TEST_F(HeapTest, InitialisedAsOneFreeBlockAfterTheNodeTable) {
  EXPECT_TRUE(CMemory::HeapReady());
  EXPECT_EQ(heap().data_base(), reinterpret_cast<std::uint8_t*>(heap().nodes()) + 81920);
  // These units are 0x1FFEC000 bytes; with the 81920 bytes of the node table they make exactly 512
  // MiB.
  EXPECT_EQ(heap().units(), 0x1FFEC00u);
  EXPECT_EQ(heap().free_count(), 1u);
  EXPECT_EQ(heap().used_count(), 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(heap().nodes()) % CMemory::kHeapBlockAlignment, 0u);
  ExpectConsistent();
}

TEST_F(HeapTest, SizesRoundUpToWholeUnits) {
  struct Case {
    std::int64_t bytes;
    std::uint64_t units;
  };
  // Sizes round up to the next unit: 17 bytes take 2 units, and 1000 bytes take 63 units, or 1008
  // bytes.
  const Case cases[] = {{1, 1}, {15, 1}, {16, 1}, {17, 2}, {32, 2}, {33, 3}, {1000, 63}};
  for (const Case& c : cases) {
    void* p = heap().Alloc(c.bytes, 0, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap().bytes_in_use(), c.units * 16) << c.bytes;
    Free(p);
    EXPECT_EQ(heap().bytes_in_use(), 0u);
  }
  EXPECT_EQ(heap().Alloc(0, 0, nullptr), nullptr);
}

// Holes of the given unit lengths are cut between one-unit fences; the
// request must land in the expected hole (-1: none fits, it goes to the tail).
TEST_F(HeapTest, BestFitPrefersSmallestLeftoverThenLowerAddress) {
  struct Case {
    std::vector<std::uint32_t> holes;
    std::uint32_t request;
    int expected;
  };
  const Case cases[] = {
      {{5, 3}, 3, 1},     // exact fit in the later hole
      {{5, 3}, 2, 1},     // smaller leftover wins
      {{4, 4}, 2, 0},     // equal leftover: lower address
      {{3, 3}, 3, 0},     // two exact fits: the first ends the search
      {{3, 6}, 4, 1},     // only one hole is long enough
      {{2, 2}, 3, -1},    // neither fits
      {{6, 2, 4}, 4, 2},  // exact fit beats an earlier larger hole
  };
  for (const Case& c : cases) {
    // A new heap for each row removes the holes and fences left by the row before.
    CMemory::HeapRelease();
    ASSERT_TRUE(CMemory::HeapInit());
    std::vector<void*> holes;
    for (std::uint32_t len : c.holes) {
      holes.push_back(Alloc(len));
      // Without a used block between them, neighbouring holes would merge when freed and the
      // lengths in the table would no longer hold.
      Alloc(1);  // fence
    }
    // The holes are freed after all of them are cut; freeing earlier would let a later allocation
    // reuse one.
    for (void* h : holes) Free(h);
    void* p = Alloc(c.request);
    ASSERT_NE(p, nullptr);
    if (c.expected >= 0) {
      EXPECT_EQ(p, holes[c.expected]) << "request " << c.request;
    } else {
      for (void* h : holes) EXPECT_NE(p, h);
    }
    ExpectConsistent();
  }
}

TEST_F(HeapTest, AlignmentGapCountsAgainstTheBlock) {
  // With the base on a 64-byte boundary, a unit number divisible by 4 is an aligned address. The
  // numbers below depend on this.
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(heap().data_base()) % 64, 0u);
  Alloc(1);               // unit 0
  void* hole = Alloc(4);  // units 1-4: starts 16 bytes past a 64-byte boundary
  Alloc(1);               // unit 5, fence
  Free(hole);
  // Four units at alignment 64 would need a gap of three units in the hole,
  // so they come from the tail (unit 6, gap 2).
  std::int32_t start = -1;
  // From unit 1 the next aligned unit is 4, so the hole would need 3 + 4 = 7 units and has 4. The
  // tail starts at unit 6 and the next aligned unit is 8. The reported start is that of the block,
  // gap included, not of the returned address.
  void* p = heap().Alloc(64, 64, &start);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(UnitOf(p), 8u);
  // Two single units plus a block of 2 gap and 4 payload units; the freed hole does not count.
  EXPECT_EQ(heap().bytes_in_use(), (1 + 1 + 6) * 16u);
  // Without alignment the hole fits exactly.
  EXPECT_EQ(Alloc(4), hole);
  ExpectConsistent();
}

TEST_F(HeapTest, FreeingCoalescesNeighboursInAnyOrder) {
  // All six orders of three blocks, so a block is also freed last between two free neighbours and
  // must join both.
  const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}};
  for (const auto& order : orders) {
    CMemory::HeapRelease();
    ASSERT_TRUE(CMemory::HeapInit());
    void* blocks[3] = {Alloc(2), Alloc(3), Alloc(4)};
    Alloc(1);  // fence: keeps the tail out of the merge
    const std::uint32_t spare_before = heap().spare_count();
    for (int i : order) Free(blocks[i]);
    EXPECT_EQ(heap().free_count(), 2u);
    // Three used nodes turn into one free node, which hands two back to the spares. The free list
    // then holds the merged block of 2 + 3 + 4 units and the tail.
    EXPECT_EQ(heap().spare_count(), spare_before + 2);
    const HeapBlockNode& head = heap().nodes()[heap().free_head()];
    EXPECT_EQ(head.start, 0u);
    EXPECT_EQ(head.length, 9u);
    ExpectConsistent();
  }
}

TEST_F(HeapTest, RandomTrafficKeepsTheListsSoundAndEndsWhole) {
  // The fixed seed makes a failing sequence repeat.
  std::mt19937 rng(1234);
  std::vector<std::pair<void*, std::uint32_t>> live;
  for (int step = 0; step < 3000; ++step) {
    // About two steps in three allocate, so the number of live blocks keeps growing and the lists
    // get long.
    if (live.empty() || rng() % 3 != 0) {
      const std::uint32_t units = 1 + rng() % 64;
      const std::uint32_t align = (rng() % 4 == 0) ? 64u : 0u;
      void* p = heap().Alloc(std::int64_t{units} * 16, align, nullptr);
      ASSERT_NE(p, nullptr);
      if (align) {
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
      }
      live.push_back({p, units});
    } else {
      const std::size_t i = rng() % live.size();
      Free(live[i].first);
      live.erase(live.begin() + static_cast<long>(i));
    }
    if (step % 250 == 0) ExpectConsistent();
  }
  std::sort(live.begin(), live.end());
  for (std::size_t i = 1; i < live.size(); ++i) {
    // After sorting by address, each block must end no later than the next one starts; gaps left
    // by alignment are allowed.
    ASSERT_LE(static_cast<std::uint8_t*>(live[i - 1].first) + live[i - 1].second * 16,
              static_cast<std::uint8_t*>(live[i].first))
        << "live blocks overlap";
  }
  // An aligned pointer can lie beyond the start of its block, and looking it up must still find
  // that block.
  for (auto& [p, units] : live) Free(p);
  EXPECT_EQ(heap().free_count(), 1u);
  EXPECT_EQ(heap().bytes_in_use(), 0u);
  ExpectConsistent();
}

TEST_F(HeapTest, RunningOutOfNodesOrSpaceFailsCleanly) {
  std::vector<void*> blocks;
  // Each one-unit block is split off the tail and needs a node of its own, so the nodes run out
  // long before the space does.
  for (;;) {
    void* p = Alloc(1);
    if (!p) break;
    blocks.push_back(p);
  }
  // One node stays as the free tail; every other node holds a used block.
  EXPECT_EQ(blocks.size(), BlockHeap::kNodeCount - 1);
  EXPECT_GE(LogErrorCount(), 1u);
  ExpectConsistent();
  // An exact fit needs no spare node.
  Free(blocks[10]);
  EXPECT_EQ(Alloc(1), blocks[10]);

  LogResetErrorCount();
  MemAllocInfo info;
  // Nearly 2 GiB is asked of a 512 MiB heap; the record must come out empty, not half filled.
  EXPECT_FALSE(CMemory::MemAlloc(&info, 0x7FFFFFF0, 1, 16, 0, 0, "too big"));
  EXPECT_TRUE(info.empty());
  EXPECT_EQ(info.length, -1);
  EXPECT_GE(LogErrorCount(), 1u);
}

TEST_F(HeapTest, MemAllocAttachesZeroFilledAlignedBlocks) {
  MemAllocInfo info;
  ASSERT_TRUE(CMemory::MemAlloc(&info, 100, 1, 64, 0, 7, "test"));
  // 100 bytes become 128, the next multiple of the alignment; whole units alone would give 112.
  EXPECT_EQ(info.length, 128);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(info.address) % 64, 0u);
  EXPECT_EQ(info.kind, 1);
  EXPECT_EQ(info.flag, 7);
  EXPECT_EQ(info.word_after_address, 0);
  EXPECT_GE(info.start_unit, 0);

  // Reused memory, small and page-sized, comes back zeroed.
  for (std::int32_t size : {128, 3 << 20}) {
    MemAllocInfo a;
    ASSERT_TRUE(CMemory::MemAlloc(&a, size, 2, 16, 0, 0, "dirty"));
    std::memset(a.address, 0xAB, static_cast<std::size_t>(size));
    void* was = a.address;
    ASSERT_TRUE(CMemory::MemFree(&a));
    ASSERT_TRUE(CMemory::MemAlloc(&a, size, 2, 16, 0, 0, "again"));
    // Getting the same address again proves that the zeros checked below replaced the 0xAB bytes.
    ASSERT_EQ(a.address, was);
    const auto* b = a.as<std::uint8_t>();
    EXPECT_TRUE(std::all_of(b, b + size, [](std::uint8_t v) { return v == 0; })) << size;
  }
}

TEST_F(HeapTest, MemAllocRefusesBadArgumentsAndLeavesTheRecord) {
  struct Case {
    bool null_record;
    std::int32_t size;
    std::int32_t kind;
    std::uint32_t alignment;
  };
  // Kinds outside 0 to 5, a null record, sizes of zero or less, and an alignment that is not a
  // power of two. Each breaks one rule while the other arguments are valid.
  const Case cases[] = {
      {false, 16, 6, 16}, {false, 16, -1, 16}, {true, 16, 1, 16},
      {false, -1, 1, 16}, {false, 0, 1, 16},   {false, 16, 1, 24},
  };
  for (const Case& c : cases) {
    MemAllocInfo info;
    EXPECT_FALSE(CMemory::MemAlloc(c.null_record ? nullptr : &info, c.size, c.kind, c.alignment, 0, 0, "bad"));
    EXPECT_TRUE(info.empty());
    EXPECT_EQ(info.start_unit, -1);
    EXPECT_EQ(info.length, -1);
  }
  EXPECT_EQ(heap().used_count(), 0u);
  for (std::int32_t kind = 0; kind <= 5; ++kind) {
    MemAllocInfo info;
    EXPECT_TRUE(CMemory::MemAlloc(&info, 16, kind, 16, 0, 0, "kind")) << kind;
  }
}

TEST_F(HeapTest, MemFreeReturnsOnlyTheRecordsOwnBlock) {
  EXPECT_FALSE(CMemory::MemFree(nullptr));
  MemAllocInfo empty;
  EXPECT_FALSE(CMemory::MemFree(&empty));

  MemAllocInfo a, b;
  ASSERT_TRUE(CMemory::MemAlloc(&a, 64, 1, 16, 0, 0, "a"));
  ASSERT_TRUE(CMemory::MemAlloc(&b, 64, 1, 16, 0, 0, "b"));
  // A record whose address points into another block is reset but returns nothing.
  MemAllocInfo stray;
  stray.address = static_cast<std::uint8_t*>(b.address) + 16;
  // The start unit names the block of a while the address lies inside b. With the two in
  // disagreement neither block may be freed, yet the call returns true because the record was not
  // empty.
  stray.start_unit = a.start_unit;
  stray.length = 16;
  EXPECT_TRUE(CMemory::MemFree(&stray));
  EXPECT_EQ(heap().used_count(), 2u);
  EXPECT_EQ(stray.address, nullptr);
  EXPECT_EQ(stray.start_unit, -1);
  EXPECT_EQ(stray.length, -1);
  EXPECT_EQ(stray.kind, 0);
  EXPECT_EQ(stray.reserved_a, -1);
  EXPECT_EQ(stray.reserved_b, -1);

  EXPECT_TRUE(CMemory::MemFree(&a));
  EXPECT_EQ(heap().used_count(), 1u);
  // The first call reset the record, so freeing it again finds it empty and returns false.
  EXPECT_FALSE(CMemory::MemFree(&a));
  {
    MemAllocInfo scoped;
    ASSERT_TRUE(CMemory::MemAlloc(&scoped, 64, 1, 16, 0, 0, "scoped"));
    EXPECT_EQ(heap().used_count(), 2u);
  }
  EXPECT_EQ(heap().used_count(), 1u);  // the destructor gave it back
}

TEST_F(HeapTest, ReallocatingAFullRecordReturnsItsOldBlock) {
  MemAllocInfo info;
  ASSERT_TRUE(CMemory::MemAlloc(&info, 64, 1, 16, 0, 0, "first"));
  // Allocating into a record that still holds a block gives that block back, leaving 256 bytes in
  // use instead of 320.
  ASSERT_TRUE(CMemory::MemAlloc(&info, 256, 1, 16, 0, 0, "second"));
  EXPECT_EQ(heap().used_count(), 1u);
  EXPECT_EQ(heap().bytes_in_use(), 256u);
}

TEST(HeapLifecycle, ReleaseClearsTheReadyPointerAndRecordsOutliveIt) {
  ASSERT_TRUE(CMemory::HeapInit());
  // The refused second start leaves the first heap working, as the allocation below shows.
  EXPECT_FALSE(CMemory::HeapInit());  // only one heap block
  MemAllocInfo info;
  ASSERT_TRUE(CMemory::MemAlloc(&info, 64, 1, 16, 0, 0, "late"));
  CMemory::HeapRelease();
  EXPECT_FALSE(CMemory::HeapReady());
  EXPECT_TRUE(CMemory::MemFree(&info));  // nothing to return to, the record still empties
  EXPECT_TRUE(info.empty());
  MemAllocInfo none;
  EXPECT_FALSE(CMemory::MemAlloc(&none, 64, 1, 16, 0, 0, "no heap"));
}

TEST(AlignedHeap, BlocksHonourTheAlignment) {
  for (std::size_t align : {std::size_t{4}, std::size_t{16}, std::size_t{64}, std::size_t{4096}}) {
    // 100 is no multiple of 16, 64 or 4096, so the size need not match the alignment.
    void* p = AlignedAlloc(100, align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
    const auto* b = static_cast<const std::uint8_t*>(p);
    EXPECT_TRUE(std::all_of(b, b + 100, [](std::uint8_t v) { return v == 0; }));
    AlignedFree(p);
  }
  // 24 is not a power of two and is refused with null, which AlignedFree accepts.
  EXPECT_EQ(AlignedAlloc(16, 24), nullptr);
  AlignedFree(nullptr);
}

}  // namespace
