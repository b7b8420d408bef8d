#include "core/task_bridge.h"

#include <atomic>

namespace tasks_bridge {

namespace {
constexpr int kFrameRates[4] = {60, 30, 20, 15};
std::atomic<int> g_frame_rate_mode{1};
std::atomic<int> g_game_end_requests{0};
}  // namespace

float GetFrameStepVec() { return 1.0f; }

int GetTargetFps() {
  const int mode = g_frame_rate_mode.load(std::memory_order_relaxed);
  return kFrameRates[mode >= 0 && mode < 4 ? mode : 0];
}

void SelectFrameRate(int mode) { g_frame_rate_mode.store(mode, std::memory_order_relaxed); }

void ClearRenderErrorFlags() {}
void RestoreFrameTargetAndClear() {}
void BeginScenePass() {}
void BeginOverlayPass() {}
void ClearTargetRestoredFlag() {}

void UpdateScreenFade(float) {}
bool IsScreenFadeSuppressed() { return true; }
void DrawCrossFade() {}
void Set2DQuadRenderState() {}
void DrawScreenFade() {}

bool LoaderIdle() { return true; }

void RequestGameEnd(int) { g_game_end_requests.fetch_add(1, std::memory_order_relaxed); }
int GameEndRequestCount() { return g_game_end_requests.load(std::memory_order_relaxed); }

}  // namespace tasks_bridge
