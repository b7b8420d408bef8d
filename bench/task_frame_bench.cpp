// Cost of one frame hand-off (run-list build, wake of both frame threads, wait,
// commit) with an empty task tree: the fixed overhead every frame pays.
#include <benchmark/benchmark.h>

#include "core/task.h"

namespace {

void BM_FrameHandOffEmptyTree(benchmark::State& state) {
  StartFrameThreads();
  SetFrameDrawEnabled(1);
  CreateRootTask(nullptr);
  for (auto _ : state) RunFrame();
  GetRootTask()->Kill();
  StopFrameThreads();
}
BENCHMARK(BM_FrameHandOffEmptyTree)->UseRealTime();

int32_t Nothing(CTask*) { return 0; }

// The root fills the pool from its first update (changes made between frames to
// a listed node are overwritten by the pre-frame step).
int32_t FillPool(CTask* root) {
  if (root->GetWork() == 0) {
    while (CTask* t = StartTask(root, Nothing, Nothing))
      t->SetPreFrame(Nothing)->SetPreDraw(Nothing)->SetDraw(Nothing)->SetPostDraw(Nothing)->SetPostFrame(Nothing);
    root->SetWork(1);
  }
  return 0;
}

// For comparison: all 32 nodes in use, every callback set and empty.
void BM_FrameHandOffFullTree(benchmark::State& state) {
  StartFrameThreads();
  SetFrameDrawEnabled(1);
  CreateRootTask(FillPool);
  RunFrame();
  for (auto _ : state) RunFrame();
  GetRootTask()->Kill();
  StopFrameThreads();
}
BENCHMARK(BM_FrameHandOffFullTree)->UseRealTime();

}  // namespace
