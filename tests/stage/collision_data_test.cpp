// Height grids and collision meshes written by the tools' writers, then bound,
// registered and queried as the stage does.
#include "stage/collision_data.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>

#include "base/log.h"
#include "lib/field_data_writer.h"

namespace {

using tools::CollisionMeshSource;
using tools::CollisionTriangleSource;
using tools::HeightGridLayerSource;
using tools::HeightGridSource;

// Layer 0 at y 0: 3 x 2 cells of 100, heights 10, 20, 30 / 40, (none), 60
// (attributes 1 to 6, unit 1). Layer 1 (500 up): one bridge cell over (1, 0)
// at height value 20, so a floor at 520.
HeightGridSource TwoLayerGrid() {
  HeightGridSource g;
  g.heightUnit = 1;
  g.cellSizeX = g.cellSizeZ = 100;
  g.layerHeight = 500;
  HeightGridLayerSource l0{0, 0, 3, 2, {10, 20, 30, 40, 0, 60}, {1, 2, 3, 4, 0xff, 6}};
  HeightGridLayerSource l1{100, 0, 1, 1, {20}, {9}};
  g.layers = {l0, l1};
  return g;
}

// The file bytes of a writer held in 4-byte aligned memory, as the packs hold them.
struct Image {
  explicit Image(const Bytes& b) : words((b.size() + 3) / 4), size(b.size()) {
    std::memcpy(words.data(), b.data(), b.size());
  }
  const void* data() const { return words.data(); }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(words.data()); }
  std::vector<std::uint32_t> words;
  std::size_t size;
};

class QuietLog : public ::testing::Test {
 protected:
  void SetUp() override {
    level_ = LogGetLevel();
    LogSetLevel(LogLevel::Off);
  }
  void TearDown() override { LogSetLevel(level_); }
  LogLevel level_ = LogLevel::Info;
};

using HeightGridTest = QuietLog;

TEST_F(HeightGridTest, SamplesLayersDownwards) {
  Image img(tools::WriteHeightGrid(TwoLayerGrid()));
  HeightGridRef grid;
  ASSERT_TRUE(grid.Bind(img.data(), img.size));
  ASSERT_TRUE(grid.IsBound());
  struct Case {
    const char* what;
    float x, y, z;
    float height;
    int attribute;  // -1: left untouched
  } cases[] = {
      {"inside a cell", 50, 100, 50, 10, 1},
      {"on a border takes the larger cell", 100, 100, 50, 20, 2},
      {"on the far border of the second row", 200, 100, 100, 60, 6},
      {"empty cell, bottom layer", 150, 100, 150, kNoFloorHeight, -1},
      {"bridge layer", 150, 600, 50, 520, 9},
      {"upper band without a cell falls to the lower layer", 250, 600, 50, 30, 3},
      {"above the top layer searches from the top", 150, 1e6f, 50, 520, 9},
      {"below the origin", 50, -1, 50, kNoFloorHeight, -1},
      {"left of the grid", -1, 100, 50, kNoFloorHeight, -1},
      {"beyond the last column", 300, 100, 50, kNoFloorHeight, -1},
  };
  for (const Case& c : cases) {
    int attribute = -1;
    EXPECT_EQ(grid.SampleLayers(c.x, c.y, c.z, &attribute), c.height) << c.what;
    EXPECT_EQ(attribute, c.attribute) << c.what;
  }
}

TEST_F(HeightGridTest, GroundHeightInterpolatesAndFallsAwayAtEdges) {
  Image img(tools::WriteHeightGrid(TwoLayerGrid()));
  HeightGridRef grid;
  ASSERT_TRUE(grid.Bind(img.data(), img.size));
  int attribute = -1;
  // Halfway between the 10 and 20 cells of the first row, a quarter into the
  // second row (40, missing): the +z corners have no floor.
  EXPECT_LT(grid.GroundHeight(Vec4{50, 100, 25, 1}, &attribute, nullptr), -65536.0f);
  // On the row start the missing far corner enters with fraction 0.
  EXPECT_FLOAT_EQ(grid.GroundHeight(Vec4{0, 100, 0, 1}, &attribute, nullptr), 10.0f);
  EXPECT_FLOAT_EQ(grid.GroundHeight(Vec4{50, 100, 0, 1}, &attribute, nullptr), 15.0f);
  // The attribute is that of the last corner found (h01, the 40 cell).
  EXPECT_EQ(attribute, 4);
  EXPECT_EQ(grid.GroundHeight(Vec4{-10, 100, 0, 1}, &attribute, nullptr), kNoFloorHeight);
  // The owner's placement: moved up 1000 and scaled 2 in y.
  Mat44 world, scale, move;
  MakeTranslationMatrix(move, 0, 1000, 0);
  Mat44SetScaling(scale, Vec4{1, 2, 1, 0});
  Mat44Multiply(world, scale, move);
  EXPECT_FLOAT_EQ(grid.GroundHeight(Vec4{50, 1100, 0, 1}, nullptr, &world), 1030.0f);
  HeightGridRef unbound;
  EXPECT_EQ(unbound.GroundHeight(Vec4{50, 100, 0, 1}, nullptr, nullptr), kNoFloorHeight);
  EXPECT_TRUE(grid.Bind(nullptr, 0));
  EXPECT_FALSE(grid.IsBound());
}

TEST_F(HeightGridTest, RefusesMalformedFilesAndKeepsTheBinding) {
  const Bytes good = tools::WriteHeightGrid(TwoLayerGrid());
  auto u = [](Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto f = [](Bytes& b, std::size_t at, float v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"magic", [](Bytes& b) { b[0] = 'X'; }},
      {"version", [](Bytes& b) { b[6] = 3; }},
      {"nonzero word", [](Bytes& b) { b[4] = 1; }},
      {"truncated header", [](Bytes& b) { b.resize(12); }},
      {"parameter block outside", [&](Bytes& b) { u(b, 8, 0xfffffff0u); }},
      {"layer table outside", [&](Bytes& b) { u(b, 44, 1000); }},
      {"layer cells outside", [&](Bytes& b) { u(b, 48 + 16, static_cast<std::uint32_t>(b.size())); }},
      {"cell counts overflow", [&](Bytes& b) { u(b, 48 + 8, 0x40000000u), u(b, 48 + 12, 0x40000001u); }},
      {"zero cell size", [&](Bytes& b) { f(b, 16 + 16, 0.0f); }},
      {"negative cell size", [&](Bytes& b) { f(b, 16 + 24, -100.0f); }},
      {"non-finite unit", [&](Bytes& b) { f(b, 16, inf); }},
      {"zero layer height", [&](Bytes& b) { f(b, 16 + 20, 0.0f); }},
      {"NaN layer origin", [&](Bytes& b) { f(b, 48, nan); }},
      {"huge height unit", [&](Bytes& b) { f(b, 16, 1e35f); }},
  };
  Image goodImg(good);
  for (const Case& c : cases) {
    Bytes bad = good;
    c.edit(bad);
    Image img(bad);
    HeightGridRef grid;
    ASSERT_TRUE(grid.Bind(goodImg.data(), goodImg.size));
    EXPECT_FALSE(grid.Bind(img.data(), img.size, "bad grid")) << c.what;
    EXPECT_FLOAT_EQ(grid.SampleLayers(50, 100, 50, nullptr), 10.0f) << c.what;
  }
}

CollisionTriangleSource Tri(std::uint32_t flags, std::array<float, 9> v) {
  CollisionTriangleSource t;
  t.flags = flags;
  t.v = v;
  return t;
}

// A floor of material 1 (y 0, x and z 0 to 1000), a ceiling at 300 facing
// down over x 0 to 500, and walls across x = 800 facing -x: a plain one and
// behind it, at 900, a disabled one; at x = 700 a pass-through wall.
CollisionMeshSource Room() {
  CollisionMeshSource m;
  m.cellSizeX = m.cellSizeZ = 100;
  const std::uint32_t floor = kTriangleFloor | 0x00010000;
  m.triangles.push_back(Tri(floor, {0, 0, 0, 0, 0, 1000, 1000, 0, 1000}));
  m.triangles.push_back(Tri(floor, {0, 0, 0, 1000, 0, 1000, 1000, 0, 0}));
  m.triangles.push_back(Tri(kTriangleCeiling, {0, 300, 0, 500, 300, 1000, 0, 300, 1000}));
  m.triangles.push_back(Tri(kTriangleCeiling, {0, 300, 0, 500, 300, 0, 500, 300, 1000}));
  auto wall = [&](float x, std::uint32_t flags) {
    m.triangles.push_back(Tri(flags, {x, 0, 0, x, 0, 1000, x, 500, 1000}));
    m.triangles.push_back(Tri(flags, {x, 0, 0, x, 500, 1000, x, 500, 0}));
  };
  wall(800, kTriangleWall);
  wall(900, kTriangleWall | kTriangleDisabled);
  wall(700, kTriangleWall | kTrianglePassThrough);
  return m;
}

class CollisionMeshTest : public QuietLog {
 protected:
  void SetUp() override {
    QuietLog::SetUp();
    set.Init(4);
  }
  CollisionMeshSet set;
};

TEST_F(CollisionMeshTest, WriterNormalsFaceTheBlockingSide) {
  Image img(tools::WriteCollisionMesh(Room()));
  const int mesh = set.Register(img.data(), img.size);
  ASSERT_EQ(mesh, 0);
  const CollisionResult down = set.FloorSweep(Vec4{400, 50, 400, 1}, Vec4{400, -50, 400, 1}, mesh);
  ASSERT_EQ(down.hit, 1);
  EXPECT_NEAR(down.point.y, 0.0f, 1e-4f);
  EXPECT_NEAR(down.normal.y, 1.0f, 1e-5f);
  EXPECT_NEAR(down.distance, 50.0f, 1e-3f);
  EXPECT_EQ(down.triangle->flags & kTriangleMaterialMask, 0x00010000u);
  // From below the floor faces away: passed through.
  EXPECT_EQ(set.FloorSweep(Vec4{400, -50, 400, 1}, Vec4{400, 50, 400, 1}, mesh).hit, 0);
  const CollisionResult up = set.CeilingSweep(Vec4{100, 100, 400, 1}, Vec4{100, 400, 400, 1}, mesh);
  ASSERT_EQ(up.hit, 1);
  EXPECT_NEAR(up.point.y, 300.0f, 1e-3f);
  EXPECT_NEAR(up.normal.y, -1.0f, 1e-5f);
  // Past the ceiling's edge nothing is above.
  EXPECT_EQ(set.CeilingSweep(Vec4{600, 100, 400, 1}, Vec4{600, 400, 400, 1}, mesh).hit, 0);
  // A segment of zero length never hits.
  EXPECT_EQ(set.FloorSweep(Vec4{400, 0, 400, 1}, Vec4{400, 0, 400, 1}, mesh).hit, 0);
}

TEST_F(CollisionMeshTest, SegmentAgainstOneTriangle) {
  const CollisionTriangleSource src = Tri(kTriangleFloor, {0, 0, 0, 0, 0, 100, 100, 0, 0});
  const Bytes b = tools::WriteCollisionMesh({100, 100, {src}});
  // The triangle is stored in the first cell's list.
  std::uint32_t list;
  std::memcpy(&list, b.data() + 64, 4);
  CollisionTriangle tri;
  std::memcpy(&tri, b.data() + list + 16, sizeof tri);
  struct Case {
    const char* what;
    Vec4 from, to;
    float maxDistance;
    bool hit;
    float distance;
  } cases[] = {
      {"straight down inside", {10, 10, 10, 1}, {10, -10, 10, 1}, 20, true, 10},
      {"beyond the max distance", {10, 10, 10, 1}, {10, -10, 10, 1}, 5, false, 0},
      {"starting past the plane", {10, -1, 10, 1}, {10, -10, 10, 1}, 20, false, 0},
      {"parallel to the plane", {-10, 5, 10, 1}, {50, 5, 10, 1}, 100, false, 0},
      {"outside the hypotenuse", {80, 10, 80, 1}, {80, -10, 80, 1}, 20, false, 0},
      {"on an edge", {0, 10, 50, 1}, {0, -10, 50, 1}, 20, true, 10},
  };
  for (const Case& c : cases) {
    CollisionResult r;
    EXPECT_EQ(SegmentTriangle({c.from, c.to}, tri, c.maxDistance, &r), c.hit) << c.what;
    if (c.hit) {
      EXPECT_NEAR(r.distance, c.distance, 1e-4f) << c.what;
      EXPECT_EQ(r.triangle, &tri);
    }
  }
}

TEST_F(CollisionMeshTest, BackExtentsReachTrianglesStoredInEarlierCells) {
  // One long wall from x 0 to 1000 across z 500, stored in its first cell;
  // a sweep crossing it near x = 950 must still find it.
  CollisionMeshSource m;
  m.cellSizeX = m.cellSizeZ = 100;
  m.triangles.push_back(Tri(kTriangleWall, {0, 0, 500, 1000, 500, 500, 1000, 0, 500}));
  m.triangles.push_back(Tri(kTriangleFloor, {0, 0, 0, 0, 0, 600, 1000, 0, 0}));
  Image img(tools::WriteCollisionMesh(m));
  const int mesh = set.Register(img.data(), img.size);
  ASSERT_GE(mesh, 0);
  CellRange range{};
  ASSERT_TRUE(set.CellRange(Vec4{950, 100, 450, 1}, Vec4{950, 100, 550, 1}, mesh, &range));
  EXPECT_EQ(range.x0, 0);
  EXPECT_EQ(range.x1, 9);
  EXPECT_EQ(range.z0, 0);
  EXPECT_EQ(range.z1, 5);
  const CollisionResult r = set.SweepMesh({Vec4{950, 100, 450, 1}, Vec4{950, 100, 550, 1}}, mesh, kTriangleWall, 0);
  ASSERT_EQ(r.hit, 1);
  EXPECT_NEAR(r.point.z, 500.0f, 1e-3f);
  // Both ends outside the grid on the same side: no range.
  EXPECT_FALSE(set.CellRange(Vec4{-150, 0, 10, 1}, Vec4{-250, 0, 10, 1}, mesh, &range));
  EXPECT_FALSE(set.CellRange(Vec4{10, 0, 700, 1}, Vec4{20, 0, 900, 1}, mesh, &range));
  EXPECT_FALSE(set.CellRange(Vec4{10, 0, 10, 1}, Vec4{10, 0, 10, 1}, 5, &range));

  // A grid with no cells along z and four billion along x passes the table
  // check (no cells at all); a range over it is empty at once, not a loop.
  Image empty(tools::WriteCollisionMesh(m));
  auto* header = reinterpret_cast<CollisionMeshHeader*>(empty.bytes());
  header->cellsX = 0xFFFFFFFFu;
  header->cellsZ = 0;
  const int flat = set.Register(empty.data(), empty.size);
  ASSERT_GE(flat, 0);
  EXPECT_FALSE(set.CellRange(Vec4{-1e30f, 0, 1e30f, 1}, Vec4{1e30f, 0, -1e30f, 1}, flat, &range));
}

TEST_F(CollisionMeshTest, WallSweepProbesExclusionsAndDisabledWalls) {
  Image img(tools::WriteCollisionMesh(Room()));
  const int mesh = set.Register(img.data(), img.size);
  ASSERT_GE(mesh, 0);
  // Head on, radius 50: the centre stops 50 before the pass-through wall at 700.
  CollisionResult r = set.WallSweep(Vec4{500, 100, 500, 1}, Vec4{760, 100, 500, 1}, 50, mesh, 0, false);
  ASSERT_EQ(r.hit, 1);
  EXPECT_NEAR(r.point.x, 650.0f, 1e-2f);
  EXPECT_NEAR(r.normal.x, -1.0f, 1e-5f);
  // Excluding pass-through walls the plain one at 800 blocks.
  r = set.WallSweep(Vec4{500, 100, 500, 1}, Vec4{860, 100, 500, 1}, 50, mesh, 0x20800000, false);
  ASSERT_EQ(r.hit, 1);
  EXPECT_NEAR(r.point.x, 750.0f, 1e-2f);
  EXPECT_EQ(r.triangle->flags & kTrianglePassThrough, 0u);
  // Beyond the plain wall only the disabled one is left: nothing blocks.
  EXPECT_EQ(set.WallSweep(Vec4{850, 100, 500, 1}, Vec4{990, 100, 500, 1}, 20, mesh, 0x20800000, false).hit, 0);
  // Walls facing away (moving back towards -x) never block.
  r = set.WallSweep(Vec4{850, 100, 500, 1}, Vec4{600, 100, 500, 1}, 20, mesh, 0, false);
  EXPECT_EQ(r.hit, 0);
  EXPECT_EQ(r.point.x, 850.0f);
  // A slanted approach: the centre probe stops at 670; the side probe facing
  // the wall meets it sooner by more than 0.293 radius and pulls the body back.
  const Vec4 from{600, 100, 200, 1}, to{680, 100, 400, 1};
  r = set.WallSweep(from, to, 80, mesh, 0, true);
  ASSERT_EQ(r.hit, 1);
  EXPECT_NEAR(r.point.x, 670.29f, 0.05f);
  r = set.WallSweep(from, to, 80, mesh, 0, false);
  ASSERT_EQ(r.hit, 1);
  EXPECT_NEAR(r.normal.x, -1.0f, 1e-5f);
  EXPECT_NEAR(r.point.x, 641.9f, 0.1f);
}

TEST_F(CollisionMeshTest, TransformMovesTheMesh) {
  Image img(tools::WriteCollisionMesh(Room()));
  const int mesh = set.Register(img.data(), img.size);
  Mat44 world;
  MakeTranslationMatrix(world, 0, 200, 0);
  set.SetTransform(mesh, world);
  const CollisionResult r = set.FloorSweep(Vec4{400, 250, 400, 1}, Vec4{400, 100, 400, 1}, mesh);
  ASSERT_EQ(r.hit, 1);
  EXPECT_NEAR(r.point.y, 200.0f, 1e-3f);
  EXPECT_NEAR(r.meshPoint.y, 0.0f, 1e-3f);
  set.SetTransform(7, world);  // outside the count: ignored
}

TEST_F(CollisionMeshTest, RegistryLimitsAndRepeatedRegistration) {
  Image img(tools::WriteCollisionMesh(Room()));
  const Bytes before(img.bytes(), img.bytes() + img.size);
  EXPECT_EQ(set.Register(nullptr, 0), -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set.Register(img.data(), img.size), i);
  EXPECT_EQ(set.Register(img.data(), img.size), -1) << "the set is full";
  EXPECT_EQ(Bytes(img.bytes(), img.bytes() + img.size), before) << "registration never writes the file";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set.FloorSweep(Vec4{400, 50, 400, 1}, Vec4{400, -50, 400, 1}, i).hit, 1) << i;
  EXPECT_TRUE(set.ForgetAll());
  EXPECT_FALSE(set.ForgetAll());
  EXPECT_EQ(set.FloorSweep(Vec4{400, 50, 400, 1}, Vec4{400, -50, 400, 1}, 0).hit, 0);
  set.Shutdown();
  EXPECT_EQ(set.Register(img.data(), img.size), -1) << "no registration after shutdown";
  set.Init(1000);
  EXPECT_EQ(set.Capacity(), CollisionMeshSet::kMaxMeshes);
}

TEST_F(CollisionMeshTest, RefusesMalformedMeshes) {
  const Bytes good = tools::WriteCollisionMesh(Room());
  auto u32 = [](Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto f32 = [](Bytes& b, std::size_t at, float v) { std::memcpy(&b[at], &v, 4); };
  std::uint32_t firstList;
  std::memcpy(&firstList, &good[64], 4);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  const Case cases[] = {
      {"truncated header", [](Bytes& b) { b.resize(40); }},
      {"cell counts overflow", [&](Bytes& b) { u32(b, 8, 0x10000), u32(b, 12, 0x10001); }},
      {"cell table outside", [&](Bytes& b) { u32(b, 40, static_cast<std::uint32_t>(b.size()) - 8); }},
      {"misaligned cell table", [&](Bytes& b) { u32(b, 40, 66); }},
      {"cell list outside", [&](Bytes& b) { u32(b, 64, 0xfffffff0u); }},
      {"triangle count too large", [&](Bytes& b) { u32(b, firstList, 0x7fffffff); }},
      {"zero reciprocal", [&](Bytes& b) { f32(b, 32, 0.0f); }},
      {"NaN origin", [&](Bytes& b) { f32(b, 16, std::numeric_limits<float>::quiet_NaN()); }},
      {"truncated triangles", [](Bytes& b) { b.resize(b.size() - 40); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.edit(bad);
    Image img(bad);
    EXPECT_EQ(set.Register(img.data(), img.size, "bad mesh"), -1) << c.what;
  }
  EXPECT_EQ(set.Count(), 0);
}

}  // namespace
