#pragma once
// Shared between the task pool (task.cpp) and the frame hand-off (task_frame.cpp).
#include <atomic>

#include "core/task.h"

struct TaskTreeAccess {
  static CTask* Pool();  // the 32 nodes
  static CTask*& Root();

  static TaskCallbackSet& Live(CTask* t) { return t->live_; }
  static TaskCallbackSet& Pending(CTask* t) { return t->pending_; }
  static void CountFrame(CTask* t) { ++t->frame_count_; }
  static void ClearNode(CTask* t);

  // Words that one frame thread writes while the other reads them.
  static int32_t Load(const int32_t& word) {
    return std::atomic_ref<const int32_t>(word).load(std::memory_order_acquire);
  }
  static void Store(int32_t& word, int32_t v) { std::atomic_ref<int32_t>(word).store(v, std::memory_order_release); }
  static uint32_t Serial(const CTask* t) {
    return std::atomic_ref<const uint32_t>(t->serial_).load(std::memory_order_acquire);
  }
  static bool InUse(const CTask* t) { return Load(t->in_use_) != 0; }
  static int32_t& Uncommitted(CTask* t) { return t->uncommitted_; }
};
