// One frame of the stage's cast passes: 128 casts (half players, half
// enemies, each 3 hit parts of 2 capsules) registered in the live list with
// 128 attack objects, then the contact, post and attack passes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "stage/attack.h"
#include "stage/cast_list.h"

namespace {

class Body : public CCast {
 public:
  int GetHitPartCount() const override { return 3; }
  int GetHitShapeCount(int) const override { return 2; }
  float GetGauge(int) const override { return 1.0f; }
};

void BM_StageCastPasses(benchmark::State& state) {
  if (!CMemory::HeapReady() && !(CMemory::HeapInit() && MemoryInit())) {
    state.SkipWithError("no memory map");
    return;
  }
  SetFrameStep(1.0f);
  InitCastLists(128, 128);
  std::vector<std::unique_ptr<Body>> bodies;
  for (int i = 0; i < 128; ++i) {
    auto b = std::make_unique<Body>();
    b->SetKind(i % 2 ? kCastEnemy : kCastPlayer);
    // A 16 x 8 grid 90 apart: radius-50 neighbours overlap.
    b->SetPosition(Vec4(static_cast<float>(i % 16) * 90.0f, 0, static_cast<float>(i / 16) * 90.0f, 0));
    b->StoreHome();
    bodies.push_back(std::move(b));
  }
  std::vector<std::unique_ptr<CAtkCtrl>> ctrls;
  for (int c = 0; c < 8; ++c) {
    auto ctrl = std::make_unique<CAtkCtrl>();
    ctrl->Init(16);
    ctrl->SetOwner(bodies[static_cast<std::size_t>(c)].get());
    AttackParams p;
    p.shapeKind = 0;
    p.radius = p.radiusFactor = 40;
    p.fanAngle = p.height = 0;
    p.mode = kAttackPersistent;
    p.hitsLeft = 1;
    p.life = 1e9f;
    p.value = p.blurDuration = 0;
    p.conditionIndex = -1;
    p.conditionTable = nullptr;
    p.hitSound = p.hitSoundSet = nullptr;
    for (int a = 0; a < 16; ++a) {
      const int at = (c * 16 + a) % 128;
      p.position = Vec4(static_cast<float>(at % 16) * 90.0f, 80, static_cast<float>(at / 16) * 90.0f, 0);
      ctrl->Spawn(p, nullptr);
    }
    ctrls.push_back(std::move(ctrl));
  }
  CCastCtrl& live = *GetCastList(0);
  for (auto _ : state) {
    state.PauseTiming();
    MakeDrawCopy();
    for (auto& b : bodies) {
      b->SetPosition(*b->GetHomePosition());
      RegisterLiveCast(b.get());
    }
    for (auto& c : ctrls) c->Update(1.0f);
    state.ResumeTiming();
    live.ContactPass();
    live.PostPass();
    live.AttackPass();
  }
  for (auto& c : ctrls) c->Release();
  ReleaseCastLists();
}
BENCHMARK(BM_StageCastPasses)->Unit(benchmark::kMicrosecond);

}  // namespace
