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

// The contact pass alone over a crowd of range(0) casts (half players, half
// enemies, each 3 hit parts of 2 capsules) spread as a quest's crowd stands,
// 90 apart on a square grid so that neighbours push; range(1) 0 runs every
// pair shape by shape (the pass before the bounding-sphere skip), 1 the pass
// as the stage runs it.
void BM_StageContactPass(benchmark::State& state) {
  if (!CMemory::HeapReady() && !(CMemory::HeapInit() && MemoryInit())) {
    state.SkipWithError("no memory map");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  const bool broad = state.range(1) != 0;
  SetFrameStep(1.0f);
  InitCastLists(128, 128);
  std::vector<std::unique_ptr<Body>> bodies;
  int side = 1;
  while (side * side < count) ++side;
  for (int i = 0; i < count; ++i) {
    auto b = std::make_unique<Body>();
    b->SetKind(i % 2 ? kCastEnemy : kCastPlayer);
    b->SetShapeKind(1);
    b->SetPosition(Vec4(static_cast<float>(i % side) * 90.0f, 0, static_cast<float>(i / side) * 90.0f, 0));
    b->StoreHome();
    bodies.push_back(std::move(b));
  }
  CCastCtrl& live = *GetCastList(0);
  for (auto _ : state) {
    state.PauseTiming();
    MakeDrawCopy();
    for (auto& b : bodies) {
      b->SetPosition(*b->GetHomePosition());
      RegisterLiveCast(b.get());
    }
    state.ResumeTiming();
    if (broad)
      live.ContactPass();
    else
      live.ContactPassAllPairs();
  }
  ReleaseCastLists();
  state.SetLabel(broad ? "bounding spheres first" : "every pair");
}
BENCHMARK(BM_StageContactPass)->ArgsProduct({{34, 128}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
