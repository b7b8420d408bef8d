// ".env" mouth envelopes from arbitrary bytes: checked, and when usable bound
// to a model whose lip sync then runs from the lead-in to past the tail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/lip_sync.h"

namespace {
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
  if (!g_model || !FaceRigInitAnimState(g_model) || FaceRigSetMouthExpressions(g_model, 5, 6, 7) != 1) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!LipSyncEnvelopeUsable(data, size, "fuzz")) return 0;
  LipSyncBinding binding{};
  BindLipSyncData(&binding, data);
  if (binding.dataSize < 0 || static_cast<std::size_t>(binding.dataSize) > size - kLipSyncHeaderSize) std::abort();
  // A fresh channel and clock for every input.
  FaceRigInitAnimState(g_model);
  FaceRigSetMouthExpressions(g_model, 5, 6, 7);
  FaceRigBindLipSync(g_model, &binding, 100, 300);
  const std::int32_t duration = binding.byteRate > 0 ? g_model->animState->lip.duration : 0;
  const std::uint32_t end = 1000 + static_cast<std::uint32_t>(std::min(duration, 20000)) + 500;
  for (std::uint32_t t = 1000; t <= end; t += 33) {
    FaceRigUpdate(g_model, t);
    for (float w : g_model->animState->lip.mouthWeight)
      if (!(w >= 0.0f && w <= 1.0f)) std::abort();
  }
  return 0;
}
