#pragma once
// Operations of the face-rig engine that belong to parts of it not built yet:
// motions and lip sync. Each does the least its callers need; docs/seams.md
// lists them.
#include <cstdint>

#include "portrait/facerig/facerig.h"

struct FaceMotion;      // a face motion built from an "ANIM" entry
struct LipSyncBinding;  // the ".env" data handed to the engine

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
