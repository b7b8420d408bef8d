// One frame's hits on one character: 30 attack objects of two other
// characters (15 each; a character's pool holds 20) offered to it as the stage's attack pass offers them (each taken
// hit credits the attacker and calls back its results), then the frame's application of the record (hit points,
// reaction, knock-back, slow-down). Reported in microseconds per frame.
#include <benchmark/benchmark.h>

#include <cstring>

#include "chara/character.h"
#include "core/heap.h"
#include "core/region.h"
#include "stage/attack.h"
#include "stage/stage_hooks.h"

namespace {

class BenchChara : public CCharacter {
 public:
  void Prepare(int kind) {
    Init();
    SetKind(kind);
    SetMaxHitPoints(1e9f);
    SetPartMaximum(0, 1e9f);
    SetPartGauge(0, 1e9f);
    work_.state = 0;
    work_.stance = 1;
    receivedHits_.reactionKind = -1;
  }
  // The reaction's state change without a model to play it on.
  void ChangeState(int state, int sub, CameraManager*, int, int) override {
    work_.state = state;
    work_.subState = sub;
  }
  bool PlayVoice(int, int, int) override { return true; }
};

void BM_ApplyThirtyHits(benchmark::State& state) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  if (!memory) {
    state.SkipWithError("no memory regions");
    return;
  }
  StageCharacterHooks hooks;
  hooks.filterCharacter = [](CCast* c) -> CCast* { return FilterCharacterCast(c); };
  SetStageCharacterHooks(hooks);
  BenchChara attackers[2], target;
  for (BenchChara& a : attackers) a.Prepare(kCastPlayer);
  target.Prepare(kCastEnemy);
  target.SetPosition(Vec4(0, 0, 100, 1));
  AttackParams p;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  p.position = Vec4(0, 0, 0, 1);
  p.radius = p.height = 50.0f;
  p.actionId = 1;
  p.reserved = -1;
  p.reactionKind = 2;
  p.mode = 2;
  p.power = 120.0f;
  p.power2 = 40.0f;
  p.knockVector = Vec4(0, 10, 60, 0);
  p.life = 4.0f;
  p.takenValue2 = 4.0f;
  p.hitsLeft = 1;
  p.hitEffect1 = p.hitEffect2 = -1;
  p.hitTag = -1;
  for (auto _ : state) {
    state.PauseTiming();
    target.GetDamageCtrl().Clear();
    CAtkObj* objects[30] = {};
    for (int a = 0; a < 2; ++a) {
      attackers[a].GetAtkCtrl().Reset(false);
      for (int i = 0; i < 15; ++i) attackers[a].GetAtkCtrl().Spawn(p, &objects[a * 15 + i]);
    }
    state.ResumeTiming();
    for (CAtkObj* o : objects)
      if (o) o->OnHit(target, Vec4(0, 100, 100, 1), 1);
    target.ApplyPendingDamage();
    benchmark::DoNotOptimize(target.GetHitPoints());
  }
  target.Release();
  for (BenchChara& a : attackers) a.Release();
  SetStageCharacterHooks(StageCharacterHooks{});
}
BENCHMARK(BM_ApplyThirtyHits)->Unit(benchmark::kMicrosecond);

}  // namespace
