#pragma once
// Operations of the face-rig engine that belong to parts of it not built yet:
// the part-mesh set-up, the host meshes, the procedural animation state and
// the animation controls, and the mesh and draw-slot queries. Each does the
// least its callers need; docs/seams.md lists them.
#include <cstdint>

#include "portrait/facerig/facerig.h"

// Builds the layer and part meshes of a loaded model: builds nothing, succeeds.
int SetupPartMeshes(FaceRigModel* model);
// Frees a host mesh; there are none yet, so only null reaches it.
void HostFreeMesh(HostMesh* mesh);
// Animation state and blink curves: nothing is kept.
int FaceRigInitAnimState(FaceRigModel* model);
void FaceRigFreeAnimState(FaceRigModel* model);
void BuildFaceBlinkCurves();
void FreeFaceBlinkCurves();
// Animation controls: nothing is kept.
void FaceRigSetMouthExpressions(FaceRigModel* model, int a, int b, int c);
void FaceRigApplyAnimParams(FaceRigModel* model, const std::uint32_t* params);
void FaceRigApplyAutoTable(FaceRigModel* model, const FaceAutoExpression* table, int swap);
void FaceRigSetLookLimits(FaceRigModel* model, float eyeXMin, float eyeXMax, float eyeYMin, float eyeYMax,
                          float headMin, float headMax, float lookDownLid);
// Mesh and draw-slot queries: null or 0 until meshes are built and drawn.
HostMesh* FaceRigGetMesh(const FaceRigModel* model, int slot);
const float* FaceRigGetSlotMatrix(const FaceRigModel* model, int slot);
float FaceRigGetSlotAlphaRef(const FaceRigModel* model, int slot);
int FaceRigGetSlotBlendKind(const FaceRigModel* model, int slot);
int FaceRigGetSlotStencilMode(const FaceRigModel* model, int slot);
int FaceRigGetSlotTag(const FaceRigModel* model, int slot);
int FaceRigGetSlotDrawn(const FaceRigModel* model, int slot);
int FaceRigGetSlotRegion(const FaceRigModel* model, int slot, int* x, int* y, int* w, int* h);
