/*
 * Hands out one shared manager, constructed at the first call; its four steps do nothing.
 */
#include "stage/gimmick_ctrl.h"

void CFieldObjectCtrl::Setup(const void*, int, CameraManager*) {}
void CFieldObjectCtrl::Update(float) {}
void CFieldObjectCtrl::Animate() {}
void CFieldObjectCtrl::Release() {}

CFieldObjectCtrl& GetFieldObjectCtrl() {
  static CFieldObjectCtrl gimmicks;
  return gimmicks;
}
