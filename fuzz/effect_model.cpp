// Effect models (`FxModelData`) from arbitrary bytes: the check, then every
// accessor over every mesh, touching the first and last byte of each range
// the check accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "effect/fx_model.h"

namespace {
volatile std::uint32_t g_sink;
std::vector<std::uint32_t> g_words;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Models come from the host 4-byte aligned.
  g_words.assign(size / 4 + 1, 0);
  std::memcpy(g_words.data(), data, size);
  const void* model = g_words.data();
  if (!FxCheckModelData(model, size, "fuzz")) return 0;
  const int meshes = FxModelMeshCount(model);
  for (int m = 0; m < meshes; ++m) {
    const auto* v = static_cast<const std::uint8_t*>(FxModelMeshVertices(model, m));
    const std::uint32_t count = FxModelMeshVertexCount(model, m), stride = FxModelMeshVertexStride(model, m);
    if (count) g_sink = g_sink + v[0] + v[std::size_t(count) * stride - 1];
    const auto* ix = static_cast<const std::uint8_t*>(FxModelMeshIndices(model, m));
    const std::uint32_t n = FxModelMeshIndexCount(model, m), width = FxModelMeshIndexSize(model, m);
    if (n) g_sink = g_sink + ix[0] + ix[std::size_t(n) * width - 1];
    // Touch the last area's bits: a fuzzed float need not fit an integer.
    if (const float* areas = FxModelMeshAreas(model, m); areas && n >= 3) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &areas[n / 3 - 1], sizeof bits);
      g_sink = g_sink + bits;
    }
    for (int k = 0; k < 2; ++k)
      if (const char* name = FxModelMeshName(model, m, k)) g_sink = g_sink + std::strlen(name);
    float colour[4];
    FxModelMeshColor(colour, model, m);
  }
  return 0;
}
