#pragma once
// TEMPORARY bridge: the thread table, worker pool and mutex are being built in
// src/core/ by another change. These minimal versions keep the same call shapes;
// delete this file and drop the `assets_bridge::` qualifiers once they land.
#include <cstdint>
#include <mutex>

namespace assets_bridge {

class CMutex {
 public:
  void Lock() { m_.lock(); }
  bool TryLock() { return m_.try_lock(); }
  void Release() { m_.unlock(); }

 private:
  std::recursive_mutex m_;
};

using ThreadEntry = std::int32_t (*)(void* argument);

// kind 0: an operating-system thread, kind 1: a pool job. -1 when no slot is free.
int ThreadCreate(int kind, ThreadEntry entry, void* argument, int priority, int core,
                 int stackSize, const char* name);
int ThreadCreateDefault(int kind, ThreadEntry entry, void* argument, const char* name);
// -1 bad or empty slot, 1 finished (slot freed, job result stored), 0 still running.
int ThreadJoin(int slot, std::int32_t* result, int timeout);

}  // namespace assets_bridge
