#pragma once
// A wall-clock bound for a test that waits on work of other threads (the load
// queue, the device's executor): generous, because a busy machine may run
// those threads late, and never a count of iterations, whose length in time
// depends on that same machine.
#include <chrono>

class Deadline {
 public:
  explicit Deadline(double seconds)
      : end_(std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds))) {}
  bool Passed() const { return std::chrono::steady_clock::now() > end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};
