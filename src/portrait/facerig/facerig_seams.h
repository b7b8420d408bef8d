#pragma once
// Operations of the face-rig engine that belong to parts of it not built yet:
// the procedural animation and its controls, motions, lip sync, the
// expression morph, the drawn eye pieces (eyelid, eyelash and shadow bands,
// drawn eyes) and the glasses and hair overlays. Each does the least its
// callers need; docs/seams.md lists them.
#include <cstdint>

#include "portrait/facerig/facerig.h"

struct FaceMotion;      // a face motion built from an "ANIM" entry
struct LipSyncBinding;  // the ".env" data handed to the engine

// Animation state and blink curves: nothing is kept; the model stays in its
// rest pose (head angles, offset and gaze 0, lids open).
int FaceRigInitAnimState(FaceRigModel* model);
void FaceRigFreeAnimState(FaceRigModel* model);
void BuildFaceBlinkCurves();
void FreeFaceBlinkCurves();
// The per-frame animation at a face-clock time: nothing moves.
int FaceRigUpdate(FaceRigModel* model, std::uint32_t time);
void FaceRigStartAutoExpressions(FaceRigModel* model, std::uint32_t time);
// Animation controls: nothing is kept.
void FaceRigSetMouthExpressions(FaceRigModel* model, int a, int b, int c);
void FaceRigApplyAnimParams(FaceRigModel* model, const std::uint32_t* params);
void FaceRigApplyAutoTable(FaceRigModel* model, const FaceAutoExpression* table, int swap);
void FaceRigSetLookLimits(FaceRigModel* model, float eyeXMin, float eyeXMax, float eyeYMin, float eyeYMax,
                          float headMin, float headMax, float lookDownLid);

// Motions: none is built, so none plays; the step reports no motion (0).
FaceMotion* BuildFaceMotion(const void* data);
void FreeFaceMotion(FaceMotion* motion);
int FaceRigPlayMotion(FaceRigModel* model, FaceMotion* motion, std::uint32_t time, int fade, int loop);
int FaceRigMotionStep(FaceRigModel* model, std::uint32_t time, float* dx, float* dy, float* scale);

// Lip sync: nothing runs.
void FaceRigStopLipSync(FaceRigModel* model);
void FaceRigPauseLipSync(FaceRigModel* model);
void FaceRigResumeLipSync(FaceRigModel* model);
void FaceRigBindLipSync(FaceRigModel* model, LipSyncBinding* binding, int leadIn, int tail);

// Expression morph: every morphed position stays at its base position and the
// expression displacements stay zero.
void BuildExpressionDeltas(int count, const FacePoint* vertices, FaceRigModel* model, FacePoint* deltas, int group,
                           float scale);
void MorphLayeredMeshes(const float* weights, FaceRigModel* model);
void MorphFixedMeshes(const float* weights, FaceRigModel* model);
void ResetMorphedPositions(FaceRigModel* model);

// Drawn eye pieces: nothing is drawn.
void DrawDrawnEye(FaceRigModel* model, int eye, const float gaze[3], const float headAngles[3], float alpha);
void DrawEyelidBand(int eye, FaceRigModel* model, TextureBox* texture, float b, float c, float d, float alpha, int kind,
                    int pass, int slot);
void DrawEyelidBlur(FaceRigModel* model, int eye, TextureBox* texture, float b, float c, float d, float alpha);
void DrawEyeShadow(FaceRigModel* model, int eye, TextureBox* texture, float b, float c, float d, float alpha);
void DrawContourLidLine(FaceRigModel* model, int eye, TextureBox* texture, float b, float d, float alpha);

// Glasses and hair and beard overlays: none is attached.
int FaceRigHasGlasses(const FaceRigModel* model);
void DrawFaceGlasses(FaceRigModel* model);
int FaceRigHasHairOverlays(const FaceRigModel* model);
void DrawHairOverlays(FaceRigModel* model);
void DrawBeardOverlays(FaceRigModel* model);
// One hair or beard overlay of a model's chain; the overlay records and their
// draw come with the overlays themselves, and nothing is drawn yet.
struct FaceOverlay {
  FaceOverlay* next;
};
void DrawOverlay(FaceRigModel* model, FaceOverlay* overlay);
