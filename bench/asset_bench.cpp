// Asset lookup by keys, and loading a 64 MB cat archive through the loader.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/loader.h"
#include "core/config.h"
#include "core/heap.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "core/thread.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"

namespace {

struct Engine {
  Engine() {
    LogSetLevel(LogLevel::Error);
    CMemory::HeapInit();
    MemoryAreasInit();
    InitDataRoots();
    WorkerPoolStart();
    LoaderBuffersInit();
  }
};
Engine& GetEngine() {
  static Engine engine;
  return engine;
}

// A directory of 64 groups of 24 entries (1536 entries), keys "K<g>_<i>".
void FillDirectory() {
  AssetDirectoryInit();
  std::vector<FnmGroupDesc> groups;
  for (int g = 0; g < 64; ++g) {
    FnmGroupDesc group{"GROUP" + std::to_string(g), {}};
    for (int i = 0; i < 24; ++i) {
      FnmEntryDesc e;
      e.subKey[0] = "K" + std::to_string(i % 12);
      e.subKey[1] = "V" + std::to_string(i / 12);
      e.fileName = "f" + std::to_string(i);
      e.relativePath = "g" + std::to_string(g) + "/f" + std::to_string(i) + ".cat";
      group.entries.push_back(e);
    }
    groups.push_back(group);
  }
  const Bytes table = BuildFnm(groups);
  MergeFnmTable(table.data(), table.size(), nullptr, "bench.fnm");
}

void BM_FindAssetEntryByKeys(benchmark::State& state) {
  GetEngine();
  FillDirectory();
  const NameKey group = NameHash("GROUP63"), k1 = NameHash("K11"), k2 = NameHash("V1");
  for (auto _ : state) benchmark::DoNotOptimize(FindAssetEntry(group, k1, k2, 0, 0));
  AssetDirectoryRelease();
}
BENCHMARK(BM_FindAssetEntryByKeys);

void BM_FindAssetEntryByNames(benchmark::State& state) {
  GetEngine();
  FillDirectory();
  for (auto _ : state) benchmark::DoNotOptimize(FindAssetEntryStr("GROUP63", "K11", "V1", nullptr, 0));
  AssetDirectoryRelease();
}
BENCHMARK(BM_FindAssetEntryByNames);

// Names spread over the whole table, the last one included, so that a search
// from the start would pass most entries: flat from 100 to 16,000 entries
// when the lookup is indexed. The names have one width at every table size,
// so hashing them costs the same, and several are cycled, so the figure is an
// average over probe sequences rather than one key's.
void BM_CatFindByName(benchmark::State& state) {
  GetEngine();
  CatWriter w;
  const int count = static_cast<int>(state.range(0));
  auto name_of = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "P%05d", i);
    return std::string(text);
  };
  for (int i = 0; i < count; ++i) w.Add(kCatParamTables, name_of(i), Bytes(16, 1));
  std::vector<std::string> names;
  for (int k = 1; k <= 16; ++k) names.push_back(name_of(count * k / 16 - 1));
  const Bytes image = w.Build();
  CCatAsset pool;
  pool.MakeBuffDefault(1);
  MemoryArea* area = GetMemoryAreaManager().GetArea("BENCH_CAT");
  CatSlot* slot = pool.GetCat("BENCH");
  CatLoadFromMemory("bench.cat", slot, area, image.data(), image.size());
  for (const std::string& n : names)
    if (!CatFindParamData(slot, n.c_str(), 0, nullptr)) state.SkipWithError("cat not loaded");
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CatFindParamData(slot, names[k].c_str(), 0, nullptr));
    k = (k + 1) & 15;
  }
  pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea("BENCH_CAT");
}
BENCHMARK(BM_CatFindByName)->Arg(100)->Arg(16000);

// 64 files of 1 MB in one plain-file section, named; written once to /tmp.
std::string Write64MbCat() {
  const std::string path = std::filesystem::temp_directory_path() / "bench_64mb.cat";
  CatWriter w;
  Bytes file(1 << 20);
  for (int i = 0; i < 64; ++i) {
    for (std::size_t b = 0; b < file.size(); b += 4096) file[b] = static_cast<std::uint8_t>(i + b);
    w.Add(kCatPlainFiles, "F" + std::to_string(i), file);
  }
  const Bytes image = w.Build();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  return path;
}

void BM_LoadCat64MB(benchmark::State& state) {
  GetEngine();
  static const std::string path = Write64MbCat();
  CCatAsset pool;
  pool.MakeBuffDefault(1);
  for (auto _ : state) {
    MemoryArea* area = GetMemoryAreaManager().GetArea("BENCH_64");
    CatSlot* slot = pool.GetCat("BIG");
    CLoader& loader = GetLoader();
    loader.Reset();
    loader.SetPath(path.c_str());
    loader.SetCat(slot, area);
    int rc = 0;
    while ((rc = loader.Step()) == 0) {
    }
    if (rc != 1) state.SkipWithError("the cat did not load");
    benchmark::DoNotOptimize(CatFindData(slot, "F63", 0, kCatPlainFiles, nullptr, nullptr));
    state.PauseTiming();
    pool.ReleaseCats();
    GetMemoryAreaManager().DestroyArea("BENCH_64");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(64) * (1 << 20));
  pool.ReleaseAll();
}
BENCHMARK(BM_LoadCat64MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
