/*
 * Shows a loading icon while the loader is busy and hides it once it has been idle for a while.
 * The loader task feeds LoaderIdle into UpdateLoadingIcon once per update, and a counter there
 * smooths the changes. LoadingIconStart must run first, as updates do nothing until the enable
 * flag is set.
 */
#include "asset/load_queue.h"
#include "core/scene_loader_task.h"

#include <atomic>

#include "base/log.h"
#include "core/task.h"
#include "sysmenu/seams_tasks.h"

namespace {
CTask* g_loader_task = nullptr;
std::atomic<bool> g_enabled{false};
int g_counter = 0;  // 0..10, loader task only

int32_t LoaderTaskMain(CTask*) {
  UpdateLoadingIcon(LoaderIdle());
  return 0;
}
}  // namespace

CTask* StartLoaderTask(CTask* parent) {
  g_loader_task = StartTask(parent, LoaderTaskMain, nullptr);
  if (!g_loader_task) LOG_ERROR("loader", "no task node for the loader task");
  return g_loader_task;
}

CTask* GetLoaderTask() { return g_loader_task; }

void UpdateLoadingIcon(bool idle) {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  NowLoadingScreen* screen = GetNowLoadingScreen();
  // The counter delays both changes. With a limit of 10, the tenth busy update from 0 shows the
  // icon, and ten idle updates from 10 hide it; values in between leave it as it is.
  if (idle) {
    if (--g_counter <= 0) {
      g_counter = 0;
      if (!screen->IsBusy()) screen->Show(false);
    }
  } else if (++g_counter >= kLoadingIconFrames) {
    g_counter = kLoadingIconFrames;
    if (!screen->IsBusy()) screen->Show(true);
  }
}

void HideLoadingIcon() {
  // Starting from 0 makes the icon wait the full count before it can reappear.
  g_counter = 0;
  GetNowLoadingScreen()->Show(false);
}

void DrawLoadingIcon() {
  NowLoadingScreen* screen = GetNowLoadingScreen();
  screen->Update();
  screen->Draw();
}

void LoadingIconStart() {
  GetNowLoadingScreen()->Init();
  g_counter = 0;
  g_enabled.store(true, std::memory_order_relaxed);
}

void LoadingIconStop() {
  g_loader_task = nullptr;
  GetNowLoadingScreen()->Release();
}

void EnableLoadingIcon() { g_enabled.store(true, std::memory_order_relaxed); }
bool IsLoadingIconEnabled() { return g_enabled.load(std::memory_order_relaxed); }
int LoadingIconCounter() { return g_counter; }
