#pragma once
// The game's two random sources: the shared byte generator (x = x * 5 + 1, output
// bits 7-14) for floats and ranges, and the C-library-style generator with its
// 15-bit results for integer ranges and chance tests. Both are seeded together
// from the clock. Game code calls GameRand/GameSrand, never the C library's rand,
// because its ranges depend on this exact sequence.
#include <cstdint>

class RandomGen {
 public:
  void Seed(uint32_t v) { x_ = v; }
  uint32_t State() const { return x_; }
  uint32_t NextByte();
  uint32_t Next16();
  uint32_t Next32();
  float Float01();  // NextByte / 255: 0 and 1 both possible
  float RangeF(float a, float b);
  int32_t RangeI(int32_t a, int32_t b);

 private:
  uint32_t x_ = 0;
};

RandomGen& GetRandomGen();

// x = x * 214013 + 2531011; result (x >> 16) & 0x7FFF. The state starts at 1.
int GameRand();
void GameSrand(uint32_t seed);
constexpr int kGameRandMax = 0x7FFF;

// Seeds both generators with the calendar time in seconds.
void SeedRandom();
float RandRangeF(float a, float b);
int RandShifted();           // GameRand >> 3: 0 to 4095
int RandInclusive(int n);    // 0 to n; 0 (logged) for -1
int RandBelow(int n);        // 0 to n - 1; 0 (logged) for 0
bool ChancePercent(int a);   // true for a + 1 of 100 remainders
bool ChancePermille(int a);  // true for a + 1 of 1000 remainders
