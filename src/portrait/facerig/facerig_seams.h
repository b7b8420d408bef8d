#pragma once
// Operations of the face-rig engine that belong to a part of it not built
// yet: motions. Each does the least its callers need; docs/seams.md lists them.
#include <cstdint>

#include "portrait/facerig/facerig.h"

struct FaceMotion;  // a face motion built from an "ANIM" entry

// Motions: none is built, so none plays; the step reports no motion (0).
FaceMotion* BuildFaceMotion(const void* data);
void FreeFaceMotion(FaceMotion* motion);
int FaceRigPlayMotion(FaceRigModel* model, FaceMotion* motion, std::uint32_t time, int fade, int loop);
int FaceRigMotionStep(FaceRigModel* model, std::uint32_t time, float* dx, float* dy, float* scale);
