// Checking effect data on open: a blob of about 1 MB (a group of kind B, C and
// G emitters, each with every slot filled, its reference table and modifier
// children), in MB/s. "Check" is every open after the first; "Prepare" is the
// first open (check, relocate, check the relocated form), with a copy of the
// stored blob each time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "effect/fx_data.h"
#include "lib/fx_writer.h"

namespace {

fx_tools::Record Filled(std::uint32_t type) {
  fx_tools::Record r;
  r.type = type;
  const FxRecordLayout* l = FxFindRecordLayout(type);
  for (int i = 0; i < l->count_a; ++i) r.names[l->slots_a[i]] = "name_" + std::to_string(l->slots_a[i] % 97);
  for (int i = 0; i < l->count_b; ++i) r.data[l->slots_b[i]] = Bytes(20, static_cast<std::uint8_t>(i));
  if (l->reference_table) r.references = {{"colour", 3, Bytes(16, 1)}, {"label", 2, {'a', 0}}};
  return r;
}

Bytes MegabyteBlob() {
  fx_tools::Effect e;
  e.names[0] = {"EFF_SPARK", "EFF_GLOW"};
  e.names[1] = {"EFF_RING"};
  const std::uint32_t types[] = {kFxTypeKindB, kFxTypeKindC, kFxTypeKindG};
  for (int i = 0; i < 330; ++i) {
    fx_tools::Record r = Filled(types[i % 3]);
    r.children.push_back(Filled(13));
    r.children.push_back(Filled(10));
    e.root.children.push_back(r);
  }
  return fx_tools::WriteEffectData(e);
}

void BM_FxCheckEffectData(benchmark::State& state) {
  Bytes blob = MegabyteBlob();
  if (!FxPrepareEffectData(blob.data(), blob.size(), "bench")) state.SkipWithError("blob refused");
  for (auto _ : state) benchmark::DoNotOptimize(FxCheckEffectData(blob.data(), blob.size(), "bench"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
  state.counters["bytes"] = static_cast<double>(blob.size());
}
BENCHMARK(BM_FxCheckEffectData)->Unit(benchmark::kMicrosecond);

void BM_FxPrepareEffectData(benchmark::State& state) {
  const Bytes stored = MegabyteBlob();
  Bytes blob(stored.size());
  for (auto _ : state) {
    std::memcpy(blob.data(), stored.data(), stored.size());
    benchmark::DoNotOptimize(FxPrepareEffectData(blob.data(), blob.size(), "bench"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stored.size()));
}
BENCHMARK(BM_FxPrepareEffectData)->Unit(benchmark::kMicrosecond);

}  // namespace
