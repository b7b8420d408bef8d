/*
 * Signals the parent once, with the work value as the done mark.
 */
#include "gamedata/ranking_scene.h"

#include "core/task.h"

int32_t RankingSceneMain(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
  }
  return 0;
}
