// Face motions ("ANIM") from arbitrary bytes: built, then played on a small
// model across the fade, its loop and its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_motion.h"

namespace {
// Built once and shared by all inputs, so its animation state has to be reset before each motion.
FaceRigModel* g_model = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  const FaceRigConfig config{10, 10, 0};
  if (!FaceRigInit(nullptr, &config)) std::abort();
  facerig_tools::FaceModelSource source;
  source.expressions.resize(8);
  source.poses.resize(8);
  const Bytes model = facerig_tools::WriteFaceModel(source);
  g_model = LoadFaceRigModel(model.data(), model.size());
  if (!g_model || !FaceRigInitAnimState(g_model)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FaceMotion* motion = BuildFaceMotion(data, size);
  if (!motion) return 0;
  // A motion that was built has at least two frames, and its loop ends no later than the second to
  // last one. With two frames, loopLast can be 0 at most.
  if (motion->frameCount < 2 || motion->loopStart < 0 || motion->loopLast > motion->frameCount - 2) std::abort();
  FaceRigInitAnimState(g_model);
  g_model->playback = {};
  for (int loop = 0; loop < 2; ++loop) {
    FaceRigPlayMotion(g_model, motion, 1000, 100, loop);
    float dx, dy, scale;
    // Time starts at the value given to FaceRigPlayMotion and advances in steps of 37, up to 3997,
    // unless a step returns 0 first.
    for (std::uint32_t t = 1000; t < 4000; t += 37)
      if (FaceRigMotionStep(g_model, t, &dx, &dy, &scale) == 0) break;
    if (loop) FaceRigFinishMotionLoop(g_model);
    // The model outlives the motion, so a null motion is played and stepped once before the motion
    // is freed.
    FaceRigPlayMotion(g_model, nullptr, 5000, 0, 0);
    FaceRigMotionStep(g_model, 5000, nullptr, nullptr, nullptr);
  }
  FreeFaceMotion(motion);
  return 0;
}
