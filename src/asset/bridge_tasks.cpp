/*
 * Runs each job on a thread of its own, whichever of the two kinds is asked for, and tracks it in
 * a table of 512 slots. ThreadCreate returns the slot number, and the slot stays taken until
 * ThreadJoin has collected the result.
 */
#include "asset/bridge_tasks.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace assets_bridge {
namespace {

struct Slot {
  std::thread thread;
  std::atomic<bool> done{false};
  std::int32_t result = 0;
};

constexpr int kSlots = 512;
std::mutex g_table_mutex;
std::unique_ptr<Slot> g_slots[kSlots];

}  // namespace

int ThreadCreate(int kind, ThreadEntry entry, void* argument, int, int, int, const char*) {
  if (!entry || (kind != 0 && kind != 1)) return -1;
  std::lock_guard lock(g_table_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i]) continue;
    auto slot = std::make_unique<Slot>();
    Slot* s = slot.get();
    // The thread keeps a plain pointer to its slot, which stays put when the unique_ptr moves into
    // the table. The result is written before the release store, so whoever sees done also sees
    // the result.
    s->thread = std::thread([s, entry, argument] {
      s->result = entry(argument);
      s->done.store(true, std::memory_order_release);
    });
    g_slots[i] = std::move(slot);
    return i;
  }
  return -1;
}

int ThreadCreateDefault(int kind, ThreadEntry entry, void* argument, const char* name) {
  return ThreadCreate(kind, entry, argument, 6, 0, 0x10000, name);
}

int ThreadJoin(int slot, std::int32_t* result, int timeout) {
  if (slot < 0 || slot >= kSlots) return -1;
  Slot* s;
  {
    std::lock_guard lock(g_table_mutex);
    s = g_slots[slot].get();
  }
  if (!s) return -1;
  // A negative timeout skips the polling and blocks in join. The table lock is not held while
  // waiting, so other jobs can start meanwhile.
  if (timeout >= 0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (!s->done.load(std::memory_order_acquire)) {
      if (std::chrono::steady_clock::now() >= until) return 0;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  s->thread.join();
  if (result) *result = s->result;
  std::lock_guard lock(g_table_mutex);
  g_slots[slot].reset();
  return 1;
}

}  // namespace assets_bridge
