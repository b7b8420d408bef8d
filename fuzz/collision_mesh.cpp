// Collision meshes from arbitrary bytes: a mesh that registers must answer
// floor, ceiling and wall sweeps without reading outside its bytes.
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
  std::vector<std::uint32_t> image((size + 3) / 4);
  if (size) std::memcpy(image.data(), data, size);
  CollisionMeshSet& set = GetCollisionMeshSet();
  set.Init(2);
  const int mesh = set.Register(image.data(), size, "fuzz");
  if (mesh >= 0) {
    const Vec4 a{0, 100, 0, 1}, b{500, -100, 700, 1}, c{-300, 50, 900, 1}, d{0, -100, 0, 1};
    set.FloorSweep(a, d, mesh);
    set.CeilingSweep(d, a, mesh);
    set.WallSweep(a, b, 50, mesh, 0x20800000, false);
    set.WallSweep(c, a, 30, mesh, 0, false);
    set.WallSweep(a, d, 30, mesh, 0, true);
    CellRange range;
    set.CellRange(Vec4{-1e30f, 0, 1e30f, 1}, Vec4{1e30f, 0, -1e30f, 1}, mesh, &range);
  }
  set.Shutdown();
  return 0;
}
