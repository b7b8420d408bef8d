#include "portrait/facerig/facerig_seams.h"

#include "portrait/facerig/facerig_draw.h"

int FaceRigInitAnimState(FaceRigModel*) { return 1; }
void FaceRigFreeAnimState(FaceRigModel*) {}
void BuildFaceBlinkCurves() {}
void FreeFaceBlinkCurves() {}
int FaceRigUpdate(FaceRigModel*, std::uint32_t) { return 1; }
void FaceRigStartAutoExpressions(FaceRigModel*, std::uint32_t) {}
void FaceRigSetMouthExpressions(FaceRigModel*, int, int, int) {}
void FaceRigApplyAnimParams(FaceRigModel*, const std::uint32_t*) {}
void FaceRigApplyAutoTable(FaceRigModel*, const FaceAutoExpression*, int) {}
void FaceRigSetLookLimits(FaceRigModel*, float, float, float, float, float, float, float) {}

FaceMotion* BuildFaceMotion(const void*) { return nullptr; }
void FreeFaceMotion(FaceMotion*) {}
int FaceRigPlayMotion(FaceRigModel*, FaceMotion*, std::uint32_t, int, int) { return 0; }
int FaceRigMotionStep(FaceRigModel*, std::uint32_t, float*, float*, float*) { return 0; }

void FaceRigStopLipSync(FaceRigModel*) {}
void FaceRigPauseLipSync(FaceRigModel*) {}
void FaceRigResumeLipSync(FaceRigModel*) {}
void FaceRigBindLipSync(FaceRigModel*, LipSyncBinding*, int, int) {}

void BuildExpressionDeltas(int, const FacePoint*, FaceRigModel*, FacePoint*, int, float) {}
void MorphLayeredMeshes(const float*, FaceRigModel* model) { ResetMorphedPositions(model); }
void MorphFixedMeshes(const float*, FaceRigModel* model) { ResetMorphedPositions(model); }

void DrawDrawnEye(FaceRigModel*, int, const float*, const float*, float) {}
void DrawEyelidBand(int, FaceRigModel*, TextureBox*, float, float, float, float, int, int, int) {}
void DrawEyelidBlur(FaceRigModel*, int, TextureBox*, float, float, float, float) {}
void DrawEyeShadow(FaceRigModel*, int, TextureBox*, float, float, float, float) {}
void DrawContourLidLine(FaceRigModel*, int, TextureBox*, float, float, float) {}

int FaceRigHasGlasses(const FaceRigModel*) { return 0; }
void DrawFaceGlasses(FaceRigModel*) {}
int FaceRigHasHairOverlays(const FaceRigModel*) { return 0; }
void DrawHairOverlays(FaceRigModel*) {}
void DrawBeardOverlays(FaceRigModel*) {}
void DrawOverlay(FaceRigModel*, FaceOverlay*) {}
