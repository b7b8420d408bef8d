#include "sysmenu/sysmenu_module.h"

#include "core/scene.h"
#include "core/task.h"
#include "sysmenu/seams_tasks.h"

namespace {
void StartTitle(CTask* manager, void* params) { CreateChildTask(manager, TitleSceneStart, nullptr, params); }
void StartGallery(CTask* manager, void*) { StartTask(manager, GallerySceneMain, nullptr); }
}  // namespace

void RegisterSysmenuModule() {
  RegisterScene(kSceneTitle, StartTitle);
  RegisterScene(kSceneGallery, StartGallery);
}
