// The field built from a field pack held in memory: parts by pass kind, the
// collision data of later models replacing earlier, missing and refused
// entries, the texture scroll and the backdrop sequence.
#include "stage/field_ctrl.h"

#include <gtest/gtest.h>

#include <string>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "gamedata/runtime_area.h"
#include "gamedata/view_mode.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/field_data_writer.h"
#include "stage_fixture.h"
#include "support/model_files.h"

namespace {

// Field packs are written in memory, loaded into a pool slot and handed to CFieldCtrl::Build,
// which makes parts from the models and looks up collision data under each model's base name. The
// results are then checked through part queries, wall sweeps and ground heights. The mesh set, log
// level, scroll pause and view mode are shared outside the field, so they are set up or put back
// around the checks. The memory pool and mesh set must be ready before a build, and the field is
// released before either goes.
Bytes WallAt(float x) {
  tools::CollisionMeshSource m;
  tools::CollisionTriangleSource t;
  t.flags = kTriangleWall;
  t.v = {x, 0, 0, x, 0, 1000, x, 500, 1000};
  m.triangles.push_back(t);
  return tools::WriteCollisionMesh(m);
}

// One layer of 4 x 4 cells with equal heights, so interpolation gives `height` back wherever the
// cells around a point are present.
Bytes FlatGrid(std::uint16_t height) {
  tools::HeightGridSource g;
  g.layers = {{0, 0, 4, 4, std::vector<std::uint16_t>(16, height), std::vector<std::uint8_t>(16, 1)}};
  return tools::WriteHeightGrid(g);
}

// Owns the pool, the pack bytes and the field, and sets up the shared mesh set that Build
// registers into.
class FieldBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    ASSERT_TRUE(pool.MakeBuffDefault(1));
    area = GetMemoryAreaManager().GetArea("FIELD_TEST");
    GetCollisionMeshSet().Init(32);
    level = LogGetLevel();
  }
  void TearDown() override {
    // The field goes first, while the meshes it registered and the pack it was built from still
    // exist.
    field.Release();
    GetCollisionMeshSet().Shutdown();
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("FIELD_TEST");
    LogSetLevel(level);
  }
  // Releases the slot before loading, so a test can load a second pack. The checks are EXPECT
  // because the fatal ASSERT macros can't be used in a function that returns a value.
  CatSlot* Load(const CatWriter& w) {
    image = w.Build();
    CatSlot* slot = pool.GetCat("FIELD");
    CatRelease(slot, false);
    EXPECT_TRUE(CatLoadFromMemory("field.cat", slot, area, image.data(), image.size()));
    EXPECT_TRUE(CatBind(slot));
    return slot;
  }

  CCatAsset pool;
  MemoryArea* area = nullptr;
  Bytes image;
  CFieldCtrl field;
  LogLevel level = LogLevel::Info;
};

TEST_F(FieldBuildTest, PartsPassKindsAndCollisionFromThePack) {
  CatWriter w;
  w.SetNameTable(48, 0);
  const std::string longName(32, 'x');
  for (const char* name : {"dock_B", "dock_N", "mast", "dock_A"}) w.Add(kCatModels, name, TriangleModel());
  w.Add(kCatModels, longName, TriangleModel(1));
  w.Add(kCatModels, "pier_N", TriangleModel(2));
  w.Add(kCatParamTables, "dock_W", WallAt(100));
  w.Add(kCatParamTables, "dock_G", WallAt(50));  // any mesh will do for the numbers
  w.Add(kCatParamTables, "dock_I", FlatGrid(7));
  w.Add(kCatParamTables, "pier_W", WallAt(300));
  CatSlot* pack = Load(w);
  // Silences the output only: LogErrorCount() still rises, which the check after the build relies
  // on.
  LogSetLevel(LogLevel::Off);
  const unsigned errors = LogErrorCount();
  ASSERT_TRUE(field.Build(pack));
  EXPECT_EQ(LogErrorCount(), errors + 1) << "the 32-character name is refused";
  ASSERT_EQ(field.GetPartCount(), 5);
  // In pack order: "dock_B", "dock_N", "mast", "dock_A", "pier_N". "mast" has no suffix and falls
  // back to background, and the refused name leaves no gap before "pier_N".
  const int kinds[] = {kFieldPassBackground, kFieldPassNormal, kFieldPassBackground, kFieldPassTranslucent,
                       kFieldPassNormal};
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(field.GetPart(i), nullptr);
    EXPECT_EQ(field.GetPart(i)->GetPassKind(), kinds[i]) << i;
    EXPECT_EQ(field.GetPart(i)->GetKind(), kCastField);
  }
  // Each "dock" model registers the dock meshes again and "pier_N" its wall:
  // every registration stays, the last one of each kind is the stage's; no
  // ceiling mesh anywhere.
  const CField* first = field.GetPart(0);
  // Three "dock" models with a wall and a floor each, plus the wall of "pier": 3 * 2 + 1 = 7.
  // Numbers run from 0, so the last floor is 5 and the last wall 6.
  EXPECT_EQ(GetCollisionMeshSet().Count(), 7);
  EXPECT_EQ(first->GetMesh(kFieldSweepWall), 6);
  EXPECT_EQ(first->GetMesh(kFieldSweepFloor), 5);
  EXPECT_EQ(first->GetMesh(kFieldSweepCeiling), -1);
  SweepQuery q;
  InitSweepQuery(&q);
  // The path crosses both x = 100 and x = 300 inside the wall triangles. A hit at 300 shows that
  // the replaced "dock" wall, though still registered, is no longer swept.
  SetSweepQuery(&q, Vec4{0, 100, 500, 1}, Vec4{400, 100, 500, 1}, nullptr, 0.0f, 0, 1, 0, 0.0f);
  Vec4 point;
  ASSERT_EQ(field.FieldWallSweep(q, &point, nullptr, nullptr, 0, false, false), kFieldHitWall);
  EXPECT_NEAR(point.x, 300.0f, 0.01f);
  // The grid of "dock" stays bound: "pier" has none.
  EXPECT_TRUE(field.FieldHasGround());
  EXPECT_FLOAT_EQ(field.FieldGroundHeight(Vec4{150, 50, 150, 1}, nullptr), 7.0f);
  field.Release();
  EXPECT_FALSE(field.FieldHasGround());
  EXPECT_EQ(field.GetPartCount(), 0);
}

TEST_F(FieldBuildTest, PackWithoutModelsOrCollisionBuildsNothing) {
  CatWriter w;
  w.Add(kCatParamTables, "dock_W", WallAt(100));
  // Collision data is reached through model names, so a wall without a model is ignored and the
  // build still succeeds.
  ASSERT_TRUE(field.Build(Load(w)));
  EXPECT_EQ(field.GetPartCount(), 0);
  EXPECT_FALSE(field.FieldHasGround());
  EXPECT_EQ(field.FieldGroundHeight(Vec4{0, 0, 0, 1}, nullptr), kNoFloorHeight);

  CatWriter only;
  only.Add(kCatModels, "lone_N", TriangleModel());
  only.Add(kCatParamTables, "lone_I", Bytes(40, 0));  // refused: the stage has no floor from it
  LogSetLevel(LogLevel::Off);
  ASSERT_TRUE(field.Build(Load(only)));
  EXPECT_EQ(field.GetPartCount(), 1);
  EXPECT_TRUE(field.FieldHasGround()) << "the binding record exists, unbound";
  // Having ground doesn't promise a floor: callers must also compare the height with
  // kNoFloorHeight.
  EXPECT_EQ(field.FieldGroundHeight(Vec4{50, 0, 50, 1}, nullptr), kNoFloorHeight);
  EXPECT_EQ(field.GetPart(0)->GetMesh(kFieldSweepWall), -1);
}

TEST_F(FieldBuildTest, ScrollPhaseAndBackdrop) {
  CField part;
  part.Init();
  // Pause and view mode are global, so both are cleared here in case an earlier test left them
  // set.
  ResumeFieldScroll();
  ClearViewModeFlag();
  for (int i = 0; i < 500; ++i) part.AdvanceScroll(1.0f);
  // 500 steps of 1.0 reach 0.5, or 0.001 per step; the tolerance covers the summed rounding. From
  // 0.9995 one step makes 1.0005, which wraps to 0.0005.
  EXPECT_NEAR(part.GetScrollPhase(), 0.5f, 1e-4f);
  part.SetScrollPhase(0.9995f);
  EXPECT_NEAR(part.AdvanceScroll(1.0f), 0.0005f, 1e-5f) << "past 1 it wraps";
  part.SetScrollPhase(0.999f);
  PauseFieldScroll();
  EXPECT_EQ(part.AdvanceScroll(1.0f), 0.999f) << "paused";
  ResumeFieldScroll();
  SetViewModeFlag();
  EXPECT_EQ(part.AdvanceScroll(1.0f), 0.999f) << "still while the viewing camera runs";
  ClearViewModeFlag();

  CatWriter w;
  w.Add(kCatModels, "dock_B", TriangleModel());
  ASSERT_TRUE(field.Build(Load(w)));
  CCast cast;
  field.BeginBackdrop(&cast);
  EXPECT_EQ(field.GetBackdropState(), 1);
  EXPECT_FALSE(field.IsHidden());
  // The field stays visible in state 1 until the first Animate, which moves to 2 and hides it.
  // State 4 holds until EndBackdrop.
  const int states[] = {2, 3, 4, 4};
  for (int s : states) {
    field.Animate();
    EXPECT_EQ(field.GetBackdropState(), s);
    EXPECT_TRUE(field.IsHidden());
  }
  field.EndBackdrop();
  EXPECT_EQ(field.GetBackdropState(), 0);
  EXPECT_FALSE(field.IsHidden());
}

TEST(FieldPassKind, FromTheModelName) {
  // Only the last suffix counts: "sea_N_B" is background and "sea_A_N" normal. A missing suffix or
  // a null name also gives background, 0.
  const struct {
    const char* name;
    int kind;
  } cases[] = {{"sea_B", 0}, {"sea_N", 1}, {"sea_A", 2}, {"sea", 0}, {"sea_N_B", 0}, {"sea_A_N", 1}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(FieldPassKindOfName(c.name), c.kind) << (c.name ? c.name : "null");
}

}  // namespace
