#include "ui/ui_camera.h"

#include "graphics/ccamera.h"

namespace {
CCamera MakeUiCamera() {
  CCamera camera;
  camera.SetDefaults(CCamera::kViewLookAt, CCamera::kOrthographic);
  camera.SetEye(Vec4(0, 0, 1000, 1));
  camera.SetScreenWindow(-480, 480, 272, -272);
  camera.Update();
  return camera;
}
}  // namespace

CCamera* GetUiCamera() {
  static CCamera camera = MakeUiCamera();
  return &camera;
}
