// The field's collision queries on a generated stage: a wavy floor of 157 x
// 157 quads with a wall ring (50,554 triangles, 100-unit cells) and a flat
// height grid of the same extent. Moves of a radius-50 body with wall sliding
// and ground snapping, and ground-height queries, in queries per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/heap.h"
#include "core/region.h"
#include "lib/field_data_writer.h"
#include "stage/field_ctrl.h"

namespace {

constexpr int kSide = 157;
constexpr float kQuad = 40.0f;

struct Stage {
  Stage() {
    const Bytes mesh = tools::WriteCollisionMesh(tools::GeneratedFloorMesh(kSide, 100.0f, kQuad));
    tools::HeightGridSource g;
    g.cellSizeX = g.cellSizeZ = 100;
    const std::uint32_t cells = static_cast<std::uint32_t>(kSide * kQuad / 100.0f) + 1;
    g.layers = {{0, 0, cells, cells, std::vector<std::uint16_t>(cells * cells, 5),
                 std::vector<std::uint8_t>(cells * cells, 1)}};
    const Bytes grid = tools::WriteHeightGrid(g);
    meshImage.resize((mesh.size() + 3) / 4);
    gridImage.resize((grid.size() + 3) / 4);
    std::memcpy(meshImage.data(), mesh.data(), mesh.size());
    std::memcpy(gridImage.data(), grid.data(), grid.size());
    GetCollisionMeshSet().Init(32);
    field.Init(1);
    part.Init();
    field.AddAt(&part, 0);
    part.SetWorldMatrix(Mat44Identity());
    field.RegisterStageMesh(kFieldSweepWall, meshImage.data(), mesh.size(), "bench_W");
    field.RegisterStageMesh(kFieldSweepFloor, meshImage.data(), mesh.size(), "bench_G");
    field.BindStageGrid(gridImage.data(), grid.size(), "bench_I");
  }
  ~Stage() {
    field.Release();
    GetCollisionMeshSet().Shutdown();
  }
  std::vector<std::uint32_t> meshImage, gridImage;
  CFieldCtrl field;
  CField part;
};

bool Memory() { return CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit()); }

void BM_FieldMoveWithCollision(benchmark::State& state) {
  if (!Memory()) {
    state.SkipWithError("no memory map");
    return;
  }
  Stage stage;
  const float extent = kSide * kQuad;
  // Moves of 30 units in eight directions from points across the floor; some
  // run into the outer walls.
  std::vector<SweepQuery> moves;
  for (int i = 0; i < 256; ++i) {
    const float x = 20.0f + static_cast<float>((i * 97) % 256) / 256.0f * (extent - 40.0f);
    const float z = 20.0f + static_cast<float>((i * 61) % 256) / 256.0f * (extent - 40.0f);
    const float dx = (i % 3 - 1) * 30.0f, dz = ((i / 3) % 3 - 1) * 30.0f;
    SweepQuery q;
    InitSweepQuery(&q);
    SetSweepQuery(&q, Vec4{x, 5, z, 1}, Vec4{x + dx, 5, z + dz, 1}, nullptr, 50.0f, 1, 0, 0, 0.0f);
    moves.push_back(q);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    Vec4 out;
    benchmark::DoNotOptimize(stage.field.FieldMoveWithCollision(moves[i], &out, 0x20800000, false, false));
    benchmark::DoNotOptimize(out);
    i = (i + 1) % moves.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldMoveWithCollision);

void BM_FieldGroundHeight(benchmark::State& state) {
  if (!Memory()) {
    state.SkipWithError("no memory map");
    return;
  }
  Stage stage;
  float x = 0.0f;
  for (auto _ : state) {
    x = x > 6000.0f ? 0.0f : x + 13.7f;
    benchmark::DoNotOptimize(stage.field.FieldGroundHeight(Vec4{x, 40, x * 0.5f, 1}, nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldGroundHeight);

}  // namespace
