#include "graphics/graphics_module.h"

#include "core/state_hash.h"
#include "core/task.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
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

// The game cameras' part of the replays' state hash: the mode and the eye,
// target and up of the camera the stage is seen through, while the cameras
// follow someone on a stage.
void HashCameras(StateHasher& h) {
  CameraManager& cameras = GetGameCameraManager();
  if (!cameras.GetFollowTarget()) return;
  CameraMode mode{};
  const CCamera* camera = cameras.GetActiveCamera(&mode);
  h.I32(static_cast<int>(mode));
  if (!camera) return;
  Vec4 v[3];
  camera->GetEye(v[0]);
  camera->GetTarget(v[1]);
  camera->GetUp(v[2]);
  for (const Vec4& p : v) {
    const float f[3] = {p.x, p.y, p.z};
    h.Bytes(f, sizeof f);
  }
}

}  // namespace

void RegisterGraphicsModule() {
  RegisterStateHash("cameras", HashCameras);
  SetFrameDrawHooks({ClearRenderErrorFlags, BeforeScenePass, BeforeOverlayPass, ClearTargetRestored});
  SetDeviceLayerHooks({InvalidateRenderStateCache, ReleaseProgramsBeforeDeviceGoes, BeforeDeviceReset, AfterDeviceReset,
                       DrawGameTargetQuad});
}
