/*
 * Runs the ranking scene as one task whose callbacks change with its phase: StartRankingScene
 * queues the assets, RankingWaitLoads holds until the loader is idle, and RankingRun and
 * RankingDraw then serve each frame. RankingExit releases the hooks' pages before the assets.
 */
#include "flow/ranking_scene.h"

#include "asset/load_queue.h"
#include "core/region.h"
#include "core/task.h"
#include "ui/ui_asset_groups.h"

namespace {

const RankingSceneHooks* g_hooks = nullptr;
int32_t g_state = -1;

// Calls a hook only if the table and that entry are set, which lets the scene run without an
// online layer.
template <typename F>
void Call(F RankingSceneHooks::*member) {
  if (g_hooks && g_hooks->*member) (g_hooks->*member)();
}

int32_t RankingExit(CTask*) {
  Call(&RankingSceneHooks::release);
  ReleaseNetRankAssets();
  g_state = -1;
  return 0;
}

int32_t RankingDraw(CTask*) {
  Call(&RankingSceneHooks::drawPages);
  if (g_state == kRankingStateList) Call(&RankingSceneHooks::drawList);
  return 0;
}

int32_t RankingRun(CTask* task) {
  Call(&RankingSceneHooks::updatePages);
  // Without a step hook the state is the end state at once, so the first run signals the parent
  // and ends the task.
  g_state = g_hooks && g_hooks->step ? g_hooks->step() : kRankingStateEnd;
  if (g_state == kRankingStateEnd) {
    task->SignalParent(1);
    task->Kill();
  }
  return 0;
}

int32_t RankingWaitLoads(CTask* task) {
  if (!LoaderIdle()) return 0;
  BuildRankIconSets();
  Call(&RankingSceneHooks::initPages);
  g_state = 0;
  task->SetMain(RankingRun);
  task->SetPostDraw(RankingDraw);
  return 0;
}

}  // namespace

void SetRankingSceneHooks(const RankingSceneHooks* hooks) { g_hooks = hooks; }

int32_t StartRankingScene(CTask* task) {
  ResetStageRegions();
  InitRankIconSets();
  LoadNetRankAssets();
  Call(&RankingSceneHooks::preparePages);
  task->SetExit(RankingExit);
  task->SetMain(RankingWaitLoads);
  return 0;
}

int32_t GetRankingSceneState() { return g_state; }
