/*
 * Keeps one render-target texture and hands it out as a scene copy: Provide runs the maker at the
 * first request of a frame, MakeTarget gives it a texture to draw into, and NewFrame arms the next
 * copy.
 */
#include "graphics/effect_copy_slot.h"

#include "base/log.h"
#include "effect/fx_runtime.h"
#include "platform/gfx/device.h"

void EffectCopySlot::Init(gfx::Device* device) {
  Shutdown();
  device_ = device;
  copies_ = 0;
}

void EffectCopySlot::Shutdown() {
  ReleaseDeviceObjects();
  device_ = nullptr;
  ForgetDevice();
}

void EffectCopySlot::ReleaseDeviceObjects() {
  ReleaseTarget();
  ReleaseOwnObjects();
  fresh_ = false;
}

void EffectCopySlot::ReleaseTarget() {
  Release(surface_);
  Release(copy_);
}

bool EffectCopySlot::MakeTarget(std::uint32_t width, std::uint32_t height, gfx::Format format, const char* what) {
  // The surface needs no test: when getting it fails, the texture is dropped with it.
  if (copy_ && copy_->width() == width && copy_->height() == height && copy_->format() == format) return true;
  ReleaseTarget();
  if (gfx::Failed(
          device_->CreateTexture(width, height, 1, gfx::kUsageRenderTarget, format, gfx::Pool::Default, &copy_)) ||
      gfx::Failed(copy_->GetSurfaceLevel(0, &surface_))) {
    LOG_ERROR("effect", "no %ux%u target for the %s", width, height, what);
    ReleaseTarget();
    return false;
  }
  return true;
}

void EffectCopySlot::Provide(FxSceneCopyRequest* request, MakeCopy make) {
  if (!request) return;
  request->device_used = 0;
  if (!device_) {
    request->texture = nullptr;
    return;
  }
  if (!fresh_) {
    // Set before the attempt, so a failed copy is not tried again in the same frame.
    fresh_ = true;
    if (make(request))
      ++copies_;
    else
      ReleaseTarget();  // a stale copy (an earlier frame's or another size's) is worse than none
  }
  request->texture = copy_;
}
