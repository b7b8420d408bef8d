#include "sysmenu/seams_tasks.h"

#include "core/scene_loader_task.h"
#include "core/task.h"

// The title waits for the player's choice; with no title screen yet there is
// none, so the game rests at the title until the window is closed.
int32_t TitleSceneStart(CTask*) { return 0; }

// Without a gallery the scene is done at once (back to the title).
int32_t GallerySceneMain(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
  }
  return 0;
}

void NowLoadingScreen::Init() { shown_ = false; }
void NowLoadingScreen::Release() { shown_ = false; }
void NowLoadingScreen::Update() {}
void NowLoadingScreen::Draw() {}
void NowLoadingScreen::Show(bool on) { shown_ = on; }

NowLoadingScreen* GetNowLoadingScreen() {
  static NowLoadingScreen screen;
  return &screen;
}

void SetNowLoadingKind(int32_t, int32_t) { EnableLoadingIcon(); }
