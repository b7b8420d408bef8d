#include "system/cvsync.h"

#include <atomic>
#include <thread>

#include "base/log.h"
#include "system/csystem.h"
#include "system/window_view.h"
#include "core/timer.h"

namespace {

gfx::Surface* g_saved_back_buffer = nullptr;
std::uint8_t g_present_enabled = 1;
std::atomic<bool> g_target_restored{false};
std::atomic<bool> g_target_restored_depth{false};
std::uint64_t g_last_time = 0;
std::int32_t g_carry = 0;
bool g_resync = true;
std::atomic<bool> g_fixed_step{false};
std::atomic<bool> g_step_locked{false};
std::atomic<std::uint64_t (*)()> g_clock{nullptr};
bool g_fit_override = false;
bool g_fit_override_flag = false;
int g_fit_override_w = 0, g_fit_override_h = 0;

std::uint64_t Now() {
  auto clock = g_clock.load();
  return clock ? clock() : MicroTime();
}

void SetFrameTargets(bool depth) {
  gfx::Device* dev = GetRenderDevice();
  if (!dev) return;
  if (gfx::Surface* color = GetGameColorSurface()) dev->SetRenderTarget(0, color);
  dev->SetDepthStencilSurface(depth ? GetCurrentGameDepthSurface() : nullptr);
}

}  // namespace

void FrameBegin() {
  gfx::Device* dev = GetRenderDevice();
  if (!dev) return;
  if (gfx::Failed(dev->BeginScene())) LOG_ERROR("cvsync", "BeginScene failed");
  if (g_saved_back_buffer) g_saved_back_buffer->Release();
  g_saved_back_buffer = nullptr;
  dev->GetRenderTarget(0, &g_saved_back_buffer);
  SetFrameTargets(true);
}

void BeginOffscreenScene() {
  gfx::Device* dev = GetRenderDevice();
  if (!dev) return;
  // A pass drawn inside the frame leaves the frame's scene open; the device
  // refuses a second scene only when one is open, so either way the frame
  // goes on inside a scene and the refusal is no fault.
  dev->BeginScene();
  SetFrameTargets(true);
}

void FrameEndScene() {
  if (g_saved_back_buffer) g_saved_back_buffer->Release();
  g_saved_back_buffer = nullptr;
  gfx::Device* dev = GetRenderDevice();
  if (dev && gfx::Failed(dev->EndScene())) LOG_ERROR("cvsync", "EndScene failed");
}

int ComputeLetterboxRect(ScreenFitRect* out, float width, float height) {
  *out = ScreenFitRect{};
  if (!(width > 0.0f) || !(height > 0.0f)) return 1;  // nothing to fit into
  const float aspect = width / height;
  if (aspect < 1.7277778f) {
    const float d = (width / 16.0f * 9.0f) / height * 0.5f;
    out->top = 0.5f - d;
    out->bottom = 0.5f + d;
  } else if (aspect > 1.8277777f) {
    const float d = (height / 9.0f * 16.0f) / width * 0.5f;
    out->left = 0.5f - d;
    out->right = 0.5f + d;
  }
  return 1;
}

void PresentOffscreen() {
  gfx::Device* dev = GetRenderDevice();
  if (!dev) return;
  if (!g_saved_back_buffer) {
    LOG_ERROR("cvsync", "present of the game target without a frame begun");
    return;
  }
  dev->SetRenderTarget(0, g_saved_back_buffer);
  dev->Clear(gfx::kClearTarget, 0x00000000u, 1.0f, 0);
  ScreenFitRect r;
  const bool fit = g_fit_override ? g_fit_override_flag : GetScreenFitFlag() != 0;
  if (fit) {
    const int w = g_fit_override ? g_fit_override_w : GetClientWidth();
    const int h = g_fit_override ? g_fit_override_h : GetClientHeight();
    ComputeLetterboxRect(&r, static_cast<float>(w), static_cast<float>(h));
  }
  if (GetDeviceLayerHooks().drawPresentQuad) GetDeviceLayerHooks().drawPresentQuad(r);
}

int FramePresent() {
  gfx::Device* dev = GetRenderDevice();
  if (dev && g_present_enabled) {
    const gfx::Result r = dev->Present();
    if (r == gfx::kErrDeviceLost) return -1;
    if (gfx::Failed(r)) {
      LOG_ERROR("cvsync", "Present failed (0x%08x)", static_cast<unsigned>(r));
      if (r == gfx::kErrDriverInternal || r == gfx::kErrOutOfVideoMemory) SetRenderErrorBit(0);
    }
  }
  if (dev) {
    gfx::Surface* depth = nullptr;
    dev->GetDepthStencilSurface(&depth);
    SetCurrentGameDepthSurface(depth);
  }
  AdvanceVertexRing();
  FramePace();
  return 0;
}

int FramePace() {
  const auto clock = g_clock.load();
  std::uint64_t now = clock ? clock() : MicroTime();
  const std::uint64_t last = g_last_time;
  g_last_time = now;
  if (g_resync) {
    SetFrameStep(1.0f);
    g_resync = false;
    return 0;
  }
  if (g_fixed_step) {
    SetFrameStep(1.0f);
    return 0;
  }
  const float period = 1000000.0f / static_cast<float>(GetTargetFps());
  const std::int32_t whole_period = static_cast<std::int32_t>(period);
  std::int64_t delta = 0;
  for (;;) {
    delta = static_cast<std::int64_t>(now - last);
    if (delta != 0) {
      SetFrameStep(static_cast<float>(delta) / period);
      if ((static_cast<float>(g_carry) + static_cast<float>(delta)) / period >= 1.0f) break;
    }
    // One sleep on the absolute clock to the deadline itself (rounded up, so
    // the frame never ends before it). A wake-up always comes somewhat late,
    // and the carry gives the lateness back to the next frame; a first sleep
    // to shortly before the deadline and a second one to it would end no
    // sooner, at twice the wake-ups, and yielding through a last stretch
    // would keep the thread busy. An injected clock only moves when read, so
    // it is never slept on.
    const float remaining = period - (static_cast<float>(g_carry) + static_cast<float>(delta));
    if (clock)
      std::this_thread::yield();
    else
      SleepUntilMicroTime(now + (remaining > 0.0f ? static_cast<std::uint64_t>(remaining) + 1 : 1));
    now = Now();
    g_last_time = now;
  }
  if (static_cast<float>(g_carry) > period) g_carry = 0;
  std::int64_t carry = static_cast<std::int64_t>(g_carry) + delta - whole_period;
  if (carry < 0) carry = 0;
  if (carry > 3 * static_cast<std::int64_t>(whole_period)) carry = 3 * static_cast<std::int64_t>(whole_period);
  g_carry = static_cast<std::int32_t>(carry);
  float step = GetFrameStepVec();
  if (step < 1.0f) step = 1.0f;
  if (step > 3.0f) step = 3.0f;
  // A recording keeps real-time pacing but every frame advances by exactly one
  // step, so a headless replay at the fixed step sees the same frames.
  if (g_step_locked) step = 1.0f;
  SetFrameStep(step);
  return 0;
}

void SetPresentEnabled(std::uint8_t flag) { g_present_enabled = flag; }
bool IsPresentEnabled() { return g_present_enabled != 0; }

int RestoreFrameTarget(bool depth) {
  if (g_target_restored) return -1;
  g_target_restored_depth = depth;
  SetFrameTargets(depth);
  if (GetDeviceLayerHooks().stateCacheInvalidated) GetDeviceLayerHooks().stateCacheInvalidated();
  g_target_restored = true;
  return 0;
}
bool IsTargetRestored() { return g_target_restored; }
bool GetTargetRestoredDepth() { return g_target_restored_depth; }
void ClearTargetRestored() { g_target_restored = false; }

void ResetFrameWords() {
  g_target_restored = false;
  g_present_enabled = 1;
  g_resync = true;
  g_carry = 0;
  if (g_saved_back_buffer) g_saved_back_buffer->Release();
  g_saved_back_buffer = nullptr;
  g_last_time = Now();
}
std::int32_t GetPacingCarry() { return g_carry; }
std::uint64_t GetPacingLastTime() { return g_last_time; }

void SetFixedFrameStep(bool on) { g_fixed_step = on; }
bool IsFixedFrameStep() { return g_fixed_step; }
void SetFrameStepLocked(bool on) { g_step_locked = on; }
void SetPacingClockForTest(std::uint64_t (*now_us)()) { g_clock = now_us; }
void SetScreenFitForTest(bool on, bool fit, int client_width, int client_height) {
  g_fit_override = on;
  g_fit_override_flag = fit;
  g_fit_override_w = client_width;
  g_fit_override_h = client_height;
}
