#pragma once
// What the effect runtime asks of its host, in the runtime's own terms: memory
// from three heaps, and textures, models and nested effect data by name. The
// runtime fills this table from the host's callbacks; an empty entry makes the
// request fail (allocations yield null, acquires find nothing, releases hand
// nothing back). Also the allocator object the renderer takes its memory from,
// and the intrusive rings the runtime keeps its shared objects in.
#include <cstddef>
#include <cstdint>

namespace gfx {
class Texture;
}

struct FxHostServices {
  void* (*heap_alloc[3])(std::uint32_t size, std::uint32_t alignment, void* user);
  void (*heap_free[3])(void* block, void* user);
  // True with a non-null texture; the handle comes back at the release.
  bool (*texture_acquire)(const char* name, std::uint8_t host_byte, gfx::Texture** texture, void** handle, void* user);
  void (*texture_release)(gfx::Texture* texture, void* handle, void* user);
  // True with non-null data and its byte size; `kept` comes back at the release.
  bool (*effect_acquire)(const char* name, void** data, std::uint32_t* size, std::uintptr_t* kept, void* user);
  void (*effect_release)(const char* name, void* data, std::uintptr_t kept, void* user);
  bool (*model_acquire)(const char* name, void** data, std::uint32_t* size, std::uintptr_t* kept, void* user);
  void (*model_release)(const char* name, void* data, std::uintptr_t kept, void* user);
  void* user;
};

// The process-wide table (empty at first).
FxHostServices& FxServices();

// Heap 0, through which every runtime allocation outside the renderer goes.
void* FxHeapAlloc(std::uint32_t size, std::uint32_t alignment);
void FxHeapFree(void* block);

// The renderer's memory interface: kind 0 is heap 0, kind 1 heap 2, kind 2
// heap 1; any other kind allocates nothing.
class FxAllocatorBase {
 public:
  virtual void* Alloc(std::uint32_t kind, std::uint32_t size, std::uint32_t alignment) = 0;
  virtual void Free(std::uint32_t kind, void* block) = 0;
  virtual ~FxAllocatorBase() = default;
};
class FxAllocator final : public FxAllocatorBase {
 public:
  void* Alloc(std::uint32_t kind, std::uint32_t size, std::uint32_t alignment) override;
  void Free(std::uint32_t kind, void* block) override;
};
FxAllocator& FxGetAllocator();

// Intrusive doubly linked ring; a head points at itself when the ring is empty.
struct FxRingLink {
  FxRingLink* prev;
  FxRingLink* next;
};
inline void FxRingInit(FxRingLink* head) { head->prev = head->next = head; }
inline bool FxRingEmpty(const FxRingLink* head) { return head->next == head; }
void FxRingPushBack(FxRingLink* head, FxRingLink* link);
void FxRingUnlink(FxRingLink* link);
std::size_t FxRingCount(const FxRingLink* head);
// Sorts the ring by a key (unsigned, rising) with a comb sort that swaps the
// nodes' positions: the gap shrinks by 10/13, 0 becomes 1, 9 and 10 become 11.
// `key` reads a node's key.
void FxRingSort(FxRingLink* head, std::uint32_t (*key)(const FxRingLink*));
// Sorts, then answers the node whose key equals `wanted`, or null.
FxRingLink* FxRingFind(FxRingLink* head, std::uint32_t wanted, std::uint32_t (*key)(const FxRingLink*));
