#pragma once
// Named memory areas: a name (keyed by its NameHash) owns up to three heaps,
// chosen by heap kind: 1 general data, 5 textures/models/pictures, anything
// else small work data. Owners allocate from their area while it lives and
// reset or destroy it as a whole; files loaded into an area go with it.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/heap.h"
#include "core/memory_allocator.h"
#include "core/name_hash.h"

struct AreaHeap {
  MemAllocInfo info;      // holds the block when the area owns its memory
  std::int32_t size = 0;  // 0 when the heap has no memory
  BlockAllocatorRA allocator;
};

struct MemoryArea {
  static constexpr int kTableRecords = 64;

  AreaHeap heaps[3];                     // kind 1, kind 5, any other kind
  BlockRecord tables[2][kTableRecords];  // of the first and second heaps
  NameKey key = 0;                       // 0: free for reuse
  std::uint8_t owns_memory = 1;          // 0 for the preset areas on regions 13 and 19
};

// The heap of `area` chosen by `kind`.
AreaHeap& AreaHeapOfKind(MemoryArea& area, std::int32_t kind);

// For each size above zero, AllocAreaHeapIfEmpty with kind 1 or 5, alignment 16.
void AllocAreaHeaps(MemoryArea* area, std::int32_t first_size, std::int32_t second_size);
// Gives the heap of `kind` a block of its own when it has none yet.
void AllocAreaHeapIfEmpty(MemoryArea* area, std::int32_t kind, std::int32_t size, std::int32_t alignment);
// Null for a null area or when the heap cannot give the block (logged).
void* AreaAlloc(MemoryArea* area, std::int32_t size, std::int32_t kind);
// As AreaAlloc; in a preset area a kind-1 block starts on a 32-byte boundary.
void* AreaAllocForCat(MemoryArea* area, std::int32_t size, std::int32_t kind);
void AreaFree(MemoryArea* area, void* address, std::int32_t kind);
// Returns the heap's block, empties it and detaches its allocator.
void ReleaseAreaHeap(AreaHeap* heap);

// The area list and every area's heaps may be used from any thread: each
// operation holds one lock. An area record stays where it is until
// ReleaseAllAreas, so a pointer to it stays valid while its name is in use.
class MemoryAreaManager {
 public:
  int FindAreaIndex(NameKey key) const;
  int FindAreaIndexByName(const char* name) const;
  // Creates the area when missing; -1 for a name whose key is 0.
  int FindOrCreateAreaIndex(const char* name);
  MemoryArea* GetArea(const char* name);
  MemoryArea* FindOrCreateArea(const char* name);
  MemoryArea* FindOrCreateAreaWrap(const char* name) { return FindOrCreateArea(name); }
  MemoryArea* AreaAt(int index) const;
  int AreaCount() const;

  // First heap of `c` bytes, second of `a + b`, third of 0x10000, alignment 16.
  MemoryArea* CreateArea(const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
  // Creates the area when missing and gives it the heap of `kind`; a heap that
  // already has memory is left as it is.
  void CreateAreaHeap(const char* name, std::int32_t kind, std::int32_t size, std::int32_t alignment);
  void CreateAreaHeap5(const char* name, std::int32_t size, std::int32_t alignment) {
    CreateAreaHeap(name, 5, size, alignment);
  }

  // Null when no area has that name (nothing is created).
  void* Alloc(const char* name, std::int32_t size, std::int32_t kind);
  void* AreaAllocByIndex(int index, std::int32_t size, std::int32_t kind);

  void ResetArea(const char* name);
  // Releases the heaps of an area that owns its memory.
  void ClearArea(const char* name);
  // Releases the heaps of an existing area whatever its flag and frees its record for reuse.
  void DestroyAreaHeaps(const char* name);
  void DestroyArea(const char* name);
  void ReleaseAllAreas();
  bool CreatePresetAreas();

 private:
  std::vector<std::unique_ptr<MemoryArea>> areas_;  // records never move once created
};

MemoryAreaManager& GetMemoryAreaManager();

// The manager's operations by their plain names, on the one area list.
inline int FindAreaIndex(NameKey key) { return GetMemoryAreaManager().FindAreaIndex(key); }
inline int FindAreaIndexByName(const char* name) { return GetMemoryAreaManager().FindAreaIndexByName(name); }
inline int FindOrCreateAreaIndex(const char* name) { return GetMemoryAreaManager().FindOrCreateAreaIndex(name); }
inline MemoryArea* GetArea(const char* name) { return GetMemoryAreaManager().GetArea(name); }
inline MemoryArea* FindOrCreateArea(const char* name) { return GetMemoryAreaManager().FindOrCreateArea(name); }
inline MemoryArea* FindOrCreateAreaWrap(const char* name) { return GetMemoryAreaManager().FindOrCreateArea(name); }
inline MemoryArea* CreateArea(const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return GetMemoryAreaManager().CreateArea(name, a, b, c, d);
}
inline void CreateAreaHeap(const char* name, std::int32_t kind, std::int32_t size, std::int32_t alignment) {
  GetMemoryAreaManager().CreateAreaHeap(name, kind, size, alignment);
}
inline void CreateAreaHeap5(const char* name, std::int32_t size, std::int32_t alignment) {
  GetMemoryAreaManager().CreateAreaHeap5(name, size, alignment);
}
inline void* AreaAllocByIndex(int index, std::int32_t size, std::int32_t kind) {
  return GetMemoryAreaManager().AreaAllocByIndex(index, size, kind);
}
inline void ResetArea(const char* name) { GetMemoryAreaManager().ResetArea(name); }
inline void DestroyAreaHeaps(const char* name) { GetMemoryAreaManager().DestroyAreaHeaps(name); }
inline void DestroyArea(const char* name) { GetMemoryAreaManager().DestroyArea(name); }
inline void ReleaseAllAreas() { GetMemoryAreaManager().ReleaseAllAreas(); }
// Gives the named area (created when missing) a general-data heap of `size`
// bytes rounded up to a multiple of `alignment`; nothing for a null name, a
// size of 0 or less, or an area whose general-data heap already has memory.
void AddNamedMemoryArea(MemoryAreaManager& manager, const char* name, std::int32_t size, std::int32_t alignment);
// Releases the three heaps of an area that owns its memory.
void ReleaseOwnedAreaHeaps(MemoryArea* area);

// Memory map, empty area list, preset areas. False when the heap cannot give the map.
bool MemoryAreasInit();
void MemoryAreasRelease();

void CompiledOutHook2();
MemoryArea* GetFieldArea();
void ReleaseStageAreas();
