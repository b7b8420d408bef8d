/*
 * Takes one eye and target through SetView and keeps a copy of both with w set to 0.
 */
#include "graphics/camera/fix_camera.h"

CFixCamera::CFixCamera() { CFixCamera::SetDefaults(kViewLookAt, kPerspective); }

void CFixCamera::SetDefaults(int viewType, int projectionType) {
  storedTarget_ = storedEye_ = Vec4(0, 0, 0, 0);
  CCamera::SetDefaults(viewType, projectionType);
  SetFov(0.8975979f);
  SetNearFar(1.0f, 100000.0f);
}

void CFixCamera::Release() { storedTarget_ = storedEye_ = Vec4(0, 0, 0, 0); }

// Update comes last so that it works from the new eye and target.
void CFixCamera::SetView(const Vec4& target, const Vec4& eye) {
  SetEye(eye);
  SetTarget(target);
  storedTarget_ = Vec4(target.x, target.y, target.z, 0);
  storedEye_ = Vec4(eye.x, eye.y, eye.z, 0);
  Update();
}
