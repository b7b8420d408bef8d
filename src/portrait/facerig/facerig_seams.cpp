#include "portrait/facerig/facerig_seams.h"

int SetupPartMeshes(FaceRigModel*) { return 1; }
void HostFreeMesh(HostMesh*) {}
int FaceRigInitAnimState(FaceRigModel*) { return 1; }
void FaceRigFreeAnimState(FaceRigModel*) {}
void BuildFaceBlinkCurves() {}
void FreeFaceBlinkCurves() {}
void FaceRigSetMouthExpressions(FaceRigModel*, int, int, int) {}
void FaceRigApplyAnimParams(FaceRigModel*, const std::uint32_t*) {}
void FaceRigApplyAutoTable(FaceRigModel*, const FaceAutoExpression*, int) {}
void FaceRigSetLookLimits(FaceRigModel*, float, float, float, float, float, float, float) {}
HostMesh* FaceRigGetMesh(const FaceRigModel*, int) { return nullptr; }
const float* FaceRigGetSlotMatrix(const FaceRigModel*, int) { return nullptr; }
float FaceRigGetSlotAlphaRef(const FaceRigModel*, int) { return 0.0f; }
int FaceRigGetSlotBlendKind(const FaceRigModel*, int) { return 0; }
int FaceRigGetSlotStencilMode(const FaceRigModel*, int) { return 0; }
int FaceRigGetSlotTag(const FaceRigModel*, int) { return 0; }
int FaceRigGetSlotDrawn(const FaceRigModel*, int) { return 0; }
int FaceRigGetSlotRegion(const FaceRigModel*, int, int* x, int* y, int* w, int* h) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}
