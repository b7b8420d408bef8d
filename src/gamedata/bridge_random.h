#pragma once
// Temporary bridge: the shared byte generator, until the engine's own random
// module lands. Same sequence (x = x * 5 + 1, output (x >> 7) & 0xff).
#include <atomic>
#include <cstdint>

class RandomGen {
 public:
  int Byte() {
    uint32_t x = state_.load(std::memory_order_relaxed) * 5u + 1u;
    state_.store(x, std::memory_order_relaxed);
    return static_cast<int>((x >> 7) & 0xffu);
  }
  int RangeI(int a, int b) {
    if (b <= a) return a;
    const uint32_t span = static_cast<uint32_t>(b - a) + 1u;
    const uint32_t r = (static_cast<uint32_t>(Byte()) << 8) | static_cast<uint32_t>(Byte());
    return a + static_cast<int>(r % span);
  }
  void Seed(uint32_t s) { state_.store(s, std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> state_{1};
};

inline RandomGen& GetRandomGen() {
  static RandomGen gen;
  return gen;
}
