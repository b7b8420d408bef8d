#include "stage/field_object_ctrl.h"

void CFieldObjectCtrl::Setup(const void*, int, CameraManager*) {}

float CFieldObjectCtrl::GroundHeight(const Vec4&, int*, const Vec4*, bool) { return kNoFloorHeight; }

void CFieldObjectCtrl::Sweep(CollisionResult* out, const Vec4&, const Vec4&, const Vec4&, int, const SweepQuery*,
                             std::uint32_t, const Vec4*, bool) {
  if (out) out->hit = 0;
}

CFieldObjectCtrl& GetStageFieldObjectCtrl() {
  static CFieldObjectCtrl objects;
  return objects;
}
