#pragma once
// Writes the static collision and environment data of a stage's field pack:
// layered height grids, binned collision meshes and the environment
// parameter set, from readable sources.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace tools {

struct HeightGridLayerSource {
  float firstX = 0, firstZ = 0;
  std::uint32_t cellsX = 0, cellsZ = 0;
  // Row by row (z outer); attribute 0xff is a cell without floor.
  std::vector<std::uint16_t> heights;
  std::vector<std::uint8_t> attributes;
};

struct HeightGridSource {
  float heightUnit = 1;
  float originX = 0, originY = 0, originZ = 0;
  float cellSizeX = 100, cellSizeZ = 100;
  float layerHeight = 1000;
  std::vector<HeightGridLayerSource> layers;
};

Bytes WriteHeightGrid(const HeightGridSource& grid);

struct CollisionTriangleSource {
  std::array<float, 9> v{};  // three vertices (x, y, z)
  std::uint32_t flags = 0;
  // The unit normal is (v1 - v0) x (v2 - v0) normalised unless given here.
  bool hasNormal = false;
  std::array<float, 3> normal{};
};

struct CollisionMeshSource {
  float cellSizeX = 200, cellSizeZ = 200;
  std::vector<CollisionTriangleSource> triangles;
};

// Bins the triangles into the XZ grid over their bounds: each triangle is
// stored once, in the cell of its smallest x and z, and every cell its
// footprint covers gets a back-extent reaching that cell, so that a range
// search over any part of the footprint visits it.
Bytes WriteCollisionMesh(const CollisionMeshSource& mesh);

// The environment parameter set (80 bytes): field colour, second colour,
// cast colour, fog colour (RGBA each), near, far, fog start, fog end.
struct FieldEnvSource {
  std::array<float, 4> fieldColor{1, 1, 1, 1};
  std::array<float, 4> secondColor{1, 1, 1, 1};
  std::array<float, 4> castColor{1, 1, 1, 1};
  std::array<float, 4> fogColor{0, 0, 0, 0};
  float nearDistance = 0, farDistance = 10000, fogStart = 0, fogEnd = 2500;
};
Bytes WriteFieldEnvParams(const FieldEnvSource& env);

// Readable sources (one statement a line, '#' comments); throw
// std::runtime_error naming the line on a mistake.
//   height grid:  unit U | origin X Y Z | cell SX SZ | layer_height H |
//                 layer FIRSTX FIRSTZ CELLSX CELLSZ, then CELLSZ "row" lines of
//                 CELLSX cells "HEIGHT:ATTR" or "-" (no floor)
//   mesh:         cell SX SZ | tri FLAGS x y z x y z x y z |
//                 quad FLAGS x y z x y z x y z x y z (two triangles 0-1-2, 0-2-3)
//   env:          field R G B A | second R G B A | cast R G B A | fog R G B A |
//                 range NEAR FAR | fog_range START END
HeightGridSource ParseHeightGridText(const std::string& text);
CollisionMeshSource ParseCollisionMeshText(const std::string& text);
FieldEnvSource ParseFieldEnvText(const std::string& text);

// A flat grid of `side` x `side` quads (two floor triangles each) with a wall
// ring, for benchmarks and stress tests: 2 * side * side + 8 * side triangles.
CollisionMeshSource GeneratedFloorMesh(int side, float cellSize, float quadSize);

// The demo data builder's generators "height-grid", "collision-mesh",
// "field-model" and "field-env", each taking one readable source file.
void RegisterFieldDemoGenerators();

}  // namespace tools
