#include "sysmenu/now_loading_screen.h"

#include <atomic>

#include "asset/scene_loader_task.h"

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

namespace {
std::atomic<bool> g_second_part{true};
}  // namespace

// No loading screen parts yet.
void SetupNowLoadingScreen() {}
void ShowLoadingSecondPart(bool on) { g_second_part.store(on, std::memory_order_relaxed); }
bool IsLoadingSecondPartShown() { return g_second_part.load(std::memory_order_relaxed); }
