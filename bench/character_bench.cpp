// One spawned character's frame with the demo figure on its body slot: the
// update (time step, per-frame steps, movement sources, controllers) and the
// animate pass (motion step, pose, visibility, cast animate). The per-frame
// steps that later parts of the character fill are still the least ones, so
// this is the baseline they are compared against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "chara/party/story_playable.h"
#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/kmd/ckmo.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "lib/kmd_writer.h"

namespace {

struct SpawnedFigure {
  SpawnedFigure()
      : modelBytes(tools::WriteKmd(tools::DemoFigureModel())),
        idleBytes(tools::WriteKmo(tools::DemoFigureMotion("idle"))) {
    model.LoadInPlace(modelBytes.data(), modelBytes.size(), "figure");
    idle.LoadInPlace(idleBytes.data(), idleBytes.size(), "idle");
    chara.Init();
    const std::int32_t variants[3] = {0, 0, 1};
    chara.CreateModelSlots(3, nullptr, 0, variants);
    ModelSetup setup;
    InitModelSetup(&setup);
    setup.slot = 2;
    setup.model = &model;
    chara.CreateModel(setup);
    chara.GetModel(2, -1)->PlayMotion(&idle, true);
    chara.Setup(nullptr);
    chara.Spawn();
  }
  ~SpawnedFigure() { chara.Release(); }
  Bytes modelBytes, idleBytes;
  CKmd_Toon model;
  CKmo idle;
  CStoryPlayable chara;
};

void BM_CharacterFrame(benchmark::State& state) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  if (!memory) {
    state.SkipWithError("no memory regions");
    return;
  }
  SetFrameStep(1.0f);
  SpawnedFigure f;
  for (auto _ : state) {
    f.chara.Update(1.0f);
    f.chara.UpdateModels(1.0f);
    f.chara.ApplyPoses();
    f.chara.Animate();
    benchmark::DoNotOptimize(f.chara.GetMainMotionFrame());
  }
}
BENCHMARK(BM_CharacterFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
