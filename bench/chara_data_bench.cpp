// Building one demo player's character data from its loaded archives (main,
// head parts, costume, motions, weapon and accessory), as the resource set's
// load job does once the files are in.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "chara/chara_data.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "lib/cat_memory_load.h"

namespace {

#ifdef GAME_BENCH_DEMO_DATA
// Keeps the file images next to the slots loaded from them. When the outer vector grows, the inner
// vectors are moved and their buffers stay put, so addresses given to earlier loads remain valid.
struct PlayerArchives {
  CCatAsset pool;
  std::vector<std::vector<std::uint8_t>> images;
  CharaArchives archives;
  bool ok = true;

  const CatSlot* Load(const char* slotName, const std::string& file) {
    std::ifstream in(std::string(GAME_BENCH_DEMO_DATA) + "/data/chara/" + file, std::ios::binary);
    images.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CatSlot* slot = pool.GetCat(slotName);
    MemoryArea* area = GetMemoryAreaManager().GetArea("BENCH_CHARA");
    // The flag is sticky: after one failure the later archives are read from disk but not loaded
    // or bound. The slot is returned either way, so a caller has to check ok before using the
    // archives.
    ok = ok && CatLoadFromMemory(file.c_str(), slot, area, images.back().data(), images.back().size()) && CatBind(slot);
    return slot;
  }
  PlayerArchives() {
    LogSetLevel(LogLevel::Error);
    // Made before the first Load, which asks for the area by this name.
    CreateArea("BENCH_CHARA", 0x800000, 0, 0x800000, 0);
    pool.MakeBuff(8);
    archives.main = Load("main", "n00_main.cat");
    archives.headParts = Load("HEADPARTS", "n00_h0.cat");
    archives.mainModel = Load("MAINMDL", "n00_cos.cat");
    archives.motion = Load("MOTION", "n00_cmn.cat");
    archives.weapon = Load("EQWEAPON", "n00_wp.cat");
    archives.accessories[0] = Load("EQACCE00", "acc00.cat");
  }
};
#endif

void BM_CharaDataBuildPlayer(benchmark::State& state) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
#ifdef GAME_BENCH_DEMO_DATA
  // Built on the first call, after the memory above, and kept for later calls, so reading the
  // files is never part of the timing.
  static PlayerArchives player;
  if (!memory || !player.ok) {
    state.SkipWithError("the demo player's archives did not load");
    return;
  }
  auto data = std::make_unique<CharaData>();
  for (auto _ : state) {
    // Each iteration rebuilds into the same object, so allocating the CharaData itself is not
    // measured.
    BuildCharaData(data.get(), player.archives, true, "n00");
    benchmark::DoNotOptimize(data->action.rows[0].links[0]);
  }
#else
  (void)memory;
  state.SkipWithError("built without the demo data");
#endif
}
BENCHMARK(BM_CharaDataBuildPlayer)->Unit(benchmark::kMicrosecond);

}  // namespace
