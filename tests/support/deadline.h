#pragma once
// A wall-clock bound for a test that waits on work of other threads (the load
// queue, the device's executor): generous, because a busy machine may run
// those threads late, and never a count of iterations, whose length in time
// depends on that same machine.
//
// The bound only catches a hang; it says nothing of speed. Under the address
// or thread sanitizer every pass costs several times as much (and the
// software rasteriser shares the cores with other tests), so the bound is
// stretched there rather than set for the slowest build everywhere.
#include <chrono>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DEADLINE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DEADLINE_SANITIZED 1
#endif
#endif

class Deadline {
 public:
#ifdef DEADLINE_SANITIZED
  static constexpr double kScale = 3.0;
#else
  static constexpr double kScale = 1.0;
#endif

  explicit Deadline(double seconds)
      : end_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                    std::chrono::duration<double>(seconds * kScale))) {}
  bool Passed() const { return std::chrono::steady_clock::now() > end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};
