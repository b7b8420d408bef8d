/*
 * Checks two generators: RandomGen, an object with its own readable state, and GameRand, one
 * sequence shared by the whole process, with the chance and range helpers that draw from it. Each
 * draw moves the state on, so the tests seed again before an expectation that depends on a known
 * draw. SeedRandom seeds both from the calendar clock, which a fixed function replaces here.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/timer.h"

namespace {

TEST(RandomGen, ByteSequenceFromZero) {
  RandomGen g;
  g.Seed(0);
  // The byte is taken after the step: 31 * 5 + 1 = 156, and 156 >> 7 = 1, the first byte that is
  // not 0.
  const struct { uint32_t byte, state; } expected[] = {{0, 1}, {0, 6}, {0, 31}, {1, 156}};
  for (const auto& e : expected) {
    EXPECT_EQ(g.NextByte(), e.byte);
    EXPECT_EQ(g.State(), e.state);
  }
  // Bits 7-14 of the state: 0x12345 * 5 + 1 = 0x5B05A -> (0x5B05A >> 7) & 0xFF = 0x60.
  g.Seed(0x12345);
  EXPECT_EQ(g.NextByte(), 0x60u);
}

TEST(RandomGen, WideValuesAreBuiltLowByteFirst) {
  RandomGen a, b;
  a.Seed(77);
  b.Seed(77);
  // Declarators of one declaration are evaluated in order, so lo is drawn before hi; two draws
  // inside one expression would have no fixed order.
  const uint32_t lo = b.NextByte(), hi = b.NextByte();
  EXPECT_EQ(a.Next16(), hi * 256 + lo);
  const uint32_t lo16 = b.Next16(), hi16 = b.Next16();
  EXPECT_EQ(a.Next32(), hi16 * 65536u + lo16);
}

TEST(RandomGen, RangesAndTheirClamps) {
  RandomGen g, probe;
  for (uint32_t seed = 0; seed < 2000; seed += 7) {
    g.Seed(seed);
    probe.Seed(seed);
    const uint32_t byte = probe.NextByte();
    EXPECT_EQ(g.RangeI(0, 1), byte >= 128 ? 1 : 0) << seed;
    g.Seed(seed);
    EXPECT_EQ(g.RangeI(3, 3), 3);
    g.Seed(seed);
    // With the bounds reversed the second one is returned.
    EXPECT_EQ(g.RangeF(2.0f, 1.0f), 1.0f);
    g.Seed(seed);
    const float f = g.RangeF(-1.0f, 4.0f);
    EXPECT_TRUE(f >= -1.0f && f <= 4.0f);
  }
  // Byte 0 gives exactly a, byte 255 exactly b.
  g.Seed(0);
  EXPECT_EQ(g.RangeF(5.0f, 9.0f), 5.0f);
  // The search ends: seed 6528 steps to 6528 * 5 + 1 = 32641, and 32641 >> 7 = 255.
  for (uint32_t seed = 0;; ++seed) {
    probe.Seed(seed);
    if (probe.NextByte() != 255) continue;
    g.Seed(seed);
    EXPECT_EQ(g.RangeF(5.0f, 9.0f), 9.0f);
    break;
  }
}

TEST(GameRand, KnownSequenceAndRange) {
  GameSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expected) EXPECT_EQ(GameRand(), e);
  GameSrand(12345);
  int lo = kGameRandMax, hi = 0;
  for (int i = 0; i < 100000; ++i) {
    const int r = GameRand();
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, kGameRandMax);
}

TEST(GameRand, ChanceTestsCompareAtMostTheChance) {
  // Seed 1 draws 41 first: RandShifted 5, remainder 5.
  struct Case {
    int chance;
    bool percent;
    bool expected;
  };
  const Case cases[] = {
      {5, true, true},   {4, true, false},  {0, true, false},    {100, true, true}, {5, false, true},
      {4, false, false}, {0, false, false}, {1000, false, true}, {-3, true, false}, {-3, false, false},
  };
  // Seeding per case sets the same remainder 5 against each chance: 5 passes, 4 fails, and a
  // negative chance fails.
  for (const Case& c : cases) {
    GameSrand(1);
    EXPECT_EQ(c.percent ? ChancePercent(c.chance) : ChancePermille(c.chance), c.expected)
        << c.chance << (c.percent ? "%" : "permille");
  }
  GameSrand(1);
  EXPECT_EQ(RandShifted(), 5);
  GameSrand(1);
  EXPECT_EQ(RandInclusive(3), 1);  // 5 % 4
  GameSrand(1);
  EXPECT_EQ(RandBelow(3), 2);  // 5 % 3
  // Both calls would divide by zero (0, and -1 + 1), so 0 is returned instead.
  EXPECT_EQ(RandBelow(0), 0);
  EXPECT_EQ(RandInclusive(-1), 0);
  GameSrand(7);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(ChancePercent(99));
}

// Draws on several threads at once take the sequence's values between them,
// each exactly once: no two threads may step from the same state.
TEST(GameRand, ConcurrentDrawsShareOneSequence) {
  constexpr int kThreads = 4, kDraws = 200000;
  GameSrand(99);
  std::vector<int> expected(kGameRandMax + 1, 0);
  // Reference counts from one thread. The order in which threads draw is not fixed, so only how
  // often each value occurs can be compared.
  for (int i = 0; i < kThreads * kDraws; ++i) ++expected[GameRand()];
  GameSrand(99);
  std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kGameRandMax + 1, 0));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      // Spins until all threads have started, so that their draws overlap.
      while (ready.load() < kThreads) {
      }
      // Each thread counts in its own row, so the rows need no lock and are summed after the
      // joins.
      for (int i = 0; i < kDraws; ++i) ++seen[t][GameRand()];
    });
  }
  for (auto& th : threads) th.join();
  int differing = 0;
  for (int v = 0; v <= kGameRandMax; ++v) {
    int total = 0;
    for (const auto& s : seen) total += s[v];
    differing += total != expected[v];
  }
  EXPECT_EQ(differing, 0);
}

int64_t FixedNow() { return 0x1234567890LL; }

TEST(SeedRandom, SeedsBothFromTheCalendarSeconds) {
  SetCalendarClock(FixedNow);
  SeedRandom();
  SetCalendarClock(nullptr);
  // Only the low 32 bits of the seconds reach the state: 0x1234567890 becomes 0x34567890.
  EXPECT_EQ(GetRandomGen().State(), 0x34567890u);
  const int first = GameRand();
  GameSrand(0x34567890u);
  EXPECT_EQ(first, GameRand());
}

}  // namespace
