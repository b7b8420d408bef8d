#include "sysmenu/gallery_scene.h"

#include "core/task.h"

// Without a gallery the scene is done at once (back to the title).
int32_t GallerySceneMain(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
  }
  return 0;
}
