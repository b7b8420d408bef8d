/*
 * Folds named contributions into one 64-bit value for comparing runs. Folders register functions
 * in a fixed table, and HashGameState feeds each name and its data through one StateHasher in
 * registration order. Core adds the scene numbers and a walk of the task tree.
 */
#include "core/state_hash.h"

#include <cstring>

#include "base/log.h"
#include "core/scene.h"
#include "core/task.h"
#include "core/task_internal.h"

namespace {

struct Entry {
  const char* name;
  StateHashFunction function;
};

Entry g_entries[kStateHashCapacity] = {};
int g_count = 0;

void HashScenes(StateHasher& h) {
  h.I32(GetCurrentScene());
  h.I32(GetPendingScene());
}

// Depth-first over the pending links (what the next frame will run). Nodes
// are named by their pool index, which the lowest-free-node rule makes the
// same in every run; callbacks count only as present or absent.
void HashTask(StateHasher& h, const CTask* task, int depth, const CTask* pool_base) {
  if (depth > kTaskPoolSize) return;  // a cycle would be a fault of the tree; never loop on it
  for (const CTask* t = task; t; t = t->GetNextSibling()) {
    // Depth is fed so that a child and a sibling with otherwise equal values hash differently.
    h.I32(depth);
    h.I32(static_cast<int32_t>(t - pool_base));
    h.I32(t->GetWork());
    h.I32(t->GetChildSignal());
    h.I32(t->GetFrameCount());
    h.I32(t->GetPriority());
    h.I32(t->InUse() ? 1 : 0);
    HashTask(h, t->GetFirstChild(), depth + 1, pool_base);
  }
}

void HashTaskTree(StateHasher& h) {
  // The count also covers nodes in use that are not linked under the root.
  h.I32(TaskPoolUsedCount());
  if (const CTask* root = GetRootTask()) HashTask(h, root, 0, TaskTreeAccess::Pool());
}

}  // namespace

// Each byte is mixed in before the multiplication, so the order of bytes matters, not just their
// values.
void StateHasher::Bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  fed_ += size;
  for (std::size_t i = 0; i < size; ++i) {
    value_ ^= p[i];
    value_ *= 0x100000001b3ull;
  }
}

void StateHasher::U32(uint32_t v) {
  // Split low byte first by shifts, so the result does not depend on the machine's byte order:
  // 0x01020304 feeds 04, 03, 02, 01.
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  Bytes(b, sizeof b);
}

bool RegisterStateHash(const char* name, StateHashFunction function) {
  if (!name || !function) {
    LOG_ERROR("statehash", "contribution without a name or a function refused");
    return false;
  }
  for (int i = 0; i < g_count; ++i)
    if (std::strcmp(g_entries[i].name, name) == 0) {
      // The entry keeps its place, so registering again does not change the hashing order.
      g_entries[i].function = function;
      return true;
    }
  if (g_count >= kStateHashCapacity) {
    LOG_ERROR("statehash", "state hash table full; \"%s\" refused", name);
    return false;
  }
  // Stores the pointer, not a copy: the name must live as long as the table.
  g_entries[g_count++] = Entry{name, function};
  return true;
}

int StateHashCount() { return g_count; }

uint64_t HashGameState() {
  StateHasher h;
  for (int i = 0; i < g_count; ++i) {
    // A copy taken before the name is fed. Comparing fed byte counts, not hash values, tells
    // whether the function added anything; if not, the copy removes the name again.
    const StateHasher before = h;
    h.Bytes(g_entries[i].name, std::strlen(g_entries[i].name));
    const std::size_t named = h.fed();
    g_entries[i].function(h);
    if (h.fed() == named) h = before;
  }
  return h.value();
}

void RegisterCoreStateHashes() {
  RegisterStateHash("scenes", HashScenes);
  RegisterStateHash("tasks", HashTaskTree);
}
