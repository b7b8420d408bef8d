/*
 * Times NameHash on a fixed 16-character name, hiding the pointer from the compiler on each pass
 * so the hash can't be computed once or ahead of time.
 */
#include <benchmark/benchmark.h>

#include "core/name_hash.h"

namespace {

void BM_NameHash16(benchmark::State& state) {
  const char name[] = "COMMON_UI_MEM_DZ";  // 16 bytes before the terminator
  static_assert(sizeof name == 17);
  const char* p = name;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(NameHash(p));
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_NameHash16);

}  // namespace
