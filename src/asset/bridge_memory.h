#pragma once
// TEMPORARY bridge: the heap, memory regions and named memory areas are being built
// in src/core/ by another change. These stand-ins keep the call shapes the asset code
// needs (C run-time blocks instead of the engine heap); delete this file and drop the
// `assets_bridge::` qualifiers once they land.
#include <cstddef>
#include <cstdint>

namespace assets_bridge {

void* AlignedAlloc(std::size_t size, std::size_t alignment);  // zero-filled
void AlignedFree(void* p);

// A zero-filled block of region `region` (released with the process).
void* RegionAlloc(int region, std::size_t size, std::size_t alignment);

// The loader's default buffer.
void* GetLoaderBuffer();
int GetLoaderBufferSize();

struct MemoryArea;
MemoryArea* GetArea(const char* name);  // found or created; null for a null or empty name
MemoryArea* CreateArea(const char* name, int a, int b, int c, int d);
void ResetArea(const char* name);
void DestroyArea(const char* name);
void* AreaAllocForCat(MemoryArea* area, std::size_t size, int kind);
void AreaFree(MemoryArea* area, void* address, int kind);
void AllocAreaHeaps(MemoryArea* area, std::size_t first, std::size_t second);
// Blocks the area still holds (a probe for tests of the release paths).
int AreaBlockCount(const MemoryArea* area);

void SetLoadArea(MemoryArea* area);
MemoryArea* GetLoadArea();

}  // namespace assets_bridge
