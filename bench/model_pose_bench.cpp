// Posing the demo figure (sixty bones): sample the walk, cross-fade from the
// idle, compute the node and skin matrices.
#include <benchmark/benchmark.h>

#include "graphics/kmd/ckmd_base.h"
#include "graphics/kmd/ckmo.h"
#include "graphics/model_object.h"
#include "lib/kmd_writer.h"

namespace {

struct Figure {
  Figure()
      : modelBytes(tools::WriteKmd(tools::DemoFigureModel())),
        walkBytes(tools::WriteKmo(tools::DemoFigureMotion("walk"))),
        idleBytes(tools::WriteKmo(tools::DemoFigureMotion("idle"))) {
    model.LoadInPlace(modelBytes.data(), modelBytes.size(), "figure");
    walk.LoadInPlace(walkBytes.data(), walkBytes.size(), "walk");
    idle.LoadInPlace(idleBytes.data(), idleBytes.size(), "idle");
    object.Create(&model, nullptr, model.GetNodeCount());
    object.SetMotionOption(true);
  }
  // Members are destroyed in reverse order, so these buffers, declared first, outlive the model,
  // motions and object that were loaded in place from them or built on them.
  Bytes modelBytes, walkBytes, idleBytes;
  CKmd_Toon model;
  CKmo walk, idle;
  ModelObject object;
};

void BM_PoseFigure(benchmark::State& state) {
  Figure f;
  f.object.PlayMotion(&f.walk, true);
  for (auto _ : state) {
    f.object.EvaluateMotion(0.5f);
    f.object.ApplyPose();
    benchmark::DoNotOptimize(f.object.SkinPalette());
  }
  state.counters["bones"] = f.model.GetNodeCount();
}
BENCHMARK(BM_PoseFigure)->Unit(benchmark::kMicrosecond);

// Each pass sets up the change from idle to walk again with the timer paused, so the timed part is
// one evaluation and one pose starting from the same point.
void BM_PoseFigureCrossFade(benchmark::State& state) {
  Figure f;
  for (auto _ : state) {
    state.PauseTiming();
    f.object.PlayMotionEx(&f.idle, MotionPlayParams{1.0f, 0, 0, -1, 0, true});
    f.object.EvaluateMotion(1);
    // This differs from the idle's parameters only in the fifth value, 1.0e6f against 0. The idle
    // is evaluated once before, so there is a pose to fade from.
    MotionPlayParams walk{1.0f, 0, 0, -1, 1.0e6f, true};
    f.object.PlayMotionEx(&f.walk, walk);
    state.ResumeTiming();
    f.object.EvaluateMotion(0.5f);
    f.object.ApplyPose();
    benchmark::DoNotOptimize(f.object.SkinPalette());
  }
}
BENCHMARK(BM_PoseFigureCrossFade)->Unit(benchmark::kMicrosecond);

}  // namespace
