#pragma once
// The model cache and the effect-data cache: one node per distinct name,
// holding what the host's acquire callback answered and how many references
// use it. A node keeps its own copy of the name, so it never depends on the
// blob that named it.
#include <cstddef>
#include <cstdint>

#include "effect/fx_services.h"

enum class FxCacheKind { Model, Effect };

struct FxCacheNode {
  FxRingLink link;
  std::uint32_t key;    // FxHashName of the name
  std::uint32_t count;  // references using the node
  char* name;           // own copy, as handed to the host
  void* data;
  std::uint32_t size;
  std::uintptr_t kept;  // handed back at the release
};

// The process-wide ring of each cache.
FxRingLink* FxCacheList(FxCacheKind kind);
// The node of `key`, or null.
FxCacheNode* FxCacheFind(FxCacheKind kind, std::uint32_t key);
// Asks the host for `name` (key `key`) and files a node with count 1. Null
// when the host has nothing, the node cannot be allocated, or (models) the
// data fails its check; a refused model is handed back at once and sets
// *refused when given.
FxCacheNode* FxCacheAcquire(FxCacheKind kind, const char* name, std::uint32_t key, bool* refused = nullptr);
// One reference fewer (never below 0).
void FxCacheUnref(FxCacheNode* node);
// Hands back and frees every node no reference uses; answers how many went.
int FxCacheSweep(FxCacheKind kind);
// Hands back and frees every node.
void FxCacheClear(FxCacheKind kind);

// A name of the blob's width as the host's 8-bit name: false when it is longer
// than `capacity` - 1 or (16-bit) holds a code unit outside ASCII.
bool FxHostName(const void* name, int width, char* out, std::size_t capacity);
