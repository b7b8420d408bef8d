#include "cmain_bridge.h"

#include <chrono>
#include <thread>

#include "core/input.h"
#include "core/timer.h"
#include "platform/window/bridge_fill.h"
#include "platform/window/window.h"

namespace bridge {
namespace {
DisplayModeInfo g_probed{640, 480, 60};
int g_back_width = 960;
int g_back_height = 544;
std::uint8_t g_full_screen = 0;
std::uint8_t g_present_enabled = 1;
bool g_fixed_step = false;
bool g_resync = true;
std::uint64_t g_last_us = 0;
}  // namespace

int ProbeDisplay() {
  g_probed = {640, 480, 60};
  DisplayModeInfo desktop{};
  if (PlatformGetDesktopMode(&desktop)) g_probed = {desktop.width, desktop.height, desktop.refresh_rate ? desktop.refresh_rate : 60};
  return 0;
}
int GetProbedWidth() { return g_probed.width; }
int GetProbedHeight() { return g_probed.height; }
int GetProbedRefresh() { return g_probed.refresh_rate; }
int CreateRenderDevice() { return PlatformHasMainWindow() ? 0 : -1; }
void ReleaseRenderDevice() {}
bool CanResetDevice(const DisplayModeRecord&) { return true; }
int ResetRenderDevice(const DisplayModeRecord& record) {
  g_back_width = record.width;
  g_back_height = record.height;
  g_full_screen = record.screen_type == 1 ? 1 : 0;
  return 0;
}
void ReadDisplayMode(DisplayModeRecord* record) {
  *record = {g_back_width, g_back_height, 0, 0, g_probed.refresh_rate, 0, 0};
}
void SetBackBufferSize(int width, int height) {
  g_back_width = width;
  g_back_height = height;
}
int GetScreenWidth() { return g_back_width; }
int GetScreenHeight() { return g_back_height; }
void SetPresentFullScreen(std::uint8_t on) { g_full_screen = on; }
bool IsPresentFullScreen() { return g_full_screen == 1; }
void ResetFrameWords() {
  g_present_enabled = 1;
  g_resync = true;
  g_last_us = ::MicroTime();
}
void ClearTargetRestored() {}
void FrameBegin() {}
void PresentOffscreen() {}
void FrameEndScene() {}
int FramePresent() {
  if (g_present_enabled) PlatformBridgeFillWindow(24, 28, 48);
  PollFrameInput(1.0f);
  return FramePace();
}
int FramePace() {
  // Paces to 60 frames per second with sleeps; a fixed step never waits.
  if (g_fixed_step || g_resync) {
    g_resync = false;
    g_last_us = ::MicroTime();
    return 0;
  }
  const std::uint64_t period = 16667;
  const std::uint64_t now = ::MicroTime();
  if (now - g_last_us < period) std::this_thread::sleep_for(std::chrono::microseconds(period - (now - g_last_us)));
  g_last_us = ::MicroTime();
  return 0;
}
void SetPresentEnabled(std::uint8_t on) { g_present_enabled = on; }
void SelectFrameRate(int) {}
void SetFixedFrameStep(bool on) { g_fixed_step = on; }
bool IsRenderErrorSet() { return false; }
void SetScissorRect(int, int, int, int) {}
void InitGameShaderConstants() {}
void SetMipLodBiasAll(float) {}
void InitShaderConstantDefaults() {}
void RecoverResourceManagerClear() {}
void AllocShaderPackBuffer() {}
void ReleaseShaderBank() {}
void InitBitmapFont() {}
void ReleaseFontTextures() {}
void CreateWindowsFonts() {}
void ReleaseWindowsFonts() {}
void LoadFieldEffects() {}
void UnloadFieldEffects() {}
void InitScreenFade() {}
void ReleaseScreenFade() {}
void CrossFadeTexturesCreate() {}
void CrossFadeTexturesRelease() {}
void EffectHostReleaseDeviceResources() {}
void EffectHostRestoreDeviceResources() {}
void FileTableInit() {}
void FileTableShutdown() {}
void StopLoadQueue() {}
void StartLoadThread() {}
void StopLoadThread() {}
void LoaderBuffersInit() {}
void CatShareTableClear() {}
void GameServicesInit() {}
void GameServicesRelease() {}
void SceneAssetsInit() {}
void SceneAssetsRelease() {}
void GameDataReset() {}
void GameTablesRelease() {}
void ResetHitStop() {}
void LogicalInputInit() {}
void LogicalInputClear() {}
void GameTextPoolsInit() {}
void GameTextTablesClear() {}
void AddOnStateReset() {}
void AddOnStateRelease() {}

}  // namespace bridge
