/*
 * Gives empty answers to motion calls; a step leaves its output pointers unwritten, so callers
 * must not read them after a 0.
 */
#include "portrait/facerig/facerig_seams.h"

FaceMotion* BuildFaceMotion(const void*) { return nullptr; }
void FreeFaceMotion(FaceMotion*) {}
int FaceRigPlayMotion(FaceRigModel*, FaceMotion*, std::uint32_t, int, int) { return 0; }
int FaceRigMotionStep(FaceRigModel*, std::uint32_t, float*, float*, float*) { return 0; }
