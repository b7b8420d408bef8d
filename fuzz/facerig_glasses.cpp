// Glasses blocks and lens outline texts from arbitrary bytes: the input is
// tried as a block, then as an outline text on glasses that exist, and the
// glasses are attached to a model, laid out and freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "lib/facerig_attachment_writer.h"
#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_glasses.h"

namespace {
Bytes g_glasses;
Bytes g_model;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  const FaceRigConfig config{10, 10, 0};
  if (!FaceRigInit(nullptr, &config)) std::abort();
  g_glasses = facerig_tools::WriteGlassesBlock(facerig_tools::DemoGlasses());
  facerig_tools::FaceModelSource source;
  source.expressions.resize(2);
  source.poses.resize(2);
  // Eye contours whose centres lie at (0.6, 0.53) and (0.4, 0.53).
  for (int eye = 0; eye < 2; ++eye) {
    FacePointList& list = source.rig.lists[1 + eye];
    const float cx = eye == 0 ? 0.6f : 0.4f;
    list.count = 6;
    for (int i = 0; i < 6; ++i) list.points[i] = {cx, 0.53f};
    list.points[0].x = cx - 0.05f;
    list.points[3].x = cx + 0.05f;
  }
  g_model = facerig_tools::WriteFaceModel(source);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FaceRigModel* model = LoadFaceRigModel(g_model.data(), g_model.size());
  if (!model || FaceRigSetup(model) != 1) std::abort();
  if (GlassesModel* g = CreateGlasses(data, size)) {
    AttachGlasses(model, g, nullptr);
    DrawFaceGlasses(model);
    AttachGlasses(model, nullptr, nullptr);
    FreeGlasses(g);
  }
  GlassesModel* g = CreateGlasses(g_glasses.data(), g_glasses.size());
  if (!g) std::abort();
  const int n = ReadLensOutlines(g, reinterpret_cast<const char*>(data), size);
  if (n != 0 && n != kLensOutlinePoints) std::abort();
  if (AttachGlasses(model, g, nullptr) != 1) std::abort();
  SetGlassesReflection(g, 0.5f);
  SetGlassesTint(g, 1, 1, 1, 0.5f);
  DrawFaceGlasses(model);
  FreeGlasses(g);
  FreeFaceRigModel(model);
  return 0;
}
