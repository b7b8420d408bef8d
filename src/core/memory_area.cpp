/*
 * Keeps a list of named areas, each with three heaps, and hands out blocks from them. A call by
 * name hashes the name to a key and finds the area's record, in many calls creating it when
 * missing; the kind then picks the heap whose allocator does the work. Owned areas take their
 * memory from the engine heap, preset ones from two memory regions, and owns_memory records which.
 * MemoryAreasInit sets up the preset areas, and MemoryAreasRelease drops every record along with
 * them.
 */
#include "core/memory_area.h"

#include <mutex>

#include "base/log.h"
#include "core/region.h"

namespace {

constexpr const char* kTag = "memory";

MemoryAreaManager g_manager;
// The area list and the areas' heaps are used by the load thread (the cats it
// loads, lookups by name) and by the frame threads at once. Recursive: the
// manager's operations call one another.
std::recursive_mutex g_area_mutex;
using AreaLock = std::lock_guard<std::recursive_mutex>;

// Works in 64 bits so that a size near the 32-bit limit cannot wrap; the caller checks the range.
// The mask needs a power of two: 100 with alignment 16 gives 115 & ~15 = 112.
std::int64_t RoundUp(std::int32_t size, std::int32_t alignment) {
  if (alignment <= 1) return size;
  return (std::int64_t{size} + alignment - 1) & ~std::int64_t{alignment - 1};
}

// Takes a block of the engine heap for an empty heap and attaches its allocator.
void GiveHeapMemory(AreaHeap& heap, std::int32_t kind, std::int32_t size, std::int32_t alignment, const char* tag) {
  const std::int64_t rounded = RoundUp(size, alignment);
  if (rounded <= 0 || rounded > 0x7FFFFFFF) {
    LOG_ERROR(kTag, "area heap (%s): size %d refused", tag, size);
    return;
  }
  const auto bytes = static_cast<std::int32_t>(rounded);
  if (!CMemory::MemAlloc(&heap.info, bytes, kind == 6 ? 1 : kind, static_cast<std::uint32_t>(alignment), 0, 1, tag)) {
    LOG_ERROR(kTag, "area heap (%s): %d bytes of kind %d not available", tag, bytes, kind);
    return;
  }
  // Set only once the block is held, so a failed attempt leaves the size at 0 and the heap can be
  // tried again.
  heap.size = bytes;
  // Kind 6 runs without a block table: freeing a single block does nothing, and space comes back
  // only when the heap is reset.
  heap.allocator.Attach(heap.info.address, bytes, kind != 6);
}

// Leaves heap.info untouched, since the memory belongs to a region and not to the heap. The
// allocator must be detached beforehand, because Attach is ignored on one that already has a
// buffer.
void AttachPreset(AreaHeap& heap, std::uint8_t* at, std::int32_t bytes) {
  heap.allocator.Attach(at, bytes, false);
  heap.size = bytes;
}

}  // namespace

AreaHeap& AreaHeapOfKind(MemoryArea& area, std::int32_t kind) {
  return kind == 1 ? area.heaps[0] : kind == 5 ? area.heaps[1] : area.heaps[2];
}

void AllocAreaHeaps(MemoryArea* area, std::int32_t first_size, std::int32_t second_size) {
  AreaLock lock(g_area_mutex);
  if (first_size > 0) AllocAreaHeapIfEmpty(area, 1, first_size, 16);
  if (second_size > 0) AllocAreaHeapIfEmpty(area, 5, second_size, 16);
}

void AllocAreaHeapIfEmpty(MemoryArea* area, std::int32_t kind, std::int32_t size, std::int32_t alignment) {
  AreaLock lock(g_area_mutex);
  if (!area) return;
  AreaHeap& heap = AreaHeapOfKind(*area, kind);
  if (heap.size > 0) return;
  GiveHeapMemory(heap, kind, size, alignment, "area heap");
}

void* AreaAlloc(MemoryArea* area, std::int32_t size, std::int32_t kind) {
  AreaLock lock(g_area_mutex);
  if (!area) return nullptr;
  void* p = AreaHeapOfKind(*area, kind).allocator.Alloc(size);
  if (!p) LOG_ERROR(kTag, "area %08x: %d bytes of kind %d not available", area->key, size, kind);
  return p;
}

void* AreaAllocForCat(MemoryArea* area, std::int32_t size, std::int32_t kind) {
  AreaLock lock(g_area_mutex);
  if (!area) return nullptr;
  // A 32-byte boundary is also a 16-byte one, so Alloc does not move the cursor again: offset 0x30
  // becomes 0x40 and the block starts there. The lock spans both steps, so no other thread can
  // move the cursor between them.
  if (!area->owns_memory && kind == 1) area->heaps[0].allocator.AlignCursor(32);
  return AreaAlloc(area, size, kind);
}

// The kind must be the one used for the allocation, since it alone picks the heap that is asked to
// free the block.
void AreaFree(MemoryArea* area, void* address, std::int32_t kind) {
  AreaLock lock(g_area_mutex);
  if (!area) return;
  AreaHeap& heap = AreaHeapOfKind(*area, kind);
  if (heap.size > 0) heap.allocator.Free(address);
}

void ReleaseAreaHeap(AreaHeap* heap) {
  AreaLock lock(g_area_mutex);
  if (!heap) return;
  CMemory::MemFree(&heap->info);
  heap->size = 0;
  heap->allocator.Reset();
  heap->allocator.Detach();
}

// ---------------------------------------------------------------------------
// MemoryAreaManager

int MemoryAreaManager::FindAreaIndex(NameKey key) const {
  AreaLock lock(g_area_mutex);
  if (key == 0) return -1;  // 0 marks a free record, never a name
  for (std::size_t i = 0; i < areas_.size(); ++i)
    if (areas_[i]->key == key) return static_cast<int>(i);
  return -1;
}

int MemoryAreaManager::FindAreaIndexByName(const char* name) const { return FindAreaIndex(NameHash(name)); }

int MemoryAreaManager::FindOrCreateAreaIndex(const char* name) {
  AreaLock lock(g_area_mutex);
  const NameKey key = NameHash(name);
  if (key == 0) return -1;
  const int found = FindAreaIndex(key);
  if (found >= 0) return found;

  // Reusing a free record before growing the list leaves the indices of the other areas unchanged.
  for (std::size_t i = 0; i < areas_.size(); ++i) {
    MemoryArea& a = *areas_[i];
    if (a.key != 0) continue;
    // The record's heaps were released when its name was cleared; a preset
    // record reused for a new name owns whatever it is given from now on.
    a.key = key;
    a.owns_memory = 1;
    return static_cast<int>(i);
  }

  auto area = std::make_unique<MemoryArea>();
  // The first two heaps use tables stored in the record itself. Their addresses hold because the
  // list owns each record through a pointer, so growing the vector does not move it.
  area->heaps[0].allocator.Detach();
  area->heaps[0].allocator.SetBlockTable(area->tables[0], MemoryArea::kTableRecords);
  area->heaps[1].allocator.Detach();
  area->heaps[1].allocator.SetBlockTable(area->tables[1], MemoryArea::kTableRecords);
  area->heaps[2].allocator.Detach();
  area->heaps[2].allocator.DisableTable();
  area->key = key;
  area->owns_memory = 1;
  areas_.push_back(std::move(area));
  return FindAreaIndex(key);
}

int MemoryAreaManager::AreaCount() const {
  AreaLock lock(g_area_mutex);
  return static_cast<int>(areas_.size());
}

// An index of -1 from a failed lookup gives null, so lookup results can be passed in unchecked.
MemoryArea* MemoryAreaManager::AreaAt(int index) const {
  AreaLock lock(g_area_mutex);
  return index >= 0 && index < AreaCount() ? areas_[index].get() : nullptr;
}

MemoryArea* MemoryAreaManager::FindOrCreateArea(const char* name) { return AreaAt(FindOrCreateAreaIndex(name)); }
MemoryArea* MemoryAreaManager::GetArea(const char* name) { return FindOrCreateArea(name); }

// The area is returned even when a heap could not get its block; that heap's size then stays 0.
MemoryArea* MemoryAreaManager::CreateArea(const char* name, std::int32_t a, std::int32_t b, std::int32_t c,
                                          std::int32_t /*d*/) {
  AreaLock lock(g_area_mutex);
  const int index = FindOrCreateAreaIndex(name);
  if (index < 0) return nullptr;
  CreateAreaHeap(name, 1, c, 16);
  CreateAreaHeap(name, 5, a + b, 16);
  CreateAreaHeap(name, 6, 0x10000, 16);
  return AreaAt(index);
}

void MemoryAreaManager::CreateAreaHeap(const char* name, std::int32_t kind, std::int32_t size, std::int32_t alignment) {
  AreaLock lock(g_area_mutex);
  MemoryArea* area = FindOrCreateArea(name);
  if (!area) return;
  AreaHeap& heap = AreaHeapOfKind(*area, kind);
  if (heap.size > 0 || size <= 0) return;
  // Leaves the allocator detached, without which the Attach in GiveHeapMemory could be ignored.
  ReleaseAreaHeap(&heap);
  GiveHeapMemory(heap, kind, size, alignment, name);
}

void AddNamedMemoryArea(MemoryAreaManager& manager, const char* name, std::int32_t size, std::int32_t alignment) {
  if (!name || size <= 0) return;
  manager.CreateAreaHeap(name, 1, size, alignment);
}

void* MemoryAreaManager::Alloc(const char* name, std::int32_t size, std::int32_t kind) {
  return AreaAllocByIndex(FindAreaIndexByName(name), size, kind);
}

void* MemoryAreaManager::AreaAllocByIndex(int index, std::int32_t size, std::int32_t kind) {
  AreaLock lock(g_area_mutex);
  MemoryArea* area = AreaAt(index);
  return area ? AreaAlloc(area, size, kind) : nullptr;
}

// The heaps keep their memory but start again from the beginning, so blocks handed out earlier
// will be overlapped by new ones. A missing area is created, without heaps.
void MemoryAreaManager::ResetArea(const char* name) {
  AreaLock lock(g_area_mutex);
  MemoryArea* area = FindOrCreateArea(name);
  if (!area) return;
  for (AreaHeap& h : area->heaps) h.allocator.Reset();
}

// Preset areas are passed over, so their heaps stay attached to the regions. The record and its
// name remain in either case.
void ReleaseOwnedAreaHeaps(MemoryArea* area) {
  AreaLock lock(g_area_mutex);
  if (!area || !area->owns_memory) return;
  for (AreaHeap& h : area->heaps) ReleaseAreaHeap(&h);
}

void MemoryAreaManager::ClearArea(const char* name) { ReleaseOwnedAreaHeaps(FindOrCreateArea(name)); }

void MemoryAreaManager::DestroyAreaHeaps(const char* name) {
  AreaLock lock(g_area_mutex);
  MemoryArea* area = AreaAt(FindAreaIndexByName(name));
  if (!area) return;
  for (AreaHeap& h : area->heaps) ReleaseAreaHeap(&h);
  // Cleared after the heaps are released, because FindOrCreateAreaIndex takes a key of 0 as a
  // record ready for a new name.
  area->key = 0;
}

void MemoryAreaManager::DestroyArea(const char* name) {
  AreaLock lock(g_area_mutex);
  ResetArea(name);
  DestroyAreaHeaps(name);
}

// Destroys the records themselves, preset ones included, so every MemoryArea pointer and index
// obtained earlier becomes invalid.
void MemoryAreaManager::ReleaseAllAreas() {
  AreaLock lock(g_area_mutex);
  for (auto& area : areas_) ReleaseOwnedAreaHeaps(area.get());
  areas_.clear();
}

bool MemoryAreaManager::CreatePresetAreas() {
  AreaLock lock(g_area_mutex);
  // Both bases are fetched before any area is touched, so a failure creates none.
  auto* r13 = static_cast<std::uint8_t*>(RegionResetZeroBase(13));
  auto* r19 = static_cast<std::uint8_t*>(RegionResetZeroBase(19));
  if (!r13 || !r19) {
    LOG_ERROR(kTag, "preset areas need the memory map");
    return false;
  }
  struct Preset {
    const char* name;
    // The order follows the columns below: general data, small work data, then the kind-5 heap.
    std::int32_t first, third, second;
  };
  static constexpr Preset kPresets[] = {
      {"PLAYER_1", 0x800000, 0x200000, 0x4C0000},      {"PLAYER_2", 0x800000, 0x200000, 0x4C0000},
      {"PLAYER_3", 0x800000, 0x200000, 0x4C0000},      {"PLAYER_4", 0x800000, 0x200000, 0x4C0000},
      {"CHARA_RESORCE", 0xC80000, 0x400000, 0xC00000},
  };
  std::uint32_t at13 = 0, at19 = 0;
  for (const Preset& p : kPresets) {
    MemoryArea* area = FindOrCreateArea(p.name);
    area->owns_memory = 0;
    AttachPreset(area->heaps[0], r13 + at13, p.first);
    AttachPreset(area->heaps[2], r13 + at13 + p.first, p.third);
    AttachPreset(area->heaps[1], r19 + at19, p.second);
    // Region 13 holds the first and third heaps back to back, region 19 the second. PLAYER_2
    // therefore starts at 0xA00000 in region 13 and at 0x4C0000 in region 19.
    at13 += static_cast<std::uint32_t>(p.first + p.third);
    at19 += static_cast<std::uint32_t>(p.second);
  }
  return true;
}

MemoryAreaManager& GetMemoryAreaManager() { return g_manager; }

// Old areas are dropped before the presets are made, so the preset records start with detached
// allocators.
bool MemoryAreasInit() {
  if (!MemoryInit()) return false;
  g_manager.ReleaseAllAreas();
  return g_manager.CreatePresetAreas();
}

// Areas go first, so that their blocks are returned before the memory map is released.
void MemoryAreasRelease() {
  g_manager.ReleaseAllAreas();
  MemoryMapRelease();
}

void CompiledOutHook2() {}

MemoryArea* GetFieldArea() { return g_manager.FindOrCreateArea("FIELD_MEM"); }

// DestroyAreaHeaps looks the name up without creating it, so a stage that lacks either area is
// handled too.
void ReleaseStageAreas() {
  g_manager.DestroyAreaHeaps("FIELD_MEM");
  g_manager.DestroyAreaHeaps("SCENE_MEM");
}
