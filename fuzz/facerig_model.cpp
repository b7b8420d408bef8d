// Face-rig "MODEL" data from arbitrary bytes: load, set up, search the mesh
// records' grids and free. The engine bounds what the data may make it
// allocate, so a single request above 16 MiB is a finding, as is any byte of
// budget reported that does not come back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "base/log.h"
#include "portrait/facerig/facerig.h"

namespace {

std::int64_t g_accounted = 0;

void* CappedAlloc(std::size_t size) {
  if (size > (16u << 20)) std::abort();
  return std::malloc(size ? size : 1);
}
int Count(std::int32_t change) {
  g_accounted += change;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  FaceRigSetAllocator(CappedAlloc, std::free);
  FaceRigSetMemoryCounter(Count);
  const FaceRigConfig config{48, 48, 0};
  if (!FaceRigInit(nullptr, &config)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int64_t before = g_accounted;
  FaceRigModel* model = LoadFaceRigModel(data, size);
  FaceRigGetError();
  if (model) {
    FaceRigSetup(model);
    for (int r = 0; r < model->meshRecordCount; ++r)
      for (float v : {-1.0f, 0.0f, 0.33f, 0.5f, 0.999f, 1.0f, 2.0f}) {
        FindMeshColumn(&model->meshRecords[r], v);
        FindMeshRow(&model->meshRecords[r], v);
      }
    for (int layer = -1; layer <= kFaceLayerMapSize; ++layer) {
      int count = 0;
      FaceLayerDeltas(model, layer, nullptr);
      FaceLayerTriangles(model, layer, &count);
    }
    for (int t = 0; t <= 177; ++t) FaceRigGetTexture(model, t);
    FaceRigSelectVariant(model, 10, 1);
    FreeFaceRigModel(model);
  }
  if (g_accounted != before) std::abort();  // a budget that was not given back
  return 0;
}
