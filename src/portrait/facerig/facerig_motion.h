#pragma once
// Face motions: the frames built from an "ANIM" entry and their playback on a
// model, cross-fading from the current motion into the next.
#include <cstddef>
#include <cstdint>

#include "portrait/facerig/face_model_data.h"
#include "portrait/facerig/face_motion_data.h"
#include "portrait/facerig/facerig.h"

struct FaceMotionFrame {
  float head[kFaceMotionHeadTracks];   // head angles, head offset, gaze of both eyes, lid offsets
  float* values;                       // the frame's C expression values
  float direct[kFaceMotionDirectMax];  // part values (D of them)
  float placement[4];                  // dx, dy, scale, a fourth value
  float variants[kFaceMotionVariantTracks];
  // Keep factors: how much of the procedural value stays under the motion.
  float keepGaze, keepLid, keepAngles, keepExpressions;
};

struct FaceMotion {
  float frameRate;
  std::int32_t frameCount;
  std::int32_t arrayWidth;
  std::int32_t directCount;
  std::int32_t loop;
  std::int32_t stopRequest;
  std::int32_t loopStart;
  std::int32_t loopLast;
  std::int32_t loopCount;
  std::uint32_t startTime;
  std::uint32_t animParams[kFaceAnimParamWords];
  FaceMotionFrame* frames;
  std::int32_t memoryNeed;
  float values[4];
};

// Checks magic, version and the layout against `size`; 1 with the memory the
// motion keeps and the memory needed only while it is built, else 0 with
// code 2.
int ProbeFaceMotion(const void* data, std::size_t size, std::int32_t* kept, std::int32_t* buildOnly);
// Null with code 2 (data refused) or 3 (memory or budget refused); a failed
// build gives back what it allocated and reported.
FaceMotion* BuildFaceMotion(const void* data, std::size_t size);
int FreeFaceMotion(FaceMotion* motion);
// 0 frame count, 1 loop start, 2 the loop's end for a caller (loop last + 2,
// or loop last when it equals the start; at most the frame count); other: -1
// with code 1.
int FaceMotionInfo(const FaceMotion* motion, int which);

// ---- playback ----
// -1 for a null model; 0 when the motion is the current one already; else 1:
// the model fades from what it shows into the motion (null: into no motion)
// over `fade` ms from face time `time`, the motion from its first frame.
int FaceRigPlayMotion(FaceRigModel* model, FaceMotion* motion, std::uint32_t time, int fade, int loop);
// The procedural update with the motions laid over it. -1 before the fade
// start (outputs untouched), 0 when the motion has ended, else 1 with the
// placement (dx, dy as fractions of the width and height, scale) and the
// motion values 0 and 1.
int FaceRigMotionStep(FaceRigModel* model, std::uint32_t time, float* dx, float* dy, float* scale,
                      float* value0 = nullptr, float* value1 = nullptr);
// Of the next motion, else the current one: -1 none; 0 before the loop,
// 1 looping, 2 in or after the loop, 3 past its last frame.
int FaceRigMotionState(const FaceRigModel* model);
void FaceRigFinishMotionLoop(FaceRigModel* model);
