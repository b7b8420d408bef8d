#include "portrait/facerig/facerig_seams.h"

#include "portrait/facerig/facerig_draw.h"

FaceMotion* BuildFaceMotion(const void*) { return nullptr; }
void FreeFaceMotion(FaceMotion*) {}
int FaceRigPlayMotion(FaceRigModel*, FaceMotion*, std::uint32_t, int, int) { return 0; }
int FaceRigMotionStep(FaceRigModel*, std::uint32_t, float*, float*, float*) { return 0; }

void FaceRigStopLipSync(FaceRigModel*) {}
void FaceRigPauseLipSync(FaceRigModel*) {}
void FaceRigResumeLipSync(FaceRigModel*) {}
void FaceRigBindLipSync(FaceRigModel*, LipSyncBinding*, int, int) {}
