/*
 * Checks the memory map: three arenas taken from the CMemory heap and divided into numbered
 * regions, 0 to 24. Some regions only move forward until they are reset, some reuse freed blocks,
 * and some are handed out whole at their base address. The fixture builds heap and map anew for
 * each test, so a test may fill or reset regions freely. Errors are observed through the log's
 * error count.
 */
#include "core/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "core/heap.h"
#include "base/log.h"

namespace {

class RegionTest : public ::testing::Test {
 protected:
  // The heap comes first because MemoryInit takes the arenas from it. The error count is cleared
  // last, so that a test counts only its own errors.
  void SetUp() override {
    ASSERT_TRUE(CMemory::HeapInit());
    ASSERT_TRUE(MemoryInit());
    LogResetErrorCount();
  }
  // The map must give its arenas back before the heap goes, or the count could not show a block
  // still held.
  void TearDown() override {
    MemoryMapRelease();
    EXPECT_EQ(CMemory::Heap().used_count(), 0u) << "arenas not returned";
    CMemory::HeapRelease();
  }
  static std::uint8_t* Base(int n) { return static_cast<std::uint8_t*>(RegionBase(n)); }
};

// The three lists group the regions by how they serve requests. Regions 17, 18, 22, 23 and 24 are
// in none of them, as their size is 0.
const int kSeekRegions[] = {0, 1, 5, 9, 12, 16};
const int kRandomAccessRegions[] = {2, 3, 4};
const int kWholeRegions[] = {6, 7, 8, 10, 11, 13, 14, 15, 19, 20, 21};

TEST_F(RegionTest, ArenasComeFromTheHeapAndRegionsStayInside) {
  EXPECT_EQ(CMemory::Heap().used_count(), 3u);
  EXPECT_EQ(CMemory::Heap().bytes_in_use(), 0x7AD4000u + 0x2200000u + 0x2280000u);
  struct Arena {
    int first, last;
    std::uint32_t size;
  };
  const Arena arenas[] = {{0, 15, 0x7AD4000}, {16, 19, 0x2200000}, {20, 24, 0x2280000}};
  for (const Arena& a : arenas) {
    // The region at offset 0 of each arena gives the arena base.
    std::uint8_t* arena = nullptr;
    for (int n = a.first; n <= a.last; ++n)
      if (RegionRow(n).offset == 0) arena = Base(n);
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arena) % 64, 0u);
    for (int n = a.first; n <= a.last; ++n) {
      EXPECT_EQ(Base(n), arena + RegionRow(n).offset) << n;
      EXPECT_LE(RegionRow(n).offset + RegionSize(n), a.size) << n;
      for (int m = a.first; m < n; ++m) {
        // Two ranges overlap only if each starts before the other ends; with strict comparisons,
        // regions that merely touch do not count.
        const bool overlap = Base(m) < Base(n) + RegionSize(n) && Base(n) < Base(m) + RegionSize(m);
        // Region 10 is the upper 64 KB of region 15; no other pair shares memory.
        EXPECT_EQ(overlap, (m == 10 && n == 15)) << m << " and " << n;
      }
    }
  }
  // Empty regions point at the end of their arena, so nothing may be read or written through their
  // base.
  for (int n : {17, 18}) EXPECT_EQ(Base(n), Base(16) + 0x2200000) << n;
  for (int n : {22, 23, 24}) EXPECT_EQ(Base(n), Base(20) + 0x2280000) << n;
  for (int n : {17, 18, 22, 23, 24}) EXPECT_EQ(RegionSize(n), 0u) << n;
  EXPECT_EQ(GetLoaderBuffer(), RegionBase(14));
  EXPECT_EQ(GetLoaderBufferSize(), RegionSize(14));
}

TEST_F(RegionTest, StackLikeRegionsReturnMemoryOnlyOnReset) {
  for (int n : kSeekRegions) {
    // One byte aligned to 16 puts the next block at a + 16. After b is freed the next block still
    // lands at b + 16, not at b.
    auto* a = static_cast<std::uint8_t*>(RegionAlloc(n, 1, 16));
    auto* b = static_cast<std::uint8_t*>(RegionAlloc(n, 1, 16));
    ASSERT_NE(a, nullptr) << n;
    EXPECT_EQ(b, a + 16) << n;
    RegionFree(n, b);
    EXPECT_EQ(RegionAlloc(n, 16, 16), b + 16) << "region " << n << " took a block back on free";
    if (n == 0) continue;  // never reset: it holds the block tables
    EXPECT_EQ(a, Base(n)) << n;
    RegionReset(n);
    EXPECT_EQ(RegionAlloc(n, 16, 16), Base(n)) << n;
  }
}

TEST_F(RegionTest, RandomAccessRegionsReuseFreedBlocks) {
  for (int n : kRandomAccessRegions) {
    void* a = RegionAlloc(n, 0x1000, 16);
    void* b = RegionAlloc(n, 0xC00, 16);
    // This block keeps b from being the last one, so the next request has to fill a gap between
    // live blocks: 0x800 bytes fit into the freed 0xC00.
    RegionAlloc(n, 16, 16);
    EXPECT_EQ(a, Base(n)) << n;
    RegionFree(n, b);
    EXPECT_EQ(RegionAlloc(n, 0x800, 16), b) << n;
    RegionReset(n);
    EXPECT_EQ(RegionAlloc(n, 16, 16), Base(n)) << n;
  }
}

TEST_F(RegionTest, SingleBlockRegionsAreOwnedWhole) {
  for (int n : kWholeRegions) {
    EXPECT_EQ(RegionAlloc(n, 16, 16), Base(n)) << n;
    // The second request gets the same address while the first is still held, so two users of such
    // a region would overwrite each other. No error is logged for it.
    EXPECT_EQ(RegionAlloc(n, 0x1000, 16), Base(n)) << n;
    RegionFree(n, Base(n));
    RegionReset(n);
    EXPECT_EQ(RegionAlloc(n, 16, 16), Base(n)) << n;
  }
  EXPECT_EQ(LogErrorCount(), 0u);
}

TEST_F(RegionTest, ResetGroupsResetExactlyTheirRegions) {
  struct Case {
    const char* name;
    std::function<void()> reset;
    std::set<int> regions;
  };
  const Case cases[] = {
      {"stage", ResetStageRegions, {16, 4, 3, 9}},
      {"scene", ResetSceneRegions, {12, 5, 4}},
      {"12", ResetRegion12, {12}},
      {"5", ResetRegion5, {5}},
      {"12+5", ResetRegions12And5, {12, 5}},
      {"3+4", ResetRegions3And4, {3, 4}},
  };
  // Only regions whose next address depends on earlier requests can show a reset. Whole regions
  // return their base either way, and region 0 is never reset.
  const int movable[] = {1, 2, 3, 4, 5, 9, 12, 16};
  for (const Case& c : cases) {
    for (int n : movable) {
      RegionReset(n);
      // One block moves each region off its base; the 16 bytes requested after the group reset
      // land on the base again only if that region was reset.
      RegionAlloc(n, 64, 16);
    }
    c.reset();
    for (int n : movable) {
      void* p = RegionAlloc(n, 16, 16);
      EXPECT_EQ(p == RegionBase(n), c.regions.count(n) == 1) << c.name << " region " << n;
    }
  }
}

TEST_F(RegionTest, ResetZeroClearsTheWholeRegion) {
  for (int n : {9, 6, 14}) {
    // The fill makes sure that the zeros come from the call. Only 64 bytes are then allocated, yet
    // the full region size must be cleared.
    std::memset(Base(n), 0x5A, RegionSize(n));
    RegionAlloc(n, 64, 16);
    EXPECT_EQ(RegionResetZeroBase(n), RegionBase(n));
    const std::uint8_t* b = Base(n);
    EXPECT_TRUE(std::all_of(b, b + RegionSize(n), [](std::uint8_t v) { return v == 0; })) << n;
    EXPECT_EQ(RegionAlloc(n, 16, 16), Base(n)) << n;
  }
  // A plain reset zeroes nothing.
  std::memset(Base(12), 0x77, 16);
  RegionReset(12);
  EXPECT_EQ(Base(12)[0], 0x77);
}

TEST_F(RegionTest, ExhaustionAndBadNumbersAreReported) {
  struct Case {
    int region;
    std::int32_t first;
    std::int32_t second;
  };
  const Case cases[] = {
      {12, 0x300000 - 16, 32},  // seek region: the second block would pass the end
      {9, 0x200000, 1},
      {3, 0x1FFFF0, 32},  // random-access region: cursor at the end
  };
  for (const Case& c : cases) {
    LogResetErrorCount();
    // The first block nearly or wholly fills the region: in region 12 it leaves 16 bytes, so the
    // following 32 do not fit.
    EXPECT_NE(RegionAlloc(c.region, c.first, 16), nullptr) << c.region;
    EXPECT_EQ(RegionAlloc(c.region, c.second, 16), nullptr) << c.region;
    EXPECT_GE(LogErrorCount(), 1u) << c.region;
    RegionReset(c.region);
  }
  // A request one byte too large fails without using anything up, as the full size still fits
  // afterwards.
  EXPECT_EQ(RegionAlloc(12, 0x300000 + 1, 16), nullptr);
  EXPECT_EQ(RegionAlloc(12, 0x300000, 16), Base(12));

  LogResetErrorCount();
  EXPECT_EQ(RegionAlloc(-1, 16, 16), nullptr);
  EXPECT_EQ(RegionAlloc(25, 16, 16), nullptr);
  EXPECT_EQ(RegionBase(25), nullptr);
  EXPECT_EQ(RegionSize(-3), 0u);
  RegionReset(99);
  RegionFree(25, Base(0));
  // Each of the six calls with a bad number logs exactly one error.
  EXPECT_EQ(LogErrorCount(), 6u);
}

TEST_F(RegionTest, RandomAccessTableOf256RecordsIsEnforced) {
  // 256 blocks of 16 bytes take only 0x1000 bytes, less than region 2 holds, so it is the record
  // table that runs out and not the memory.
  for (int i = 0; i < 256; ++i) ASSERT_NE(RegionAlloc(2, 16, 16), nullptr) << i;
  EXPECT_EQ(RegionAlloc(2, 16, 16), nullptr);
  RegionReset(2);
  EXPECT_EQ(RegionAlloc(2, 16, 16), Base(2));
}

TEST_F(RegionTest, ReleaseReturnsArenasAndMapCanBeBuiltAgain) {
  MemoryMapRelease();
  EXPECT_EQ(CMemory::Heap().used_count(), 0u);
  // Without a map a request gives null, not an address in a returned arena. The map built next is
  // the one TearDown releases.
  EXPECT_EQ(RegionAlloc(12, 16, 16), nullptr);
  ASSERT_TRUE(MemoryInit());
  EXPECT_EQ(RegionAlloc12(16), Base(12));
}

}  // namespace
