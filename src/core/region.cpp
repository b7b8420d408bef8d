/*
 * Carves three heap arenas into numbered regions and routes allocations, frees and resets to the
 * allocator each row names. MemoryMapInit must succeed before the other calls can give memory: it
 * takes the arenas, fills the row bases and attaches the allocators, drawing the random-access
 * block tables from region 0. From then on a region number picks a row of g_rows, and the row's
 * indexes pick an entry of g_seek or g_random_access. MemoryMapRelease undoes this.
 */
#include "core/region.h"

#include "core/heap.h"
#include "base/log.h"
#include "core/memory_allocator.h"

namespace {

constexpr const char* kTag = "memory";

struct ArenaLayout {
  std::int32_t size;
  std::int32_t kind;
  std::int32_t flag;
  const char* tag;
};

// Each size equals the end of the arena's highest region, so a region that grows there needs a
// larger arena: region 12 ends at 0x77D4000 + 0x300000 = 0x7AD4000.
constexpr ArenaLayout kArenas[kMemoryArenaCount] = {
    {0x7AD4000, 1, 0, "Use MemoryMap"},
    {0x2200000, 5, 1, "Use MemoryMap Gpu"},
    {0x2280000, 1, 1, "Use MemoryMap Cpu GpuReadWrite Mapping"},
};

constexpr int kSeekCount = 7;
constexpr int kRandomAccessCount = 3;
// Counts of BlockRecord entries, not bytes. The tables serve regions 2, 3 and 4 in that order and
// are paid for out of region 0.
constexpr std::int32_t kTableCapacity[kRandomAccessCount] = {256, 4096, 4096};

// A row stores only an offset, so the region number decides the arena: 15 gives arena 0, 16 to 19
// give arena 1, and 20 upward gives arena 2. Renumbering a row across these bounds moves its
// memory.
int ArenaOf(int region) { return region < 16 ? 0 : region < 20 ? 1 : 2; }

// The order is by region number, not by address. A row names at most one allocator; with both
// indexes at -1 it is a plain block. Region 10 lies inside region 15, so the two cannot hold live
// data together. The empty rows have their base at the very end of their arena.
MemoryRegionRow g_rows[kMemoryRegionCount] = {
    {0x2480000, 0x3E0000, 0, -1, nullptr},    // 0: tables, asset groups, pools; never reset
    {0x2860000, 0x20000, 1, -1, nullptr},     // 1: reset by the window-mode change
    {0x0, 0x600000, -1, 0, nullptr},          // 2: common widget parts
    {0x600000, 0x200000, -1, 1, nullptr},     // 3
    {0x2CD4000, 0xA00000, -1, 2, nullptr},    // 4: layouts, instances, casts, shots
    {0x71D4000, 0x600000, 3, -1, nullptr},    // 5: enemy manager and party
    {0x2CD0000, 0x4000, -1, -1, nullptr},     // 6: camera manager work block
    {0x2CC0000, 0x10000, -1, -1, nullptr},    // 7
    {0x800000, 0x1C80000, -1, -1, nullptr},   // 8: sound memory
    {0x3754000, 0x200000, 4, -1, nullptr},    // 9: online play
    {0x2CB0000, 0x10000, -1, -1, nullptr},    // 10: upper 64 KB of region 15
    {0x2880000, 0x20000, -1, -1, nullptr},    // 11
    {0x77D4000, 0x300000, 5, -1, nullptr},    // 12: stage events, field data
    {0x3954000, 0x3880000, -1, -1, nullptr},  // 13: preset named areas (first and third heaps)
    {0x28A0000, 0x400000, -1, -1, nullptr},   // 14: loader read buffer
    {0x2CA0000, 0x20000, -1, -1, nullptr},    // 15: logo and gallery
    {0x0, 0x300000, 6, -1, nullptr},          // 16: reset with the stage
    {0x2200000, 0, -1, -1, nullptr},          // 17: empty
    {0x2200000, 0, -1, -1, nullptr},          // 18: empty
    {0x300000, 0x1F00000, -1, -1, nullptr},   // 19: preset named areas (second heaps)
    {0x0, 0x380000, -1, -1, nullptr},         // 20: effect host
    {0x380000, 0x1F00000, -1, -1, nullptr},   // 21: effect host, field effects
    {0x2280000, 0, -1, -1, nullptr},          // 22: empty
    {0x2280000, 0, -1, -1, nullptr},          // 23: empty
    {0x2280000, 0, -1, -1, nullptr},          // 24: empty
};

// Program-wide objects: constructed empty before start-up, destroyed at exit.
MemAllocInfo g_arenas[kMemoryArenaCount];
SeekAllocator g_seek[kSeekCount];
BlockAllocatorRA g_random_access[kRandomAccessCount];

bool Valid(MemoryRegionId n) {
  if (n >= 0 && n < kMemoryRegionCount) return true;
  LOG_ERROR(kTag, "no memory region %d", n);
  return false;
}

}  // namespace

// Builds the whole map or leaves none of it: a failed arena triggers a full release before false
// is returned.
bool MemoryMapInit() {
  CMemory::MemFree(&g_arenas[0]);
  for (auto& s : g_seek) s.Detach();
  for (auto& r : g_random_access) r.Detach();

  for (int a = 0; a < kMemoryArenaCount; ++a) {
    const ArenaLayout& s = kArenas[a];
    if (!CMemory::MemAlloc(&g_arenas[a], s.size, s.kind, 64, 0, s.flag, s.tag)) {
      LOG_ERROR(kTag, "memory map: arena %d cannot be taken", a);
      MemoryMapRelease();
      return false;
    }
  }

  // Reads the arena pointers, so it gives useful addresses only after the allocation loop above.
  auto base_of = [](int region) { return g_arenas[ArenaOf(region)].as<std::uint8_t>() + g_rows[region].offset; };

  // Region 0 goes first because its seek allocator must supply the block tables before any
  // random-access region can be attached. The later loop starts at 1 and leaves this allocator
  // alone, so the tables stay allocated.
  g_rows[0].base = base_of(0);
  g_seek[0].Attach(g_rows[0].base, static_cast<std::int32_t>(g_rows[0].size));
  for (int i = 0; i < kRandomAccessCount; ++i) {
    const std::int32_t bytes = kTableCapacity[i] * static_cast<std::int32_t>(sizeof(BlockRecord));
    auto* table = static_cast<BlockRecord*>(g_seek[0].Alloc(bytes));
    g_random_access[i].SetBlockTable(table, kTableCapacity[i]);
  }
  for (int n = 1; n < kMemoryRegionCount; ++n) {
    MemoryRegionRow& row = g_rows[n];
    row.base = base_of(n);
    const auto size = static_cast<std::int32_t>(row.size);
    if (row.seek_index >= 0) {
      g_seek[row.seek_index].Attach(row.base, size);
    } else if (row.random_access_index >= 0) {
      g_random_access[row.random_access_index].Attach(row.base, size, true);
    }
  }
  return true;
}

// Allocators and bases are dropped before the arenas are freed, so none of them still points into
// returned memory. Afterwards RegionBase answers null.
void MemoryMapRelease() {
  for (auto& s : g_seek) s.Detach();
  for (auto& r : g_random_access) r.Detach();
  for (auto& row : g_rows) row.base = nullptr;
  for (auto& a : g_arenas) CMemory::MemFree(&a);
}

bool MemoryInit() {
  if (!MemoryMapInit()) return false;
  RegionReset(2);
  return true;
}

void* RegionAlloc(MemoryRegionId n, std::int32_t size, std::int32_t alignment) {
  if (!Valid(n)) return nullptr;
  const MemoryRegionRow& row = g_rows[n];
  if (alignment > 1 && size > 0) {
    // 64-bit arithmetic keeps the sum from overflowing. For 100 bytes at 16: 115 with the low four
    // bits cleared is 112. A size of 0x7FFFFFF8 at 16 becomes 0x80000000, which the next test
    // refuses.
    const std::int64_t rounded = (std::int64_t{size} + alignment - 1) & ~std::int64_t{alignment - 1};
    if (rounded > 0x7FFFFFFF) {
      LOG_ERROR(kTag, "region %d: %d bytes do not fit", n, size);
      return nullptr;
    }
    size = static_cast<std::int32_t>(rounded);
  }
  void* p;
  if (row.seek_index >= 0) {
    p = g_seek[row.seek_index].Alloc(size);
  } else if (row.random_access_index >= 0) {
    p = g_random_access[row.random_access_index].Alloc(size);
  } else {
    // The size is not compared with the region here; the single user must stay within RegionSize.
    return row.base;
  }
  if (!p) LOG_ERROR(kTag, "region %d cannot give %d bytes", n, size);
  return p;
}

void RegionFree(MemoryRegionId n, void* address) {
  if (!Valid(n)) return;
  if (g_rows[n].random_access_index >= 0) g_random_access[g_rows[n].random_access_index].Free(address);
}

void RegionReset(MemoryRegionId n) {
  if (!Valid(n)) return;
  const MemoryRegionRow& row = g_rows[n];
  if (row.seek_index >= 0) {
    g_seek[row.seek_index].Rewind();
  } else if (row.random_access_index >= 0) {
    g_random_access[row.random_access_index].Reset();
  }
}

// Zeroes the full region, not just the used part. Region 0 must not be passed: that would wipe the
// block tables of regions 2 to 4.
void RegionResetZero(MemoryRegionId n) {
  if (!Valid(n)) return;
  RegionReset(n);
  HeapZero(g_rows[n].base, g_rows[n].size);
}

void* RegionResetZeroBase(MemoryRegionId n) {
  if (!Valid(n)) return nullptr;
  RegionResetZero(n);
  return g_rows[n].base;
}

std::uint32_t RegionSize(MemoryRegionId n) { return Valid(n) ? g_rows[n].size : 0; }
void* RegionBase(MemoryRegionId n) { return Valid(n) ? g_rows[n].base : nullptr; }

// An invalid number gets a row of size 0 with no base and no allocator. It is static so that the
// returned reference stays valid.
const MemoryRegionRow& RegionRow(MemoryRegionId n) {
  static const MemoryRegionRow kNoRow{0, 0, -1, -1, nullptr};
  return Valid(n) ? g_rows[n] : kNoRow;
}

void* GetLoaderBuffer() { return g_rows[14].base; }
// Repeats the size of row 14; the two must change together.
std::uint32_t GetLoaderBufferSize() { return 0x400000; }
// Region 12 has a seek allocator, so these blocks come back only through a reset of the region,
// not through RegionFree.
void* RegionAlloc12(std::int32_t size) { return RegionAlloc(12, size, 16); }

// Pointers into these regions must be dropped by now, since later allocations may reuse the same
// bytes. Region 4 is also in the scene group, so its contents survive neither reset.
void ResetStageRegions() {
  RegionReset(16);
  RegionReset(4);
  RegionReset(3);
  RegionReset(9);
}

void ResetSceneRegions() {
  RegionReset(12);
  RegionReset(5);
  RegionReset(4);
}

void ResetRegion12() { RegionReset(12); }
void ResetRegion5() { RegionReset(5); }

void ResetRegions12And5() {
  RegionReset(12);
  RegionReset(5);
}

void ResetRegions3And4() {
  RegionReset(3);
  RegionReset(4);
}
