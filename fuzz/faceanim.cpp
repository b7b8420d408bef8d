// "faceanim" texts from arbitrary bytes: parsed alone, then put into a model of
// sixteen expressions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"

namespace {
// Kept as bytes rather than as a loaded model, because LoadFaceAnim works on the model it is
// given; each input starts from a fresh one.
Bytes g_model;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  const FaceRigConfig config{10, 10, 0};
  if (!FaceRigInit(nullptr, &config)) std::abort();
  facerig_tools::FaceModelSource source;
  source.expressions.resize(16);
  source.poses.resize(16);
  g_model = facerig_tools::WriteFaceModel(source);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  FaceExpression* expressions = nullptr;
  std::int32_t count = 0;
  FaceFrame header{};
  // The input has no terminating zero, so its size goes along with it. On success there is at
  // least one expression, and the caller frees the array.
  if (ParseFaceAnim(text, size, &expressions, &count, &header)) {
    if (count < 1) std::abort();
    FaceRigFree(expressions);
  }
  FaceRigModel* model = LoadFaceRigModel(g_model.data(), g_model.size());
  if (!model) std::abort();
  // Only a result of 1 is checked: the count must then lie between 1 and the sixteen expressions
  // the model was built with.
  if (LoadFaceAnim(model, text, size) == 1 && (model->expressionCount < 1 || model->expressionCount > 16)) std::abort();
  FreeFaceRigModel(model);
  return 0;
}
