#include "net/seams_tasks.h"

#include "core/task.h"

// Without online play the multiplayer scene is done at once (back to the title).
int32_t MultiplayerSceneMain(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
  }
  return 0;
}

void NetPlayOverlayDraw() {}
