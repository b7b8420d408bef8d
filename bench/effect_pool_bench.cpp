// The effect host and instance pool per frame with every one of the 2,048
// slots live, each an endless point-sprite emitter: the instance callback
// places each (half follow a node of a moving stage object, half stand at
// fixed places), the runtime steps them and the draw list is sorted. The
// host runs on the recording device, as the runtime needs a device to start.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "base/log.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "effect/fx_tree_kinds.h"
#include "lib/fx_writer.h"
#include "graphics/cvo3_ctrl.h"
#include "stage/cast.h"
#include "system/csystem.h"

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

void SetFloat(fx_tools::Record& r, std::uint32_t at, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  r.words[at] = u;
}

// An endless effect: one point-sprite emitter giving an element every unit,
// each living 30 units, so every instance stays live and carries elements.
const Bytes& EndlessPoints() {
  static const Bytes data = [] {
    constexpr std::uint32_t kPointSprites = 4;
    const FxEmissionFields& f = *FxFindEmissionFields(kPointSprites);
    fx_tools::Record r;
    r.type = kPointSprites;
    if (f.enable) r.words[f.enable & ~3u] |= 1u << (8 * (f.enable & 3));
    r.words[f.interval_endless & ~3u] |= 1u << (8 * (f.interval_endless & 3));
    r.words[f.life] = 30;
    r.words[f.count] = 1;
    r.words[f.burst_length] = 1;
    r.words[f.burst_count] = 1;
    SetFloat(r, f.interval, 1.0f);
    fx_tools::Effect e;
    e.root.children.push_back(r);
    return fx_tools::WriteEffectData(e);
  }();
  return data;
}

// The effect runtime starts only on a device (its render context holds the
// device's programs and buffers); the recording device needs no GPU, and the
// frame measured here is the update, which draws nothing.
class EffectHostRig {
 public:
  EffectHostRig() {
    static const bool memory = [] {
      LogSetLevel(LogLevel::Error);
      return (CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit())) && MemoryAreasInit();
    }();
    if (!memory) return;
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    if (CreateRenderDevice() != 0) return;
    device_ = true;
    ready_ = GetVo3Ctrl()->Init();
  }
  ~EffectHostRig() {
    if (ready_) GetVo3Ctrl()->Shutdown();
    if (device_) ReleaseRenderDevice();
    ClearRenderBackendForTest();
  }
  bool ready() const { return ready_; }

 private:
  bool device_ = false, ready_ = false;
};

void BM_EffectHostUpdate2048(benchmark::State& state) {
  EffectHostRig rig;
  if (!rig.ready()) {
    state.SkipWithError("the effect host did not start");
    return;
  }
  CVo3Ctrl* host = GetVo3Ctrl();
  SetEffectNodeMatrixSource(NodeMatrix);
  EffectInstancePool::ReleaseAll();
  EffectInstancePool::ClearEffectData();
  const Bytes& data = EndlessPoints();
  EffectInstancePool::RegisterEffectData("BM_EFF_1", static_cast<std::uint32_t>(data.size()), data.data());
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
