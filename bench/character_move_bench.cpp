// One character's full frame update while it walks through a small stage of
// walls, a step, slopes and a ledge (the collision sweep, moving with
// collision, locomotion, gravity, timers, statuses and the state logic), and
// beside it the same frame with those steps left empty: the least steps the
// class chain first had, for the ratio between the two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "../tests/chara/fake_world.h"
#include "chara/chara_data.h"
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

// The steps this frame runs, each left empty.
class LeastStepsCharacter : public CStoryPlayable {
 public:
  void SetPositionWithCollision(const Vec4& p) override { CCast::SetPositionWithCollision(p); }
  void UpdateTimers() override {}
  void UpdateStatusEffects() override {}
  void Think() override {}
  void UpdateGauges() override {}
  void UpdateTurning(float) override {}
  void IntegrateVelocity() override {}
  void UpdateLocomotion() override {}
  void UpdateState() override {}
  void UpdateFallSpeed() override {}
  void RecoverFallOut() override {}
  void PostPass() override {}
};

// The walk is asked for in the think step, where a brain asks for it, so the
// state logic sees the request of the same frame and the walk goes on.
template <class Base>
class Walker : public Base {
 public:
  void Think() override {
    Base::Think();
    this->RequestMove(Vec4(1, 0, 0, 0));
  }
  // The figure has no parameter table: it walks at the default speed.
  void UseDefaultMoveSpeed() { this->moveSpeed_ = 24.0f; }
};

template <class Chara>
struct WalkingFigure {
  WalkingFigure()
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
    // Neutral, walk and dash play the idle motion, looping.
    ClearCharaData(data.get());
    data->motionLookup.motions[0][0] = &idle;
    for (int row = 0; row <= 9; ++row) {
      ActionRow& r = data->action.rows[row];
      r.links[0] = 0;
      const float play[4] = {0.0f, -1.0f, 1.0f, 4.0f};
      std::memcpy(&r.words[1], play, sizeof play);
    }
    chara.SetCharaData(data.get());
    chara.SetBodyRadius(50.0f);
    chara.Spawn();
    chara.SetRotation(Vec4(0, 1.5707964f, 0, 0));
    chara.SetDesiredFacing(Vec4(0, 1.5707964f, 0, 0));
    chara.SetKind(kCastPlayer);
    chara.UseDefaultMoveSpeed();
    chara.SetShown(1);
    // Entered into neutral as a party places its members.
    chara.EnterState(0, 0);
  }
  ~WalkingFigure() { chara.Release(); }
  // A frame: walk toward +x along lane 0 (over the step toward the drop);
  // every 100 frames the walk starts again.
  void Frame(int n) {
    if (n % 100 == 0) chara.SetPosition(Vec4(0, 0, 500, 0));
    chara.Update(1.0f);
    chara.CommitPendingPosition();
    chara.PostPass();
  }
  Bytes modelBytes, idleBytes;
  CKmd_Toon model;
  CKmo idle;
  std::unique_ptr<CharaData> data = std::make_unique<CharaData>();
  Walker<Chara> chara;
};

template <class Chara>
void RunWalk(benchmark::State& state) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  if (!memory) {
    state.SkipWithError("no memory regions");
    return;
  }
  SetFrameStep(1.0f);
  chara_test::FakeWorld world;
  WalkingFigure<Chara> f;
  int n = 0;
  for (auto _ : state) {
    f.Frame(n++);
    benchmark::DoNotOptimize(f.chara.GetPosition()->x);
  }
}

void BM_CharacterUpdateFakeWorld(benchmark::State& state) { RunWalk<CStoryPlayable>(state); }
void BM_CharacterUpdateLeastSteps(benchmark::State& state) { RunWalk<LeastStepsCharacter>(state); }
BENCHMARK(BM_CharacterUpdateFakeWorld)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharacterUpdateLeastSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
