/*
 * Backs named memory areas with plain C run-time blocks. An area is a record listing the blocks it
 * owns, so resetting or destroying it frees them together. One mutex guards the records and their
 * lists, while the current load area is a bare pointer outside it.
 */
#include "asset/bridge_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include "core/name_hash.h"

namespace assets_bridge {

void* AlignedAlloc(std::size_t size, std::size_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  // Sizes are rounded up because aligned_alloc expects a multiple of the alignment: 33 bytes at 32
  // become 64. A zero size becomes one full unit.
  std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (rounded == 0) rounded = alignment;
  void* p = std::aligned_alloc(alignment, rounded);
  if (p) std::memset(p, 0, rounded);
  return p;
}

void AlignedFree(void* p) { std::free(p); }

void* RegionAlloc(int, std::size_t size, std::size_t alignment) {
  return AlignedAlloc(size, alignment ? alignment : 16);
}

void* GetLoaderBuffer() {
  static void* buffer = AlignedAlloc(0x400000, 64);
  return buffer;
}
int GetLoaderBufferSize() { return 0x400000; }

struct MemoryArea {
  NameKey key = 0;
  std::vector<void*> blocks;
};

namespace {
std::mutex g_mutex;
std::list<MemoryArea> g_areas;  // records never move
MemoryArea* g_load_area = nullptr;

MemoryArea* Find(NameKey key) {
  for (auto& a : g_areas)
    if (a.key == key) return &a;
  return nullptr;
}
void FreeBlocks(MemoryArea& a) {
  for (void* p : a.blocks) std::free(p);
  a.blocks.clear();
}
}  // namespace

MemoryArea* GetArea(const char* name) {
  NameKey key = NameHash(name);
  if (!key) return nullptr;
  std::lock_guard lock(g_mutex);
  if (MemoryArea* a = Find(key)) return a;
  // Key 0 marks a destroyed area, whose record is taken over before a new one is added.
  if (MemoryArea* a = Find(0)) {
    a->key = key;
    return a;
  }
  g_areas.emplace_back();
  g_areas.back().key = key;
  return &g_areas.back();
}

MemoryArea* CreateArea(const char* name, int, int, int, int) { return GetArea(name); }

void ResetArea(const char* name) {
  // GetArea takes the same non-recursive mutex, so it has to return before the lock is taken here.
  MemoryArea* a = GetArea(name);
  std::lock_guard lock(g_mutex);
  if (a) FreeBlocks(*a);
}

void DestroyArea(const char* name) {
  NameKey key = NameHash(name);
  std::lock_guard lock(g_mutex);
  if (MemoryArea* a = key ? Find(key) : nullptr) {
    FreeBlocks(*a);
    // The record stays in the list, so area pointers held elsewhere still point at a live object.
    a->key = 0;
  }
}

void* AreaAllocForCat(MemoryArea* area, std::size_t size, int) {
  if (!area) return nullptr;
  void* p = AlignedAlloc(size, 32);
  std::lock_guard lock(g_mutex);
  if (p) area->blocks.push_back(p);
  return p;
}

void AreaFree(MemoryArea* area, void* address, int) {
  if (!area || !address) return;
  std::lock_guard lock(g_mutex);
  auto it = std::find(area->blocks.begin(), area->blocks.end(), address);
  // An address the area does not hold is ignored, so a block already freed through it is not freed
  // twice.
  if (it == area->blocks.end()) return;
  std::free(*it);
  area->blocks.erase(it);
}

void AllocAreaHeaps(MemoryArea*, std::size_t, std::size_t) {}

int AreaBlockCount(const MemoryArea* area) {
  std::lock_guard lock(g_mutex);
  return area ? static_cast<int>(area->blocks.size()) : 0;
}

void SetLoadArea(MemoryArea* area) { g_load_area = area; }
MemoryArea* GetLoadArea() { return g_load_area; }

}  // namespace assets_bridge
