// Effect-set registration from a cat: a known good set and the fuzzed cat are
// registered together by the effect host; whatever the fuzzed set holds, the
// good set's effects, textures and models stay registered and its instances
// stay preloaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asset/cat_archive.h"
#include "asset/effect_sets.h"
#include "base/log.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "effect/fx_tree_kinds.h"
#include "graphics/cvo3_ctrl.h"
#include "lib/cat_memory_load.h"
#include "lib/effect_set_writer.h"
#include "lib/fx_writer.h"
#include "platform/gfx/device.h"
#include "system/csystem.h"

namespace {

// Written once at start and loaded again for each input, so the good cat's bytes are the same in
// every run.
Bytes g_good;
constexpr const char* kArea = "FUZZ_EFFECT";

// Reports success without loading, so a requested set counts as queued while its cat is filled in
// by hand through CatLoadFromMemory.
bool QueueNothing(NameKey, const char*, const char*) { return true; }

// Aborts rather than returning an error, because a crash is what makes the fuzzer keep the input.
// Unlike assert, it also works in builds with NDEBUG.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "effect_set fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  CMemory::HeapInit();
  MemoryInit();
  MemoryAreasInit();
  RegisterEffectSetHooks();
  // The hooks are read back, changed in one place and stored again, so the others keep what
  // RegisterEffectSetHooks gave them.
  EffectSetHooks hooks = GetEffectSetHooks();
  hooks.queue_load = QueueNothing;  // the cats are loaded from memory below
  SetEffectSetHooks(hooks);
  hooks.make_pool();
  // The effect runtime starts on the game's device: a recording one here.
  SetRenderBackendForTest(gfx::BackendKind::Recording);
  Check(CreateD3DDevice(64, 64), "no recording device");
  Check(GetVo3Ctrl()->Init(), "the host did not start");
  // An effect the runtime plays: one endless point-sprite node.
  fx_tools::Record points;
  points.type = 4;
  const FxEmissionFields& f = *FxFindEmissionFields(4);
  // The field offsets count bytes, while words are keyed by the offset of their first byte. An
  // offset of 22 gives word 20 and bit 16, the lowest bit of its third byte. The OR keeps flags
  // that share a word.
  points.words[f.enable & ~3u] |= 1u << (8 * (f.enable & 3));
  points.words[f.interval_endless & ~3u] |= 1u << (8 * (f.interval_endless & 3));
  points.words[f.life] = 30;
  points.words[f.count] = 1;
  points.words[f.burst_length] = 2;
  points.words[f.burst_count] = 1;
  const float one = 1.0f;
  std::memcpy(&points.words[f.interval], &one, 4);
  points.words[f.link_modes] = points.words[f.link_modes + 4] = points.words[f.link_modes + 8] = 1;
  fx_tools::Effect effect;
  effect.root.children.push_back(points);
  const Bytes data = fx_tools::WriteEffectData(effect);
  tools::EffectSetContent good;
  // One effect body serves all three entries; the checks on each input look up BM_EFF_1 and start
  // key 5.
  good.effects = {{1, false, 2, data}, {72, false, 1, data}, {5, true, 1, data}};
  good.models = {{"ring", {}}};
  g_good = tools::WriteEffectSet(good);
  GetMemoryAreaManager().CreateArea(kArea, 0x200000, 0, 0x200000, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CVo3Ctrl* host = GetVo3Ctrl();
  CCatAsset& pool = GetEffectCatPool();
  MemoryArea* area = GetMemoryAreaManager().GetArea(kArea);
  char good_name[32], fuzz_name[32];
  EffectSetCatName(0, good_name, sizeof good_name);
  EffectSetCatName(1, fuzz_name, sizeof fuzz_name);
  // The request order matters: the good set comes first and its cat is loaded under the name for
  // index 0, the fuzzed one under the name for index 1.
  host->RequestEffectSet(NameHash("good"), 0);
  host->RequestEffectSet(NameHash("fuzz"), 0);
  host->LoadRequestedSets();
  Check(CatLoadFromMemory("good.cat", pool.GetCat(good_name), area, g_good.data(), g_good.size()), "good set refused");
  // The result is ignored, since refusing a malformed cat is a valid outcome. The rebuild and the
  // checks on the good set run either way.
  CatLoadFromMemory("fuzz.cat", pool.GetCat(fuzz_name), area, data, size);
  host->RebuildResources();
  Check(EffectInstancePool::FindEffectData("BM_EFF_1") != nullptr, "the good set's effect is gone");
  Check(EffectInstancePool::FindModel("ring") != nullptr, "the good set's model is gone");
  EffectStartRecord start;
  InitEffectStartRecord(&start);
  start.head.effect_key = 5;
  const EffectHandle h = EffectInstancePool::Start(start);
  // A negative handle is accepted only when the pool has no free slot left.
  Check(h >= 0 || EffectInstancePool::FreeSlotCount() == 0, "the good set's effect does not start");
  EffectInstancePool::Update(1.0f);
  // The host and the area outlive this call, so both sets are released and the host unloaded
  // before the area that the cats were loaded into is reset.
  host->ReleaseEffectSet(NameHash("good"), 0);
  host->ReleaseEffectSet(NameHash("fuzz"), 0);
  host->Unload();
  GetMemoryAreaManager().ResetArea(kArea);
  return 0;
}
