/*
 * Keeps two rings of reference-counted nodes, one for models and one for effect data, filled and
 * emptied through the host's callbacks. FxCacheAcquire files a node with its first reference,
 * FxCacheUnref only lowers the count, and the data goes back to the host later, in FxCacheSweep or
 * FxCacheClear. Removal hands the data back first and frees the node after.
 */
#include "effect/fx_cache.h"

#include <cstring>
#include <new>

#include "base/log.h"
#include "effect/fx_model.h"

namespace {

FxRingLink* Head(FxCacheKind kind) {
  static FxRingLink heads[2];
  static bool ready = false;
  if (!ready) {
    FxRingInit(&heads[0]);
    FxRingInit(&heads[1]);
    ready = true;
  }
  return &heads[kind == FxCacheKind::Model ? 0 : 1];
}

// The cast needs link to stay the first member of FxCacheNode.
std::uint32_t NodeKey(const FxRingLink* link) { return reinterpret_cast<const FxCacheNode*>(link)->key; }

void HandBack(FxCacheKind kind, FxCacheNode* node) {
  const FxHostServices& s = FxServices();
  auto release = kind == FxCacheKind::Model ? s.model_release : s.effect_release;
  if (release) release(node->name, node->data, node->kept, s.user);
}

void Destroy(FxCacheNode* node) {
  FxRingUnlink(&node->link);
  FxHeapFree(node);
}

}  // namespace

FxRingLink* FxCacheList(FxCacheKind kind) { return Head(kind); }

// Does not raise the count; a caller that keeps the node must do so itself.
FxCacheNode* FxCacheFind(FxCacheKind kind, std::uint32_t key) {
  return reinterpret_cast<FxCacheNode*>(FxRingFind(Head(kind), key, NodeKey));
}

// Does not look for an existing node, so try FxCacheFind first or the key is filed twice.
FxCacheNode* FxCacheAcquire(FxCacheKind kind, const char* name, std::uint32_t key, bool* refused) {
  if (refused) *refused = false;
  const FxHostServices& s = FxServices();
  auto acquire = kind == FxCacheKind::Model ? s.model_acquire : s.effect_acquire;
  void* data = nullptr;
  std::uint32_t size = 0;
  std::uintptr_t kept = 0;
  if (!name || !acquire || !acquire(name, &data, &size, &kept, s.user) || !data) return nullptr;
  const std::size_t length = std::strlen(name);
  // Borrows the caller's name, so HandBack can return the data on the failure paths before a real
  // node exists.
  FxCacheNode probe{{nullptr, nullptr}, key, 1, const_cast<char*>(name), data, size, kept};
  if (kind == FxCacheKind::Model && !FxCheckModelData(data, size, name)) {
    if (refused) *refused = true;
    HandBack(kind, &probe);
    return nullptr;
  }
  // One block holds the node and, right behind it, the name with its terminator, so a single free
  // releases both.
  void* block = FxHeapAlloc(static_cast<std::uint32_t>(sizeof(FxCacheNode) + length + 1), alignof(FxCacheNode));
  if (!block) {
    LOG_ERROR("effect", "no memory for the cache node of \"%s\"", name);
    HandBack(kind, &probe);
    return nullptr;
  }
  auto* node = new (block) FxCacheNode(probe);
  node->name = reinterpret_cast<char*>(node + 1);
  std::memcpy(node->name, name, length + 1);
  FxRingPushBack(Head(kind), &node->link);
  return node;
}

void FxCacheUnref(FxCacheNode* node) {
  if (node && node->count > 0) --node->count;
}

int FxCacheSweep(FxCacheKind kind) {
  int n = 0;
  FxRingLink* head = Head(kind);
  for (FxRingLink* l = head->next; l != head;) {
    auto* node = reinterpret_cast<FxCacheNode*>(l);
    // Step on before Destroy frees the node that holds this link.
    l = l->next;
    if (node->count != 0) continue;
    HandBack(kind, node);
    Destroy(node);
    ++n;
  }
  return n;
}

void FxCacheClear(FxCacheKind kind) {
  FxRingLink* head = Head(kind);
  while (!FxRingEmpty(head)) {
    auto* node = reinterpret_cast<FxCacheNode*>(head->next);
    HandBack(kind, node);
    Destroy(node);
  }
}

bool FxHostName(const void* name, int width, char* out, std::size_t capacity) {
  if (!name || capacity == 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(name);
  for (std::size_t i = 0; i < capacity; ++i) {
    // 16-bit units are read low byte first: bytes 0x41 0x00 give 0x41.
    std::uint32_t unit = width == 2 ? (std::uint32_t(p[2 * i]) | std::uint32_t(p[2 * i + 1]) << 8) : p[i];
    if (width == 2 && unit >= 0x80) return false;
    out[i] = static_cast<char>(unit);
    // The terminator must fit too: a capacity of 4 takes three characters. On false, out may be
    // left unterminated.
    if (unit == 0) return true;
  }
  return false;
}
