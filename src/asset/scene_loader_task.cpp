/*
 * Turns the load queue's idle state into a loading icon that does not flicker. One counter rises
 * on busy frames and falls on idle ones, and the icon is switched only at either end of its range.
 * The calls to the screen go through the registered table and are skipped when there is none.
 */
#include "asset/load_queue.h"
#include "asset/scene_loader_task.h"

#include <atomic>

#include "base/log.h"
#include "core/task.h"

namespace {
CTask* g_loader_task = nullptr;
std::atomic<bool> g_enabled{false};
int g_counter = 0;  // 0..10, loader task only
const LoadingScreenOps* g_screen = nullptr;

int32_t LoaderTaskMain(CTask*) {
  UpdateLoadingIcon(LoaderIdle());
  return 0;
}
}  // namespace

void SetLoadingScreenOps(const LoadingScreenOps* ops) { g_screen = ops; }
bool IsLoadingScreenReady() { return !g_screen || g_screen->is_ready(); }

CTask* StartLoaderTask(CTask* parent) {
  g_loader_task = StartTask(parent, LoaderTaskMain, nullptr);
  if (!g_loader_task) LOG_ERROR("loader", "no task node for the loader task");
  return g_loader_task;
}

CTask* GetLoaderTask() { return g_loader_task; }

void UpdateLoadingIcon(bool idle) {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  if (idle) {
    // From 10, nine idle frames leave 1 and the tenth hides the icon; a busy frame in between adds
    // one back. The clamp at 0 repeats the request on each idle frame, so one held off by a busy
    // screen is made later.
    if (--g_counter <= 0) {
      g_counter = 0;
      if (g_screen && !g_screen->is_busy()) g_screen->show(false);
    }
  } else if (++g_counter >= kLoadingIconFrames) {
    g_counter = kLoadingIconFrames;
    if (g_screen && !g_screen->is_busy()) g_screen->show(true);
  }
}

void HideLoadingIcon() {
  g_counter = 0;
  if (g_screen) g_screen->show(false);
}

void DrawLoadingIcon() {
  if (!g_screen) return;
  g_screen->update();
  g_screen->draw();
}

void LoadingIconStart() {
  if (g_screen) g_screen->init();
  g_counter = 0;
  g_enabled.store(true, std::memory_order_relaxed);
}

void LoadingIconStop() {
  g_loader_task = nullptr;
  if (g_screen) g_screen->release();
}

void EnableLoadingIcon() { g_enabled.store(true, std::memory_order_relaxed); }
bool IsLoadingIconEnabled() { return g_enabled.load(std::memory_order_relaxed); }
int LoadingIconCounter() { return g_counter; }
