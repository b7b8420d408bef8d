// The effect host and instance pool per frame with every one of the 2,048
// slots live: the instance callback places each (half follow a node of a
// moving stage object, half stand at fixed places), the runtime steps them and
// the draw list is sorted.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/log.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "graphics/cvo3_ctrl.h"
#include "stage/cast.h"

namespace {

class MovingCast : public CCast {
 public:
  void GetModelNodeMatrix(Mat44& out, int, int node) const override {
    Mat44SetRotationY(out, 0.01f * static_cast<float>(node) + angle);
    out.r[3] = Vec4(static_cast<float>(node), 100.0f, angle, 1.0f);
  }
  float angle = 0.0f;
};

void NodeMatrix(const CCast* cast, int model, int node, Mat44& out) { cast->GetModelNodeMatrix(out, model, node); }

const std::uint8_t kData[16] = {};

void BM_EffectHostUpdate2048(benchmark::State& state) {
  static const bool ready = [] {
    LogSetLevel(LogLevel::Error);
    CMemory::HeapInit();
    MemoryInit();
    MemoryAreasInit();
    return GetVo3Ctrl()->Init();
  }();
  if (!ready) {
    state.SkipWithError("the effect host did not start");
    return;
  }
  CVo3Ctrl* host = GetVo3Ctrl();
  SetEffectNodeMatrixSource(NodeMatrix);
  EffectInstancePool::ReleaseAll();
  EffectInstancePool::ClearEffectData();
  EffectInstancePool::RegisterEffectData("BM_EFF_1", sizeof kData, kData);
  EffectInstancePool::Preload({1, "BM_EFF_1", kEffectSlotCount, 0});
  MovingCast cast;
  for (int i = 0; i < kEffectSlotCount; ++i) {
    EffectSpawnRequest r;
    r.effect = 1;
    if (i % 2 == 0) {
      r.owner = &cast;
      r.model = 0;
      r.node = i % 60;
      r.offset = Vec4(0, 5, 0, 1);
      r.rotation_offset = Vec4(0.1f, 0, 0, 1);
    } else {
      r.position = Vec4(static_cast<float>(i), 0, 0, 1);
      r.rotation = Vec4(0, 0.5f, 0, 1);
    }
    if (host->Spawn(r) < 0) {
      state.SkipWithError("a spawn failed");
      return;
    }
  }
  for (auto _ : state) {
    cast.angle += 0.01f;
    host->Update(nullptr);
    host->PrepareFrame(1);
    benchmark::DoNotOptimize(EffectInstancePool::DrawCount());
  }
  state.counters["live"] = EffectInstancePool::LiveCount();
  EffectInstancePool::ReleaseAll();
}
BENCHMARK(BM_EffectHostUpdate2048)->Unit(benchmark::kMicrosecond);

}  // namespace
