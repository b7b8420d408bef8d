#pragma once
// The device's one lock, in a header of its own so that the command-path
// benchmark can measure a plain queue under the very same lock.
#include <atomic>

namespace gfx {

// The device's one lock, taken once by every call. Calls do not nest, with
// one exception: a resource whose last reference goes inside a call (a
// binding replaced, a reset, the device's teardown) queues its destroy
// command under the lock that call already holds. So the lock knows its
// holder, and only that path asks.
//
// The lock itself is a small three-state mutex (free, held, held with
// sleepers) whose uncontended path is one atomic exchange each way, inline:
// a device call is a handful of stores, so the lock is most of its cost.
class DeviceLock {
 public:
  void lock() {
    int seen = kFree;
    if (!state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
      LockContended(seen);
    holder_.store(ThisThread(), std::memory_order_relaxed);
  }
  void unlock() {
    holder_.store(nullptr, std::memory_order_relaxed);
    if (state_.exchange(kFree, std::memory_order_release) == kSleepers) state_.notify_one();
  }
  // Only the holder can have stored its own token, so the answer is exact
  // for the asking thread whatever the others do.
  bool HeldByThisThread() const { return holder_.load(std::memory_order_relaxed) == ThisThread(); }

 private:
  static constexpr int kFree = 0, kHeld = 1, kSleepers = 2;
  __attribute__((noinline)) void LockContended(int seen) {
    // Whoever takes the lock from here marks it as having sleepers, so that
    // its unlock wakes the next one; at worst that is one wake-up too many.
    if (seen != kSleepers) seen = state_.exchange(kSleepers, std::memory_order_acquire);
    while (seen != kFree) {
      state_.wait(kSleepers, std::memory_order_relaxed);
      seen = state_.exchange(kSleepers, std::memory_order_acquire);
    }
  }
  static const void* ThisThread() {
    static thread_local char token;
    return &token;
  }
  std::atomic<int> state_{kFree};
  std::atomic<const void*> holder_{nullptr};
};

}  // namespace gfx
