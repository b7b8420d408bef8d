#pragma once
// The generator behind every random choice of the effect nodes: xorshift128
// with its own seeding rule and float mapping. Every node owns one; there is no
// per-element generator.
#include <cstdint>
#include <cstring>

struct FxRandom {
  std::uint32_t x, y, z, w;

  void Seed(std::uint32_t v) {
    x = (v ^ (v >> 30)) * 0x15430923u;
    y = (x ^ (x >> 30)) * 0x15430923u + 1;
    z = (y ^ (y >> 30)) * 0x15430923u + 2;
    w = (z ^ (z >> 30)) * 0x15430923u + 3;
  }
  std::uint32_t Next() {
    const std::uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
  }
  // [0, 1) from the top 23 bits of one step: never 1.0.
  float Float() { return FxRandomBitsToFloat(Next()); }
  // Uniform in [base - range, base + range).
  float Range(float base, float range) { return Float() * (2.0f * range) - range + base; }
  // next() mod n; 0 when n is 0.
  std::uint32_t Below(std::uint32_t n) {
    const std::uint32_t r = Next();
    return n ? r % n : 0;
  }

  static float FxRandomBitsToFloat(std::uint32_t r) {
    const std::uint32_t bits = (r >> 9) | 0x3f800000u;
    float f;
    std::memcpy(&f, &bits, 4);
    return f - 1.0f;
  }
};
static_assert(sizeof(FxRandom) == 16);
