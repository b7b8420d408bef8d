// Height grids from arbitrary bytes: a grid that binds must answer every
// ground query without reading outside its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "stage/collision_data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The packs hold their entries 4-byte aligned.
  std::vector<std::uint32_t> image((size + 3) / 4);
  if (size) std::memcpy(image.data(), data, size);
  HeightGridRef grid;
  if (!grid.Bind(image.data(), size, "fuzz")) return 0;
  const float probes[][3] = {{0, 0, 0}, {50, 100, 50}, {-10, 5, 3}, {1e9f, 1e9f, 1e9f}, {150, 600, 50}, {3, -1e30f, 7}};
  for (const auto& p : probes) {
    int attribute = 0;
    grid.SampleLayers(p[0], p[1], p[2], &attribute);
    grid.GroundHeight(Vec4{p[0], p[1], p[2], 1}, &attribute, nullptr);
  }
  Mat44 world;
  MakeTranslationMatrix(world, 10, 20, 30);
  grid.GroundHeight(Vec4{40, 50, 60, 1}, nullptr, &world);
  return 0;
}
