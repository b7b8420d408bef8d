// The stage's collision queries over a small yard written by the tools:
// a height grid, a floor of two materials, walls meeting in a corner and a
// low ceiling, registered through the field manager as a stage build does.
#include "stage/field_collision.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/log.h"
#include "lib/field_data_writer.h"
#include "stage/field_ctrl.h"
#include "stage/field_object_ctrl.h"
#include "stage_fixture.h"

namespace {

using tools::CollisionMeshSource;
using tools::CollisionTriangleSource;

constexpr std::uint32_t kMaterial1 = 0x00010000, kMaterial2 = 0x00020000;

struct Image {
  explicit Image(const Bytes& b) : words((b.size() + 3) / 4), size(b.size()) {
    std::memcpy(words.data(), b.data(), b.size());
  }
  const void* data() const { return words.data(); }
  std::vector<std::uint32_t> words;
  std::size_t size;
};

void Quad(CollisionMeshSource& m, std::uint32_t flags, std::array<float, 12> p) {
  CollisionTriangleSource t;
  t.flags = flags;
  std::copy(p.begin(), p.begin() + 9, t.v.begin());
  m.triangles.push_back(t);
  const int order[3] = {0, 2, 3};
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 3; ++j) t.v[3 * c + j] = p[3 * order[c] + j];
  m.triangles.push_back(t);
}

// Ground: a grid of 20 x 20 cells of 100 at height 0 whose last two columns
// (x from 1800) have no floor, so floors end at x = 1700 once interpolated.
tools::HeightGridSource YardGrid() {
  tools::HeightGridSource g;
  g.cellSizeX = g.cellSizeZ = 100;
  g.layerHeight = 1000;
  tools::HeightGridLayerSource l{0, 0, 20, 20, {}, {}};
  for (int z = 0; z < 20; ++z)
    for (int x = 0; x < 20; ++x) {
      l.heights.push_back(0);
      l.attributes.push_back(x >= 18 ? 0xff : 3);
    }
  g.layers = {l};
  return g;
}

// Floor triangles: material 1 for x < 1000, material 2 beyond (and a patch
// carrying both at z > 1900). Walls: x = 1500 facing -x and z = 1500 facing
// -z, meeting in a concave corner. Ceiling: y 200 over x, z 0 to 500.
CollisionMeshSource YardFloor() {
  CollisionMeshSource m;
  Quad(m, kTriangleFloor | kMaterial1, {0, 0, 0, 0, 0, 1900, 1000, 0, 1900, 1000, 0, 0});
  Quad(m, kTriangleFloor | kMaterial2, {1000, 0, 0, 1000, 0, 1900, 2000, 0, 1900, 2000, 0, 0});
  Quad(m, kTriangleFloor | kMaterial1 | kMaterial2, {0, 0, 1900, 0, 0, 2000, 2000, 0, 2000, 2000, 0, 1900});
  return m;
}
CollisionMeshSource YardWalls() {
  CollisionMeshSource m;
  Quad(m, kTriangleWall, {1500, 0, 0, 1500, 0, 2000, 1500, 400, 2000, 1500, 400, 0});
  Quad(m, kTriangleWall, {2000, 0, 1500, 0, 0, 1500, 0, 400, 1500, 2000, 400, 1500});
  return m;
}
CollisionMeshSource YardCeiling() {
  CollisionMeshSource m;
  Quad(m, kTriangleCeiling, {0, 200, 0, 500, 200, 0, 500, 200, 500, 0, 200, 500});
  return m;
}

// A gimmick manager with one floor at `floorHeight` over x, z 0 to 400 (for
// the camera only when `forCamera`) and, when asked, a floor contact.
class FakeObjects : public CFieldObjectCtrl {
 public:
  float GroundHeight(const Vec4& p, int* attribute, const Vec4*, bool cameraOnly) override {
    if (cameraOnly && !forCamera) return kNoFloorHeight;
    if (p.x < 0 || p.x >= 400 || p.z < 0 || p.z >= 400) return kNoFloorHeight;
    if (attribute) *attribute = 77;
    return floorHeight;
  }
  void Sweep(CollisionResult* out, const Vec4&, const Vec4&, const Vec4& probe, int kind, const SweepQuery*,
             std::uint32_t, const Vec4*, bool) override {
    out->hit = 0;
    probes.push_back(probe);
    if (kind != kFieldSweepFloor || !floorContact) return;
    out->hit = 1;
    out->point = Vec4{probe.x, floorHeight, probe.z, 1};
    out->normal = Vec4{0, 2, 0, 0};
    out->triangle = &triangle;
  }
  float floorHeight = -50.0f;
  bool forCamera = false;
  bool floorContact = false;
  CollisionTriangle triangle{};
  std::vector<Vec4> probes;
};

class FieldCollisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    level_ = LogGetLevel();
    GetCollisionMeshSet().Init(32);
    ASSERT_TRUE(field.Init(1));
    part.Init();
    ASSERT_TRUE(field.AddAt(&part, 0));
    Mat44 identity;
    part.SetWorldMatrix(Mat44SetIdentity(identity));
    ASSERT_EQ(field.RegisterStageMesh(kFieldSweepWall, walls.data(), walls.size, "yard_W"), 0);
    ASSERT_EQ(field.RegisterStageMesh(kFieldSweepCeiling, ceiling.data(), ceiling.size, "yard_R"), 1);
    ASSERT_EQ(field.RegisterStageMesh(kFieldSweepFloor, floor.data(), floor.size, "yard_G"), 2);
    ASSERT_TRUE(field.BindStageGrid(grid.data(), grid.size, "yard_I"));
    SetFieldCtrl(&field);
  }
  void TearDown() override {
    SetFieldCtrl(nullptr);
    SetFieldObjectCtrl(nullptr);
    field.Release();
    GetCollisionMeshSet().Shutdown();
    LogSetLevel(level_);
  }
  std::uint32_t Move(const Vec4& from, const Vec4& to, Vec4* out, float radius = 50.0f, bool slide = true,
                     const CCast* cast = nullptr) {
    SweepQuery q;
    InitSweepQuery(&q);
    SetSweepQuery(&q, from, to, cast, radius, slide ? 1 : 0, 0, 0, 0.0f);
    return field.FieldMoveWithCollision(q, out, kFieldShotWallMask, false, false);
  }

  Image grid{tools::WriteHeightGrid(YardGrid())};
  Image floor{tools::WriteCollisionMesh(YardFloor())};
  Image walls{tools::WriteCollisionMesh(YardWalls())};
  Image ceiling{tools::WriteCollisionMesh(YardCeiling())};
  CFieldCtrl field;
  CField part;
  LogLevel level_ = LogLevel::Info;
};

TEST_F(FieldCollisionTest, MovesSnapStopSlideAndStay) {
  Vec4 out;
  // Within 1 unit above the floor: snapped down, ground reported.
  std::uint32_t flags = Move(Vec4{300, 0.5f, 300, 1}, Vec4{320, 0.5f, 300, 1}, &out);
  EXPECT_EQ(flags, kFieldHitGround);
  EXPECT_FLOAT_EQ(out.x, 320.0f);
  EXPECT_FLOAT_EQ(out.y, 0.0f);
  // A move that ends on the spot returns the start unchanged.
  flags = Move(Vec4{300, 0, 300, 1}, Vec4{300, 0, 300, 1}, &out);
  EXPECT_EQ(flags, kFieldHitGround);
  EXPECT_EQ(out.x, 300.0f);
  EXPECT_EQ(out.z, 300.0f);
  // Straight into the wall at x = 1500: stops a radius before it.
  flags = Move(Vec4{1300, 0, 1000, 1}, Vec4{1600, 0, 1000, 1}, &out);
  EXPECT_EQ(flags, kFieldHitGround | kFieldHitWall);
  EXPECT_NEAR(out.x, 1450.0f, 0.01f);
  EXPECT_NEAR(out.z, 1000.0f, 0.01f);
  // At an angle: slides along it towards +z.
  flags = Move(Vec4{1400, 0, 1000, 1}, Vec4{1560, 0, 1070, 1}, &out);
  EXPECT_TRUE(flags & kFieldHitWall);
  EXPECT_LT(out.x, 1460.0f);
  EXPECT_GT(out.z, 1050.0f);
  // The same slide running into the second wall of the corner: the move
  // turns back against itself and the body stays at its start.
  flags = Move(Vec4{1400, 0, 1400, 1}, Vec4{1560, 0, 1470, 1}, &out);
  EXPECT_TRUE(flags & kFieldHitWall);
  EXPECT_FLOAT_EQ(out.x, 1400.0f);
  EXPECT_FLOAT_EQ(out.z, 1400.0f);
  // Without sliding the body stops at the first contact.
  Move(Vec4{1400, 0, 1000, 1}, Vec4{1560, 0, 1070, 1}, &out, 50.0f, false);
  EXPECT_LT(out.z, 1030.0f);
}

TEST_F(FieldCollisionTest, GroundRingPushesAwayFromEdgesAndCeilingsHoldBodiesDown) {
  Vec4 out;
  // The +x ring probe (49.5 out) hangs over no floor: pushed back 0.2 radius.
  std::uint32_t flags = Move(Vec4{1640, 0, 1050, 1}, Vec4{1660, 0, 1050, 1}, &out);
  EXPECT_EQ(flags, kFieldHitGround);
  EXPECT_NEAR(out.x, 1660.0f - 0.2f * 49.5f, 0.01f);
  EXPECT_NEAR(out.z, 1050.0f, 0.01f);
  // A jump under the ceiling at 200 ends just below it.
  flags = Move(Vec4{200, 0, 200, 1}, Vec4{200, 250, 200, 1}, &out);
  EXPECT_EQ(flags, kFieldHitCeiling);
  EXPECT_FLOAT_EQ(out.y, 199.5f);
  // With a cast, its body height and 30 more must fit under the ceiling.
  CCast body;
  flags = Move(Vec4{200, 0, 200, 1}, Vec4{200, 20, 200, 1}, &out, 50.0f, true, &body);
  EXPECT_TRUE(flags & kFieldHitCeiling);
  EXPECT_FLOAT_EQ(out.y, 200.0f - 190.0f - 0.5f);
  // Beside the ceiling nothing holds the jump.
  flags = Move(Vec4{800, 0, 800, 1}, Vec4{800, 250, 800, 1}, &out);
  EXPECT_EQ(flags, 0u);
  EXPECT_FLOAT_EQ(out.y, 250.0f);
}

TEST_F(FieldCollisionTest, SweepsAndGroundAnswers) {
  SweepQuery q;
  InitSweepQuery(&q);
  SetSweepQuery(&q, Vec4{1000, 0, 800, 1}, Vec4{1700, 0, 800, 1}, nullptr, 0.0f, 0, 1, 0, 0.0f);
  Vec4 point, normal;
  std::uint32_t attribute = 0;
  EXPECT_EQ(field.FieldWallSweep(q, &point, &normal, &attribute, kFieldShotWallMask, false, false), kFieldHitWall);
  EXPECT_NEAR(point.x, 1500.0f, 0.01f);
  EXPECT_NEAR(normal.x, -1.0f, 1e-5f);
  EXPECT_EQ(attribute, kTriangleWall);
  // Ground, mesh form: the floor contact with its flags as the attribute.
  SetSweepQuery(&q, Vec4{500, 30, 500, 1}, Vec4{500, -30, 500, 1}, nullptr, 50.0f, 1, 0, 0, 0.0f);
  EXPECT_EQ(field.SweepAgainstStage(q, &point, &normal, &attribute, false, false), kFieldHitGround);
  EXPECT_NEAR(point.y, 0.0f, 1e-4f);
  EXPECT_EQ(attribute, kTriangleFloor | kMaterial1);
  // Grid form: ground only when the floor is at or above the end.
  point = Vec4{1, 2, 3, 1};
  EXPECT_EQ(field.SweepAgainstStage(q, &point, nullptr, nullptr, false, false), kFieldHitGround);
  EXPECT_FLOAT_EQ(point.y, 0.0f);
  SetSweepQuery(&q, Vec4{500, 60, 500, 1}, Vec4{500, 10, 500, 1}, nullptr, 50.0f, 1, 0, 0, 0.0f);
  EXPECT_EQ(field.SweepAgainstStage(q, &point, nullptr, nullptr, false, false), 0u);
  // Ceiling.
  SetSweepQuery(&q, Vec4{100, 100, 100, 1}, Vec4{100, 300, 100, 1}, nullptr, 0.0f, 0, 1, 0, 0.0f);
  EXPECT_EQ(field.FieldCeilingSweep(q, &point, &normal, false, false), kFieldHitCeiling);
  EXPECT_NEAR(point.y, 200.0f, 1e-3f);
  // Ground point: a floor sets the point; over the hole it is left alone.
  Vec4 dropped{9, 9, 9, 1};
  EXPECT_EQ(field.FieldGroundPoint(Vec4{100, 50, 100, 1}, &dropped, false, false), kFieldHitGround);
  EXPECT_FLOAT_EQ(dropped.y, 0.0f);
  dropped = Vec4{9, 9, 9, 1};
  EXPECT_EQ(field.FieldGroundPoint(Vec4{1900, 50, 100, 1}, &dropped, false, false), 0u);
  EXPECT_EQ(dropped.y, 9.0f);
  int cell = -1;
  EXPECT_FLOAT_EQ(field.QueryGroundHeight(Vec4{100, 50, 100, 1}, &cell, false, false), 0.0f);
  EXPECT_EQ(cell, 3);
  EXPECT_TRUE(StageHasGround());
  EXPECT_FLOAT_EQ(StageQueryGroundHeight(Vec4{100, 50, 100, 1}, nullptr, false, false), 0.0f);
}

TEST_F(FieldCollisionTest, GimmickFloorsWinAndCameraOnlyFilters) {
  FakeObjects objects;
  SetFieldObjectCtrl(&objects);
  const Vec4 p{100, 50, 100, 1};
  int attribute = 0;
  std::uint32_t flags = 0;
  // The gimmick floor at -50 wins over the stage floor at 0.
  EXPECT_FLOAT_EQ(field.FieldGroundHeightWithObjects(p, &attribute, nullptr, false, &flags), -50.0f);
  EXPECT_EQ(flags, kFieldHitGimmick);
  EXPECT_EQ(attribute, 77);
  // Its data is not marked for the camera: camera queries see the stage.
  flags = 0;
  EXPECT_FLOAT_EQ(field.FieldGroundHeightWithObjects(p, &attribute, nullptr, true, &flags), 0.0f);
  EXPECT_EQ(flags, 0u);
  objects.forCamera = true;
  EXPECT_FLOAT_EQ(field.QueryGroundHeight(p, nullptr, true, true), -50.0f);
  EXPECT_FLOAT_EQ(StageGroundHeight(p, nullptr, false), 0.0f);
  EXPECT_FLOAT_EQ(StageGroundHeightAlong(p, Vec4{1, 0, 0, 0}, nullptr, true), -50.0f);
  // Floor contacts: the stage's contact replaces the gimmick's, the gimmick
  // bit stays; the gimmick sweep was probed at the start first.
  objects.floorContact = true;
  SweepQuery q;
  InitSweepQuery(&q);
  SetSweepQuery(&q, Vec4{100, 30, 100, 1}, Vec4{100, -100, 100, 1}, nullptr, 50.0f, 1, 0, 0, 0.0f);
  Vec4 point, normal;
  std::uint32_t attr = 0;
  EXPECT_EQ(field.SweepAgainstStage(q, &point, &normal, &attr, true, false), kFieldHitGround | kFieldHitGimmick);
  EXPECT_NEAR(point.y, 0.0f, 1e-4f);
  EXPECT_EQ(attr, kTriangleFloor | kMaterial1);
  ASSERT_EQ(objects.probes.size(), 1u);
  EXPECT_EQ(objects.probes[0].y, 30.0f);
  // Where the stage has no floor mesh contact, the gimmick's stays, its
  // normal normalised.
  SetSweepQuery(&q, Vec4{100, -10, 100, 1}, Vec4{100, -100, 100, 1}, nullptr, 50.0f, 1, 0, 0, 0.0f);
  EXPECT_EQ(field.SweepAgainstStage(q, &point, &normal, &attr, true, false), kFieldHitGround | kFieldHitGimmick);
  EXPECT_FLOAT_EQ(point.y, -50.0f);
  EXPECT_FLOAT_EQ(normal.y, 1.0f);
  // Without a gimmick manager the gimmick answers are empty.
  SetFieldObjectCtrl(nullptr);
  EXPECT_EQ(GimmickGroundHeight(p, nullptr, false), kNoFloorHeight);
  CollisionResult r;
  r.hit = 1;
  GimmickSweepBothEnds(&r, p, p, kFieldSweepWall, nullptr, 0, false);
  EXPECT_EQ(r.hit, 0);
}

TEST_F(FieldCollisionTest, MaterialCuesAndTheEmptyStage) {
  const std::int32_t table[8] = {100, 101, 102, 103, 104, 105, 106, 107};
  EXPECT_EQ(GroundMaterialEffect(nullptr, Vec4{500, 0, 500, 1}), -1);
  EXPECT_EQ(GroundMaterialEffect(table, Vec4{500, 0, 500, 1}), 101);
  EXPECT_EQ(GroundMaterialEffect(table, Vec4{1200, 0, 500, 1}), 102);
  EXPECT_EQ(GroundMaterialEffect(table, Vec4{1200, 0, 1950, 1}), 101) << "the lowest material bit wins";
  EXPECT_EQ(GroundMaterialEffect(table, Vec4{2500, 0, 500, 1}), 100) << "no floor: no material";
  // The stage released: no floor, no hit anywhere.
  SetFieldCtrl(nullptr);
  EXPECT_EQ(GroundMaterialEffect(table, Vec4{500, 0, 500, 1}), 100);
  EXPECT_FALSE(IsFieldRegistered());
  EXPECT_FALSE(StageHasGround());
  int attribute = 5;
  EXPECT_EQ(StageQueryGroundHeight(Vec4{500, 0, 500, 1}, &attribute, false, false), kNoFloorHeight);
  EXPECT_EQ(attribute, 0);
  SweepQuery q;
  InitSweepQuery(&q);
  Vec4 point;
  EXPECT_EQ(StageWallSweep(q, &point, nullptr, nullptr, 0, false, false), 0u);
  // A field without meshes or grid sweeps nothing; its grid record still
  // says the stage has ground.
  CFieldCtrl bare;
  CField only;
  ASSERT_TRUE(bare.Init(1));
  only.Init();
  bare.AddAt(&only, 0);
  EXPECT_FALSE(bare.FieldHasGround());
  bare.CreateGridRecord();
  EXPECT_TRUE(bare.FieldHasGround());
  EXPECT_EQ(bare.FieldGroundHeight(Vec4{0, 0, 0, 1}, nullptr), kNoFloorHeight);
  CollisionResult r;
  bare.FieldSweepMesh(&r, Vec4{500, 30, 500, 1}, Vec4{500, -30, 500, 1}, nullptr, kFieldSweepFloor, nullptr, 0);
  EXPECT_EQ(r.hit, 0);
  bare.Release();
}

}  // namespace
