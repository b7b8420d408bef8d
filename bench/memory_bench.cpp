#include <benchmark/benchmark.h>

#include <vector>

#include "core/memory_allocator.h"

namespace {

// Alloc + free on an empty table: the cursor path and the tail drop.
void BM_BlockAllocatorAllocFreeEmpty(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(1 << 20);
  BlockAllocator<192> a;
  a.Attach(buffer.data(), static_cast<std::int32_t>(buffer.size()), true);
  for (auto _ : state) {
    void* p = a.Alloc(256);
    benchmark::DoNotOptimize(p);
    a.Free(p);
  }
}
BENCHMARK(BM_BlockAllocatorAllocFreeEmpty);

// Alloc + free with a table of 64 records, every other one a hole too small
// for the request: a first-fit scan, a split and a merge per pair.
void BM_BlockAllocatorAllocFreeFragmented(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(1 << 20);
  BlockAllocator<192> a;
  a.Attach(buffer.data(), static_cast<std::int32_t>(buffer.size()), true);
  std::vector<void*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(a.Alloc(i % 2 ? 64 : 128));
  for (int i = 1; i < 64; i += 2) a.Free(blocks[i]);
  a.Free(blocks[40]);  // one hole large enough, two thirds into the table
  for (auto _ : state) {
    void* p = a.Alloc(96);
    benchmark::DoNotOptimize(p);
    a.Free(p);
  }
}
BENCHMARK(BM_BlockAllocatorAllocFreeFragmented);

}  // namespace
