#pragma once
// The memory map: three arenas of the engine heap divided into 25 fixed
// regions, addressed by number. A region has a stack-like allocator (its
// memory comes back only with a reset), a random-access allocator with a
// block table, or no allocator (the whole region is one block owned by a
// single user). Scene and stage flows reset whole regions when they end.
#include <cstdint>

using MemoryRegionId = int;

inline constexpr int kMemoryRegionCount = 25;
inline constexpr int kMemoryArenaCount = 3;

struct MemoryRegionRow {
  std::uint32_t offset;  // in its arena
  std::uint32_t size;
  std::int16_t seek_index;           // -1 for none
  std::int16_t random_access_index;  // -1 for none
  std::uint8_t* base;                // filled when the map is created
};

// Creates the arenas and regions; false when the heap cannot give the arenas.
bool MemoryMapInit();
// Detaches every allocator and returns the arenas to the heap.
void MemoryMapRelease();
// MemoryMapInit, then a reset of region 2.
bool MemoryInit();

// `size` rounded up to `alignment` (a power of two). Null, with an error
// logged, when the region's allocator cannot give it or the number is not a
// region. A region without an allocator answers its base every time.
void* RegionAlloc(MemoryRegionId n, std::int32_t size, std::int32_t alignment);
// Only random-access regions take blocks back; the others ignore the call.
void RegionFree(MemoryRegionId n, void* address);
// Rewinds the region's allocator (and clears its table); nothing is zeroed.
void RegionReset(MemoryRegionId n);
void RegionResetZero(MemoryRegionId n);
void* RegionResetZeroBase(MemoryRegionId n);
std::uint32_t RegionSize(MemoryRegionId n);
void* RegionBase(MemoryRegionId n);
const MemoryRegionRow& RegionRow(MemoryRegionId n);

void* GetLoaderBuffer();
std::uint32_t GetLoaderBufferSize();
void* RegionAlloc12(std::int32_t size);

void ResetStageRegions();  // 16, 4, 3, 9
void ResetSceneRegions();  // 12, 5, 4
void ResetRegion12();
void ResetRegion5();
void ResetRegions12And5();
void ResetRegions3And4();
