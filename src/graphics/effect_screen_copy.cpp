#include "graphics/effect_screen_copy.h"

#include "base/log.h"
#include "effect/fx_runtime.h"
#include "platform/gfx/device.h"

namespace {

struct CopyState {
  gfx::Device* device = nullptr;
  gfx::Texture* copy = nullptr;
  gfx::Surface* surface = nullptr;
  bool fresh = false;  // a copy was tried this frame
  std::uint32_t copies = 0;
};
CopyState g_copy;

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

void ReleaseTarget() {
  SafeRelease(g_copy.surface);
  SafeRelease(g_copy.copy);
}

// The copy's target at the source's size and format, made again when either changes.
bool MakeTarget(const gfx::Surface* source) {
  const std::uint32_t width = source->width(), height = source->height();
  if (g_copy.copy && g_copy.copy->width() == width && g_copy.copy->height() == height &&
      g_copy.copy->format() == source->format())
    return true;
  ReleaseTarget();
  if (gfx::Failed(g_copy.device->CreateTexture(width, height, 1, gfx::kUsageRenderTarget, source->format(),
                                               gfx::Pool::Default, &g_copy.copy)) ||
      gfx::Failed(g_copy.copy->GetSurfaceLevel(0, &g_copy.surface))) {
    LOG_ERROR("effect", "no %ux%u target for the effects' screen copy", width, height);
    ReleaseTarget();
    return false;
  }
  return true;
}

bool Copy() {
  // The surface the effects draw into: what the scene has drawn so far.
  gfx::Surface* source = nullptr;
  if (gfx::Failed(g_copy.device->GetRenderTarget(0, &source)) || !source) {
    LOG_ERROR("effect", "no render target bound: the effects' screen copy is skipped");
    return false;
  }
  // Same size, so each texel lands on its own: point filtering moves nothing.
  const bool ok = MakeTarget(source) && !gfx::Failed(g_copy.device->StretchRect(source, nullptr, g_copy.surface,
                                                                                nullptr, gfx::TextureFilter::Point));
  source->Release();
  if (ok) ++g_copy.copies;
  return ok;
}

}  // namespace

namespace EffectScreenCopy {

void Init(gfx::Device* device) {
  Shutdown();
  g_copy.device = device;
  g_copy.copies = 0;
}

void Shutdown() {
  ReleaseDeviceObjects();
  g_copy.device = nullptr;
}

void ReleaseDeviceObjects() {
  ReleaseTarget();
  g_copy.fresh = false;
}

void NewFrame() { g_copy.fresh = false; }

void Provide(FxSceneCopyRequest* request) {
  if (!request) return;
  // A copy leaves the device's states and bindings as they were.
  request->device_used = 0;
  if (!g_copy.device) {
    request->texture = nullptr;
    return;
  }
  if (!g_copy.fresh) {
    g_copy.fresh = true;
    // A stale copy (an earlier frame's) is worse than none.
    if (!Copy()) ReleaseTarget();
  }
  request->texture = g_copy.copy;
}

std::uint32_t CopyCount() { return g_copy.copies; }

}  // namespace EffectScreenCopy
