#include "graphics/graphics_module.h"

#include "core/task.h"
#include "graphics/cshader_bank.h"
#include "graphics/ctexture.h"
#include "graphics/cwindowsfont.h"
#include "graphics/draw2d.h"
#include "graphics/effect_pool.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_blur.h"
#include "graphics/screen_fade.h"
#include "graphics/screen_quad.h"
#include "platform/gfx/device.h"
#include "system/csystem.h"
#include "system/cvsync.h"

namespace {

void BeforeScenePass() {
  RestoreFrameTarget(true);  // nothing when a draw already restored it this frame
  if (gfx::Device* dev = GetRenderDevice())
    dev->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xff000000u, 1.0f, 0);
  GetShaderBankControl()->BeginScenePass();
}

void ReleaseProgramsBeforeDeviceGoes() {
  Release2DPrograms();
  EffectInstancePool::ReleaseSceneCopies();
}

void BeforeDeviceReset() {
  ReleaseWindowsFontObjects();
  EffectInstancePool::ReleaseSceneCopies();
}

void BeforeOverlayPass() { GetShaderBankControl()->BeginOverlayPass(); }

void AfterDeviceReset() {
  RestoreWindowsFonts();
  ResetRenderStates();
  // The reset unbound every texture; the cache must not believe otherwise.
  InvalidateShaderCaches();
  // The capture targets come back empty: what they held went with the old device.
  ForgetScreenFadeCapture();
  GetBlur().ForgetCapture();
}

}  // namespace

void RegisterGraphicsModule() {
  SetFrameDrawHooks({ClearRenderErrorFlags, BeforeScenePass, BeforeOverlayPass, ClearTargetRestored});
  SetDeviceLayerHooks({InvalidateRenderStateCache, ReleaseProgramsBeforeDeviceGoes, BeforeDeviceReset, AfterDeviceReset,
                       DrawGameTargetQuad});
}
