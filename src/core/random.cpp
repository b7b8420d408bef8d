#include "core/random.h"

#include <atomic>

#include "base/log.h"
#include "core/timer.h"

namespace {
RandomGen g_random;
// Drawn from by both frame threads and the load thread. Each draw steps the
// state with one compare-and-exchange, so no two draws ever start from the same
// state and the values drawn are exactly the sequence, whichever thread takes them.
std::atomic<uint32_t> g_rand_state{1};
}  // namespace

uint32_t RandomGen::NextByte() {
  x_ = x_ * 5u + 1u;
  return (x_ >> 7) & 0xFFu;
}

uint32_t RandomGen::Next16() {
  const uint32_t lo = NextByte();
  const uint32_t hi = NextByte();
  return hi * 256u + lo;
}

uint32_t RandomGen::Next32() {
  const uint32_t lo = Next16();
  const uint32_t hi = Next16();
  return hi * 65536u + lo;
}

float RandomGen::Float01() { return static_cast<float>(NextByte()) / 255.0f; }

float RandomGen::RangeF(float a, float b) {
  const float c = Float01();
  float d = b * c + (1.0f - c) * a;
  if (a > d) d = a;
  if (d > b) d = b;
  return d;
}

int32_t RandomGen::RangeI(int32_t a, int32_t b) {
  int32_t n = static_cast<int32_t>(RangeF(static_cast<float>(a), static_cast<float>(b) + 0.999f));
  if (n < a) n = a;
  if (n > b) n = b;
  return n;
}

RandomGen& GetRandomGen() { return g_random; }

int GameRand() {
  uint32_t x = g_rand_state.load(std::memory_order_relaxed);
  uint32_t next = 0;
  do {
    next = x * 214013u + 2531011u;
  } while (!g_rand_state.compare_exchange_weak(x, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7FFFu);
}

void GameSrand(uint32_t seed) { g_rand_state.store(seed, std::memory_order_relaxed); }

void SeedRandom() {
  const int64_t now = CalendarNow();
  GameSrand(static_cast<uint32_t>(now));
  g_random.Seed(static_cast<uint32_t>(now));
}

float RandRangeF(float a, float b) { return g_random.RangeF(a, b); }

int RandShifted() { return GameRand() >> 3; }

int RandInclusive(int n) {
  if (n == -1) {  // would divide by zero
    LOG_ERROR("random", "RandInclusive with bound -1");
    return 0;
  }
  return RandShifted() % (n + 1);
}

int RandBelow(int n) {
  if (n == 0) {  // would divide by zero
    LOG_ERROR("random", "RandBelow with bound %d", n);
    return 0;
  }
  return RandShifted() % n;
}

bool ChancePercent(int a) {
  if (a <= 0) return false;
  if (a >= 100) return true;
  return RandShifted() % 100 <= a;
}

bool ChancePermille(int a) {
  if (a <= 0) return false;
  if (a >= 1000) return true;
  return RandShifted() % 1000 <= a;
}
