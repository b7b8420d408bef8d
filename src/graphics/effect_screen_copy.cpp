/*
 * Gives the effect runtime a copy of the bound render target through one shared slot: Provide
 * hands the slot the request and Copy as the routine that fills it.
 */
#include "graphics/effect_screen_copy.h"

#include "base/log.h"
#include "effect/fx_runtime.h"
#include "platform/gfx/device.h"

namespace {

EffectCopySlot& ScreenSlot() {
  static EffectCopySlot slot;
  return slot;
}

// The && chain matters: slot.surface() is read only after MakeTarget has succeeded. The source
// reference is released whether or not the copy worked.
bool Copy(FxSceneCopyRequest*) {
  EffectCopySlot& slot = ScreenSlot();
  gfx::Surface* source = nullptr;
  if (gfx::Failed(slot.device()->GetRenderTarget(0, &source)) || !source) {
    LOG_ERROR("effect", "no render target bound: the effects' screen copy is skipped");
    return false;
  }
  // Same size, so each texel lands on its own: point filtering moves nothing.
  const bool ok = slot.MakeTarget(source->width(), source->height(), source->format(), "effects' screen copy") &&
                  !gfx::Failed(
                      slot.device()->StretchRect(source, nullptr, slot.surface(), nullptr, gfx::TextureFilter::Point));
  source->Release();
  return ok;
}

}  // namespace

namespace EffectScreenCopy {

EffectCopySlot& Slot() { return ScreenSlot(); }

void Provide(FxSceneCopyRequest* request) { ScreenSlot().Provide(request, Copy); }

}  // namespace EffectScreenCopy
