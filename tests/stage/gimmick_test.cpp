// Gimmicks built from object data written by the tools' writer and a kind
// pack held in memory: the record reader and its refusals, kinds and their
// collision data, appear and end by conditions, the barrier's animations,
// effects, marker and notice, reset, draw culling, hits on a breakable
// object and the gimmick side of the field queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "asset/asset_test_util.h"
#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "graphics/camera/camera_world.h"
#include "graphics/model_object.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/field_data_writer.h"
#include "lib/gimmick_data_writer.h"
#include "stage/attack.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/event_hooks.h"
#include "stage/field_collision.h"
#include "stage/field_ctrl.h"
#include "stage/field_object_ctrl.h"
#include "stage/gimmick_data.h"
#include "stage/stage_module.h"
#include "stage/stage_scene_hooks.h"
#include "stage_fixture.h"
#include "support/model_files.h"

namespace {

using tools::GimmickSectionSource;
using tools::GimmickSource;

// Three digits keep the names at four characters, such as "k007" and "k129", which fit the buffer
// with their terminator.
std::string KindName(int i) {
  char name[8];
  std::snprintf(name, sizeof name, "k%03d", i);
  return name;
}

// Without sections the object appears always and has no end condition; tests add only the sections
// they are about.
GimmickSource Object(const std::string& kind, float x = 0, float z = 0) {
  GimmickSource g;
  g.kind = kind;
  g.position[0] = x;
  g.position[2] = z;
  return g;
}

GimmickSectionSource Section(const std::string& tag, std::vector<double> values = {}) {
  GimmickSectionSource s;
  s.tag = tag;
  s.values = std::move(values);
  return s;
}

// The condition travels in its own member, not in the section's list of values.
GimmickSectionSource Appear(int kind, int value = 0) {
  GimmickSectionSource s = Section("AppearOut");
  s.condition.kind = kind;
  s.condition.value = value;
  return s;
}

// The combine value is the section's only plain value: 0 asks for both conditions, 1 for either of
// them.
GimmickSectionSource Appear2(int combine, int kind) {
  GimmickSectionSource s = Section("AppearOut2", {static_cast<double>(combine)});
  s.condition.kind = kind;
  return s;
}

// An end condition is written from a different member than an appear condition, so the two helpers
// are not interchangeable.
GimmickSectionSource End(int kind, int value) {
  GimmickSectionSource s = Section("EndOut");
  s.end.kind = kind;
  s.end.value = value;
  return s;
}

// A wall across x = 0 from z -100 to 100, 200 high, facing -x.
Bytes WallMesh() {
  // Two triangles share the diagonal from (0, 0, 100) to (0, 200, -100) and have the same winding,
  // so the whole rectangle faces one way.
  tools::CollisionMeshSource m;
  tools::CollisionTriangleSource a, b;
  a.flags = b.flags = kTriangleWall;
  a.v = {0, 0, 100, 0, 0, -100, 0, 200, -100};
  b.v = {0, 0, 100, 0, 200, -100, 0, 200, 100};
  m.triangles = {a, b};
  return tools::WriteCollisionMesh(m);
}

// A floor 150 above the object's base over x, z in [-100, 200) (the floor
// under a point is interpolated towards the cells beyond it).
Bytes TopGrid() {
  // One layer of three by three cells, each 100 wide, from -100 up to 200 on both axes. All nine
  // heights are 150.
  tools::HeightGridSource g;
  g.originX = -100;
  g.originZ = -100;
  g.layers = {{-100, -100, 3, 3, std::vector<std::uint16_t>(9, 150), std::vector<std::uint8_t>(9, 1)}};
  return tools::WriteHeightGrid(g);
}

// What the effect host was asked for, in order of the calls, so that tests can compare whole
// sequences.
struct EffectLog {
  std::vector<int> spawned;
  std::vector<EffectHandle> stopped;
};
// The hooks installed by the fixture capture nothing and report through these globals, which SetUp
// clears for each test.
EffectLog g_effects;
int g_notices = 0;
std::vector<std::pair<int, Vec4>> g_markers;

class GimmickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    // One frame per step, so that a count of steps equals a count of frames.
    SetFrameStep(1.0f);
    ASSERT_TRUE(pool.MakeBuffDefault(1));
    area = GetMemoryAreaManager().GetArea("GIMMICK_TEST");
    GetCollisionMeshSet().Init(32);
    // The log level and the three hook sets are process-wide. They are saved before any of them
    // changes and put back in TearDown.
    level = LogGetLevel();
    savedFlow = GetStageFlowHooks();
    savedHud = GetStageHudHooks();
    savedEvents = GetStageEventHooks();
    g_effects = EffectLog{};
    g_notices = 0;
    g_markers.clear();
    SetEventEffectHost({[](const EffectSpawnRequest& r) {
                          g_effects.spawned.push_back(r.effect);
                          // Handles are positions in the list counted from 1, so none of them
                          // equals the -1 of an object without an effect.
                          return static_cast<EffectHandle>(g_effects.spawned.size());
                        },
                        [](EffectHandle h) { g_effects.stopped.push_back(h); }});
    // Starting from the saved hooks replaces just the notice and leaves the others as they were.
    StageHudHooks hud = savedHud;
    hud.showQuestNotice = [] { ++g_notices; };
    SetStageHudHooks(hud);
    StageEventHooks eventHooks = savedEvents;
    eventHooks.addMarker = [](int kind, const Vec4& p) { g_markers.push_back({kind, p}); };
    SetStageEventHooks(eventHooks);

    CatWriter w;
    w.SetNameTable(48, 0);
    // There is a "gate_a" but no "gate", and no "ghost" at all: one test looks for both names.
    for (const char* name : {"barrier", "crate", "door", "gate_a", "lamp", "mirror", "box", "tower"})
      w.Add(kCatModels, name, TriangleModel());
    // Two more kinds than the 128 the manager accepts.
    for (int i = 0; i < 130; ++i) w.Add(kCatModels, KindName(i), TriangleModel());
    // The suffixes of these three textures set traits for the kind: "_b2" makes the crate
    // breakable with a break effect, "_d" makes the door draw without fading and "_e0" gives the
    // lamp effect column 0.
    w.Add(kCatTextures, "crate_b2", GreyTexturePack({{4, 4}}));
    w.Add(kCatTextures, "door_d", GreyTexturePack({{4, 4}}));
    w.Add(kCatTextures, "lamp_e0", GreyTexturePack({{4, 4}}));
    // The in and out animations are short, 3 frames, so that five steps are enough to run past
    // either of them.
    w.Add(kCatRawData, "barrier_in", tools::WriteGimmickMatAnim("in", 3));
    w.Add(kCatRawData, "barrier_loop", tools::WriteGimmickMatAnim("loop", 10));
    w.Add(kCatRawData, "barrier_out", tools::WriteGimmickMatAnim("out", 3));
    // The name's ending tells what the data is: "_w" and "_wc" are walls, "_i" and "_ic" floor
    // grids, and the added "c" marks them for the camera.
    w.Add(kCatParamTables, "barrier_w", WallMesh());
    w.Add(kCatParamTables, "barrier_g", WallMesh());
    w.Add(kCatParamTables, "barrier_ic", TopGrid());
    w.Add(kCatParamTables, "mirror_wc", WallMesh());
    w.Add(kCatParamTables, "mirror_i", TopGrid());
    w.Add(kCatParamTables, "tower_wc", WallMesh());
    w.Add(kCatParamTables, "tower_ic", TopGrid());
    image = w.Build();
    pack = pool.GetCat("ASSET_ACTCOM");
    ASSERT_TRUE(CatLoadFromMemory("act.cat", pack, area, image.data(), image.size()));
    ASSERT_TRUE(CatBind(pack));
    // The hook below has no captures, so it finds the pack through this static member.
    g_pack = pack;
    StageFlowHooks flow = savedFlow;
    flow.actionCommonCat = [] { return static_cast<const CatSlot*>(g_pack); };
    // With no common pack to fall back on, kinds can be found only in the pack built here.
    flow.commonCat = nullptr;
    SetStageFlowHooks(flow);
    objects.Init(0);
    events.Reset();
  }
  void TearDown() override {
    // Some tests register the fixture's own manager for the free query functions. It is
    // unregistered first, so that nothing can reach it once it is released.
    SetFieldObjectCtrl(nullptr);
    objects.Release();
    GetCollisionMeshSet().Shutdown();
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("GIMMICK_TEST");
    SetStageFlowHooks(savedFlow);
    SetStageHudHooks(savedHud);
    SetStageEventHooks(savedEvents);
    SetEventEffectHost({});
    LogSetLevel(level);
  }

  void Build(const std::vector<GimmickSource>& gimmicks) {
    // The written bytes are kept in a member, so they outlive the call.
    data = tools::WriteGimmickData(gimmicks);
    objects.Build(data.data(), static_cast<int>(data.size()), nullptr, "test_stage");
  }
  // The event checks of one frame at a position.
  void Check(const Vec4& at) {
    const Vec4* players[] = {&at};
    // Ends are checked before appearances, so an object that comes out in one check has its end
    // timer counted from the next check on.
    objects.CheckEnd(players, 1, events);
    objects.CheckAppear(&at, events);
  }

  // Static because the flow hook reads it without an object at hand; SetUp sets it anew for each
  // test.
  static inline CatSlot* g_pack = nullptr;
  CCatAsset pool;
  MemoryArea* area = nullptr;
  CatSlot* pack = nullptr;
  Bytes image;
  Bytes data;
  CFieldObjectCtrl objects;
  CEventCtrl events;
  LogLevel level = LogLevel::Info;
  StageFlowHooks savedFlow;
  StageHudHooks savedHud;
  StageEventHooks savedEvents;
};

// ---- the reader ----

TEST(GimmickReader, SectionsShapesAndDefaults) {
  GimmickSource a = Object("lamp", 10, 20);
  a.rotation[1] = 270;
  // Scales of 2 along x and 3 along y differ, so the capsule's checks can tell which one was
  // applied to the height and which to the radius.
  a.scale[0] = 2;
  a.scale[1] = 3;
  a.sections = {Section("Box", {1, 2, 3, 100, 50, 40}),
                Section("Capsule", {0, 0, 0, 60, 10}),
                Section("ObjectOut", {1, 25, 7, 2, 9}),
                Section("EffectOut", {1}),
                Appear(0),
                Appear2(1, 6),
                End(0, 20),
                Section("CameraOut")};
  GimmickSource b = Object("plain");
  const Bytes bytes = tools::WriteGimmickData({a, b});
  EventCursor c(bytes.data(), bytes.size());
  std::int32_t count = 0;
  // The count stands in front of the records, so it has to be read first; the same cursor then
  // moves from record to record.
  ASSERT_TRUE(ReadGimmickCount(c, &count, "t"));
  ASSERT_EQ(count, 2);
  GimmickRecord r;
  GimmickShapeParams s;
  ASSERT_EQ(ReadGimmickRecord(c, &r, &s, "t"), GimmickReadResult::kOk);
  EXPECT_STREQ(r.kindName, "lamp");
  EXPECT_FLOAT_EQ(r.position.x, 10);
  EXPECT_NEAR(r.rotation.y, -1.5707963f, 1e-5f) << "270 degrees wraps to -90";
  // The later shape overrides the box: a capsule of the scaled sizes.
  EXPECT_EQ(s.shapeKind, kGimmickShapeCapsule);
  // The height takes the y scale, 60 x 3 = 180. The radius takes a factor of 1.5 and the x scale,
  // 10 x 1.5 x 2 = 30.
  EXPECT_FLOAT_EQ(s.capsuleHeight, 60 * 3);
  EXPECT_FLOAT_EQ(s.radius, 10 * 1.5f * 2);
  EXPECT_FLOAT_EQ(s.pushStrength, 50.0f);
  EXPECT_TRUE(s.breakable);
  // The values of "ObjectOut" in order: breakable, durability 25, an unused 7 that is still kept
  // in the record, and break effect row 2.
  EXPECT_FLOAT_EQ(s.durability, 25);
  EXPECT_EQ(r.objectOutUnused, 7);
  EXPECT_EQ(s.breakEffectRow, 2);
  EXPECT_EQ(s.outEffectColumn, 1);
  EXPECT_TRUE(r.hasObjectOut && r.hasEffectOut && r.hasCameraOut);
  EXPECT_EQ(r.appear.kind, 0);
  EXPECT_EQ(r.appear2.kind, 6);
  EXPECT_EQ(r.appear2.combine, 1);
  EXPECT_EQ(r.end.kind, 0);
  EXPECT_EQ(r.end.value, 20);
  // No sections: a sphere of radius 0 without push, appearing always.
  ASSERT_EQ(ReadGimmickRecord(c, &r, &s, "t"), GimmickReadResult::kOk);
  EXPECT_STREQ(r.kindName, "plain");
  // The same record and shape structures are read into twice, so these checks also show that
  // nothing is left over from the lamp.
  EXPECT_EQ(s.shapeKind, kGimmickShapeSphere);
  EXPECT_FLOAT_EQ(s.radius, 0);
  EXPECT_FLOAT_EQ(s.pushStrength, 0);
  EXPECT_FLOAT_EQ(s.durability, 1.0f);
  EXPECT_EQ(s.breakEffectRow, -1);
  EXPECT_EQ(s.outEffectColumn, -1);
  // A missing "AppearOut" becomes condition 6, which always holds, while a missing second or end
  // condition is marked by -1.
  EXPECT_EQ(r.appear.kind, 6);
  EXPECT_EQ(r.appear2.kind, -1);
  EXPECT_EQ(r.end.kind, -1);
  EXPECT_FALSE(r.hasObjectOut || r.hasEffectOut || r.hasCameraOut);
  // Both records were used up to the last byte.
  EXPECT_EQ(c.Left(), 0u);
}

TEST(GimmickReader, ASectionOutOfOrderEndsTheRecord) {
  // "EffectOut" then "ObjectOut": the second tag is the next record's name.
  GimmickSource a = Object("lamp");
  // Sections are expected in a fixed order with "ObjectOut" before "EffectOut". Once the effect
  // section is read, the reader no longer looks for an object section.
  a.sections = {Section("EffectOut", {0}), Section("ObjectOut", {0})};
  const Bytes bytes = tools::WriteGimmickData({a});
  EventCursor c(bytes.data(), bytes.size());
  std::int32_t count = 0;
  ASSERT_TRUE(ReadGimmickCount(c, &count, "t"));
  GimmickRecord r;
  GimmickShapeParams s;
  // The record itself is complete and valid: the unexpected tag is left unread at the cursor and
  // does not count against it.
  ASSERT_EQ(ReadGimmickRecord(c, &r, &s, "t"), GimmickReadResult::kOk);
  EXPECT_TRUE(r.hasEffectOut);
  EXPECT_FALSE(r.hasObjectOut);
  EXPECT_EQ(s.outEffectColumn, 0);
  LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  // The following "record" named "ObjectOut" runs out of data.
  EXPECT_EQ(ReadGimmickRecord(c, &r, &s, "t"), GimmickReadResult::kBad);
  // The name is stored before the rest of the record is found missing, so it can be read even
  // after a bad result.
  EXPECT_STREQ(r.kindName, "ObjectOut");
  LogSetLevel(level);
}

TEST(GimmickReader, LongNamesAreRefusedAndCutDataIsBad) {
  // A name length and the result it must give. 28 characters is the longest name accepted.
  struct Case {
    std::string name;
    GimmickReadResult result;
  };
  const Case cases[] = {
      {std::string(28, 'k'), GimmickReadResult::kOk},
      {std::string(29, 'k'), GimmickReadResult::kRefused},
      {std::string(64, 'k'), GimmickReadResult::kRefused},
  };
  LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  for (const Case& k : cases) {
    // The refused record is read whole: the next one still reads.
    const Bytes bytes = tools::WriteGimmickData({Object(k.name), Object("next")});
    EventCursor c(bytes.data(), bytes.size());
    std::int32_t count = 0;
    ASSERT_TRUE(ReadGimmickCount(c, &count, "t"));
    GimmickRecord r;
    GimmickShapeParams s;
    const unsigned errors = LogErrorCount();
    EXPECT_EQ(ReadGimmickRecord(c, &r, &s, "t"), k.result) << k.name.size();
    // A refusal logs exactly one error; a good record logs none.
    EXPECT_EQ(LogErrorCount(), errors + (k.result == GimmickReadResult::kOk ? 0u : 1u));
    // A refused record differs from a bad one in this: the cursor stands at the start of the next
    // record, and reading can go on.
    ASSERT_EQ(ReadGimmickRecord(c, &r, &s, "t"), GimmickReadResult::kOk) << k.name.size();
    EXPECT_STREQ(r.kindName, "next");
  }
  // Every cut of a record with every section is refused as bad, never read
  // past its end.
  GimmickSource a = Object("lamp");
  a.sections = {Section("Sphere", {0, 0, 0, 5}),
                Section("ObjectOut", {1, 3, 0, 1, 0}),
                Section("EffectOut", {1}),
                Appear(5),
                End(0, 3),
                Section("CameraOut")};
  // The condition's text adds a part of variable length to the record, so the cuts fall inside a
  // string as well.
  a.sections[3].condition.text = "flag";
  const Bytes full = tools::WriteGimmickData({a});
  // The cuts start at 4 because the count takes the first four bytes and has to be readable in
  // each round.
  for (std::size_t cut = 4; cut < full.size(); ++cut) {
    // Each cut gets its own copy of just that length, so the bytes after the cut are not there to
    // be read by accident.
    const std::vector<std::uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    EventCursor c(part.data(), part.size());
    std::int32_t count = 0;
    ASSERT_TRUE(ReadGimmickCount(c, &count, "t"));
    GimmickRecord r;
    GimmickShapeParams s;
    const GimmickReadResult got = ReadGimmickRecord(c, &r, &s, "t");
    // Cut in the name and placement (4 + 5 + 36 bytes) or in the sphere's
    // numbers (after its 7-byte tag): bad. A cut between sections leaves a
    // whole, shorter record.
    if (cut < 45 || (cut > 52 && cut < 68)) {
      // The sphere's tag ends at 45 + 7 = 52 and its four numbers at 52 + 16 = 68. For other cuts
      // the result is not checked, only that the read comes to an end.
      EXPECT_EQ(got, GimmickReadResult::kBad) << cut;
    }
  }
  // A negative count is refused by itself, before any record is looked at.
  const std::int32_t negative = -1;
  EventCursor c(&negative, 4);
  std::int32_t count = 0;
  EXPECT_FALSE(ReadGimmickCount(c, &count, "t"));
  LogSetLevel(level);
}

// ---- the manager ----

TEST_F(GimmickTest, BuildSkipsMissingModelsAndSharesOneRegistrationPerKind) {
  // Two barriers at different places test sharing within a kind. The crates and mirrors come in
  // pairs that differ only in one section.
  GimmickSource barrier1 = Object("barrier", 0, 0), barrier2 = Object("barrier", 500, 0);
  GimmickSource crate = Object("crate"), plainCrate = Object("crate");
  plainCrate.sections = {Section("ObjectOut", {0})};
  GimmickSource mirrorOut = Object("mirror"), mirror = Object("mirror");
  // The mirror with "CameraOut" stands before the plain one, so it is the record that registers
  // the kind.
  mirrorOut.sections = {Section("CameraOut")};
  LogSetLevel(LogLevel::Off);
  Build({Object("ghost"), barrier1, Object("gate"), barrier2, Object("door"), Object("lamp"), crate, plainCrate,
         mirrorOut, mirror, Object("tower")});
  // "ghost" has no model: its slot goes to the next record.
  ASSERT_EQ(objects.GetLiveCount(), 10);
  CObjectBase* o[10];
  // The pointer is stored inside the assertion, so a missing object stops the test before it is
  // used below.
  for (int i = 0; i < 10; ++i) ASSERT_NE(o[i] = static_cast<CObjectBase*>(objects.Get(i)), nullptr) << i;
  EXPECT_TRUE(o[1]->GetKindHash() == NameHash("gate")) << "found as \"gate_a\"";
  // Kinds in order of first appearance; the two barriers share one, so their
  // wall and floor meshes are registered once.
  ASSERT_EQ(objects.GetKindCount(), 7);
  // Both barriers name grid 0 because the grid number is that of their kind, and the barrier is
  // the first kind made.
  EXPECT_EQ(o[0]->GetGridNumber(), 0);
  EXPECT_EQ(o[2]->GetGridNumber(), 0);
  EXPECT_EQ(o[0]->GetMeshNumber(kFieldSweepWall), o[2]->GetMeshNumber(kFieldSweepWall));
  // Four wall meshes are counted: two of the barrier, one of the mirror, one of the tower. The
  // floor grids are held elsewhere and do not add to this.
  EXPECT_EQ(GetCollisionMeshSet().Count(), 4) << "barrier w and g, mirror wc, tower wc";
  EXPECT_EQ(o[0]->GetMeshNumber(kFieldSweepCeiling), -1);
  // "_ic" and "_wc" mark the data for the camera; "mirror" registered by a
  // CameraOut record is invisible to the camera for every object of the kind.
  EXPECT_TRUE(o[0]->IsGridCameraMarked());
  EXPECT_FALSE(o[0]->IsMeshCameraMarked(kFieldSweepWall));
  // The mirror's mesh ends in "_wc" and would be marked, but the "CameraOut" of the first mirror
  // took the mark away for the second one too.
  EXPECT_FALSE(o[7]->IsMeshCameraMarked(kFieldSweepWall));
  EXPECT_FALSE(o[8]->IsMeshCameraMarked(kFieldSweepWall));
  EXPECT_FALSE(o[8]->IsGridCameraMarked()) << "a plain \"_i\" grid";
  EXPECT_TRUE(o[9]->IsMeshCameraMarked(kFieldSweepWall));
  EXPECT_TRUE(o[9]->IsGridCameraMarked());
  // Grid bindings are indexed by kind, not by object: 0 is the barrier and 1 the gate.
  ASSERT_NE(objects.GetGridBinding(0), nullptr);
  EXPECT_TRUE(objects.GetGridBinding(0)->IsBound());
  EXPECT_FALSE(objects.GetGridBinding(1)->IsBound()) << "the gate has no grid";
  // Texture variants.
  EXPECT_TRUE(o[3]->DrawsWithoutFade());
  EXPECT_TRUE(o[4]->HasOutEffectColumn());
  EXPECT_EQ(o[4]->GetOutEffectColumn(), 0);
  // This crate has no "ObjectOut", so the texture's name makes it breakable, and its durability is
  // the default of 1.
  EXPECT_TRUE(o[5]->IsBreakable());
  EXPECT_FLOAT_EQ(o[5]->GetDurability(), 1.0f);
  EXPECT_TRUE(o[5]->HasBreakEffect());
  EXPECT_FALSE(o[6]->IsBreakable()) << "its ObjectOut section decides";
  EXPECT_FALSE(o[6]->HasBreakEffect());
  // Nothing is out before the first check.
  for (CObjectBase* x : o) EXPECT_FALSE(x->IsAppeared() || x->IsActive() || x->IsVisible());
}

TEST_F(GimmickTest, TooManyKindsAndBadDataStopWithTheObjectsReadBefore) {
  std::vector<GimmickSource> many;
  for (int i = 0; i < 130; ++i) many.push_back(Object(KindName(i)));
  // A kind that is already registered, placed after the limit was passed.
  many.push_back(Object("k000"));
  LogSetLevel(LogLevel::Off);
  unsigned errors = LogErrorCount();
  Build(many);
  // Kinds past 128 make nothing (logged); a known kind still does.
  EXPECT_EQ(objects.GetKindCount(), 128);
  // 128 objects from the accepted kinds and one more from the repeated "k000" make 129.
  EXPECT_EQ(objects.GetLiveCount(), 129);
  // One error each for "k128" and "k129".
  EXPECT_EQ(LogErrorCount(), errors + 2);
  objects.Release();
  objects.Init(0);
  // A count larger than the data can hold, and a record cut short.
  Bytes bytes = tools::WriteGimmickData({Object("lamp"), Object("crate")});
  // Changes the low byte of the count, which then promises 100 records where two were written.
  bytes[0] = 100;
  // Takes the last three bytes off the second record, so it can no longer be read whole.
  bytes.resize(bytes.size() - 3);
  errors = LogErrorCount();
  objects.Build(bytes.data(), static_cast<int>(bytes.size()), nullptr, "test_stage");
  // The lamp was complete and stays; reading stops at the crate.
  EXPECT_EQ(objects.GetLiveCount(), 1);
  EXPECT_GE(LogErrorCount(), errors + 2);
}

TEST_F(GimmickTest, AppearConditionsCombineAndEndRecordsEnd) {
  // Condition kind 6 always holds, kind 11 never.
  struct Case {
    int a, b, combine;
    bool out;
  };
  // Combine 0 needs both, so 6 with 11 stays in; combine 1 needs one, so the same pair comes out.
  // Both orders are tried, as is a pair where neither holds.
  const Case cases[] = {{6, -1, 0, true},  {11, -1, 0, false}, {6, 11, 0, false}, {6, 11, 1, true},
                        {11, 6, 0, false}, {11, 6, 1, true},   {6, 6, 0, true},   {11, 11, 1, false}};
  std::vector<GimmickSource> list;
  for (const Case& c : cases) {
    GimmickSource g = Object("lamp");
    g.sections.push_back(Appear(c.a));
    if (c.b >= 0) g.sections.push_back(Appear2(c.combine, c.b));
    list.push_back(g);
  }
  // Its footprint (a box of 200 x 200 turned by 90 degrees) as the area.
  GimmickSource area = Object("lamp", 1000, 0);
  // The turn matters: it lays the box's depth of 300 along x, where the test position lies.
  area.rotation[1] = 90;
  area.sections = {Section("Box", {0, 0, 0, 100, 100, 300}), Appear(0)};
  list.push_back(area);
  GimmickSource timed = Object("lamp");
  // Without an appear section it comes out at the first check, and its end condition of kind 0 is
  // a timer of 2 seconds.
  timed.sections = {End(0, 2)};
  list.push_back(timed);
  Build(list);
  ASSERT_EQ(objects.GetLiveCount(), 10);
  Check(Vec4(0, 0, 0, 0));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(objects.GetObject(i)->IsAppeared(), cases[i].out)
        << cases[i].a << " " << cases[i].b << " " << cases[i].combine;
  CObjectBase* boxed = objects.GetObject(8);
  // The position checked was 1000 away from the box, far outside its footprint.
  EXPECT_FALSE(boxed->IsAppeared());
  // Along the turned box's long side (its depth, 300 x 0.75, now along x).
  Check(Vec4(1200, 0, 0, 0));
  // The position is 200 from the centre. The depth reaches 300 x 0.75 = 225 along x after the
  // turn, so it lies inside.
  EXPECT_TRUE(boxed->IsAppeared());
  // The end record's timer runs from the object's coming out: two seconds.
  CObjectBase* t = objects.GetObject(9);
  ASSERT_TRUE(t->IsActive());
  int checks = 0;
  // The bound of 1000 checks keeps a timer that does not fire from hanging the test.
  while (t->IsActive() && checks < 1000) {
    Check(Vec4(0, 0, 0, 0));
    ++checks;
  }
  // The check at the box above counted its first frame.
  EXPECT_EQ(checks + 1, static_cast<int>(2 * GetTargetFpsF()));
  // Ended, it stays listed and drawn; it does not come out again.
  EXPECT_TRUE(t->IsAppeared());
  EXPECT_TRUE(t->IsVisible());
  // Its appear condition still holds, so this check would bring it out again if having ended were
  // not remembered.
  Check(Vec4(0, 0, 0, 0));
  EXPECT_FALSE(t->IsActive());
}

TEST_F(GimmickTest, ATimedEndCountsEachFrameOnceWhateverThePlayersPresent) {
  // Four positions well apart, so the players cannot be taken for one.
  const Vec4 at[4] = {Vec4(0, 0, 0, 0), Vec4(500, 0, 0, 0), Vec4(-500, 0, 0, 0), Vec4(0, 0, 500, 0)};
  const Vec4* players[4] = {&at[0], &at[1], &at[2], &at[3]};
  for (int present = 1; present <= 4; ++present) {
    // Each round starts from an empty manager, so the timer of the previous round cannot carry
    // over.
    objects.Release();
    objects.Init(0);
    GimmickSource timed = Object("lamp");
    timed.sections = {End(0, 2)};
    Build({timed});
    // The free check functions work on the registered manager and not on one passed to them.
    SetFieldObjectCtrl(&objects);
    CObjectBase* t = objects.GetObject(0);
    GimmicksCheckAppear(players, present, events);
    ASSERT_TRUE(t->IsActive());
    int frames = 0;
    while (t->IsActive() && frames < 1000) {
      GimmicksCheckEnd(players, present, events);
      ++frames;
    }
    // A timer advanced once per player would end early: at 60 frames a second the right count is
    // 120, but four players would bring it down to 30. The appear check adds no frame here.
    EXPECT_EQ(frames, static_cast<int>(2 * GetTargetFpsF())) << present << " players";
  }
}

TEST_F(GimmickTest, AZeroOrNegativeDurabilityCountsAsBroken) {
  ASSERT_TRUE(InitCastLists(32, 8));
  // Zero, just below it and far below it must all give the same state.
  for (double durability : {0.0, -1.0, -40.0}) {
    objects.Release();
    objects.Init(0);
    GimmickSource crate = Object("box");
    crate.sections = {Section("ObjectOut", {1, durability, 0, 1, 0})};
    Build({crate});
    CObjectBase* o = objects.GetObject(0);
    ASSERT_NE(o, nullptr);
    // Broken from the moment it is built, without a hit.
    EXPECT_TRUE(o->IsBroken()) << durability;
    // A negative durability is stored as 0.
    EXPECT_FLOAT_EQ(o->GetDurability(), 0) << durability;
    Check(Vec4(0, 0, 0, 0));
    EXPECT_TRUE(o->IsActive()) << "out, it still collides";
    objects.Step(1.0f);
    objects.Animate();
    // Neither the step, which lists breakable objects for attacks, nor the animate pass, which
    // lists objects for drawing, may have added it.
    for (int i = 0; i < GetCastList(0)->GetListCount(); ++i) EXPECT_NE(GetCastList(0)->GetEntry(i), o) << durability;
    // Closes the frame, so that the next round starts with an empty live list.
    MakeDrawCopy();
  }
  ReleaseCastLists();
}

TEST_F(GimmickTest, BarrierAnimatesMarksAndEndsByItsEffectColumn) {
  // An effect column, the effects expected when the barrier appears and ends, and the number of
  // notices shown.
  struct Case {
    int column;  // -1: no EffectOut section
    int appearEffect, vanishEffect;
    int notices;
  };
  // Columns past the table (also past 16 bits) name no effect and, for a
  // barrier, no vanish sound or notice.
  const Case cases[] = {{-1, -1, -1, 1}, {0, 67, 69, 1},     {1, 68, -1, 0},
                        {2, -1, -1, 0},  {65536, -1, -1, 0}, {65537, -1, -1, 0}};
  ASSERT_TRUE(InitCastLists(32, 8));
  for (const Case& k : cases) {
    objects.Release();
    objects.Init(0);
    g_effects = EffectLog{};
    g_notices = 0;
    GimmickSource g = Object("barrier", 40, 60);
    if (k.column >= 0) g.sections.push_back(Section("EffectOut", {static_cast<double>(k.column)}));
    // Added last, because the reader expects the end section after the effect section.
    g.sections.push_back(End(0, 1));
    Build({g});
    CObjectBase* b = objects.GetObject(0);
    ASSERT_TRUE(b->IsBarrier());
    Check(Vec4(0, 0, 0, 0));
    ASSERT_TRUE(b->IsActive()) << k.column;
    // The appear effect is spawned by the check itself, before any step has run.
    EXPECT_EQ(g_effects.spawned, k.appearEffect >= 0 ? std::vector<int>{k.appearEffect} : std::vector<int>{});
    EXPECT_EQ(b->GetAnimState(), kGimmickAnimIn);
    // The in animation (3 frames) gives way to the loop.
    for (int i = 0; i < 5; ++i) objects.Step(1.0f);
    // Five steps run past the 3 frames of the in animation, and the switch to the loop needs no
    // other call.
    EXPECT_EQ(b->GetAnimState(), kGimmickAnimLoop);
    // Emptied right before the animate pass, so the count below belongs to that one pass.
    g_markers.clear();
    objects.Animate();
    ASSERT_EQ(g_markers.size(), 1u);
    EXPECT_EQ(g_markers[0].first, 3);
    // The marker stands at the barrier's own position, not at that of the player.
    EXPECT_FLOAT_EQ(g_markers[0].second.x, 40);
    // Ends the frame for the live list, so that the entry counted after the barrier's end comes
    // from a single animate pass.
    MakeDrawCopy();
    // The end record fires after a second.
    for (int i = 0; i < 1000 && b->IsActive(); ++i) Check(Vec4(0, 0, 0, 0));
    // A failed assertion here means the timer did not fire within the 1000 checks allowed.
    ASSERT_FALSE(b->IsActive());
    EXPECT_EQ(b->GetAnimState(), kGimmickAnimOut);
    EXPECT_EQ(g_notices, k.notices) << k.column;
    // The log keeps the order of the calls, so the appear effect must stand before the vanish
    // effect.
    std::vector<int> expected;
    if (k.appearEffect >= 0) expected.push_back(k.appearEffect);
    if (k.vanishEffect >= 0) expected.push_back(k.vanishEffect);
    EXPECT_EQ(g_effects.spawned, expected) << k.column;
    // The appear effect is killed when the vanish row is spawned.
    EXPECT_EQ(g_effects.stopped.size(), k.appearEffect >= 0 ? 1u : 0u);
    g_markers.clear();
    objects.Animate();
    EXPECT_TRUE(g_markers.empty()) << "no marker once ended";
    EXPECT_EQ(GetCastList(0)->GetListCount(), 1) << "still drawn while its out animation plays";
    MakeDrawCopy();
    // Ended, it takes no steps, but its out animation (3 frames) plays on.
    ModelObject* model = b->GetModel(0, -1);
    ASSERT_NE(model, nullptr);
    // The out animation has been started but not stepped yet, so it must still be running here.
    EXPECT_FALSE(model->IsMatAnimFinished());
    for (int i = 0; i < 5; ++i) objects.Step(1.0f);
    // The manager moves the model's animation on even though the object itself is no longer
    // active.
    EXPECT_TRUE(model->IsMatAnimFinished()) << k.column;
    EXPECT_FALSE(b->IsActive());
  }
  ReleaseCastLists();
}

TEST_F(GimmickTest, ResetPutsTheObjectBackToItsPlacement) {
  GimmickSource g = Object("crate", 100, 200);
  g.rotation[1] = 45;
  // A durability of 5, different from the default of 1, shows that the reset restores the placed
  // value.
  g.sections = {Section("ObjectOut", {1, 5, 0, 1, 0}), Section("EffectOut", {0})};
  Build({g});
  CObjectBase* o = objects.GetObject(0);
  Check(Vec4(0, 0, 0, 0));
  ASSERT_TRUE(o->IsActive());
  // Position, rotation and durability are all moved away from their placement, so each check after
  // the reset has something to prove.
  o->SetPosition(Vec4(900, 9, 900, 0));
  o->SetRotation(Vec4(0, 2, 0, 0));
  o->Break();
  EXPECT_FALSE(o->IsActive());
  objects.ResetAll();
  EXPECT_FALSE(o->IsAppeared() || o->IsActive() || o->IsVisible());
  EXPECT_FLOAT_EQ(o->GetPosition()->x, 100);
  EXPECT_FLOAT_EQ(o->GetPosition()->z, 200);
  // The placement gives 45 degrees; the object holds it in radians, 0.7853982.
  EXPECT_NEAR(o->GetRotation()->y, 0.7853982f, 1e-5f);
  EXPECT_FLOAT_EQ(o->GetDurability(), 5);
  EXPECT_EQ(o->GetAnimState(), kGimmickAnimNone);
  // -1 stands for no running effect.
  EXPECT_EQ(o->GetEffectHandle(), -1);
  EXPECT_FALSE(g_effects.stopped.empty()) << "the running effect is killed";
  // The appear condition is tested anew after a reset, unlike after an end by its own condition.
  Check(Vec4(0, 0, 0, 0));
  EXPECT_TRUE(o->IsActive()) << "it comes out again";
}

TEST_F(GimmickTest, DrawCullsByDistanceAndByTheCameraInside) {
  // The same capsule for both, so the tower's data marked for the camera is what sets them apart.
  GimmickSource lamp = Object("lamp"), tower = Object("tower");
  lamp.sections = {Section("Capsule", {0, 0, 0, 200, 10})};
  tower.sections = {Section("Capsule", {0, 0, 0, 200, 10})};
  Build({lamp, tower});
  CObjectBase* plain = objects.GetObject(0);
  CObjectBase* marked = objects.GetObject(1);
  EXPECT_FALSE(plain->IsDrawnFrom(Vec4(500, 0, 0, 0))) << "not out yet";
  Check(Vec4(0, 0, 0, 0));
  // An eye position and whether each of the two objects is drawn from it.
  struct Case {
    Vec4 eye;
    bool plain, marked;
  };
  // The distance limit lies between 14399 and 14401 and holds for both. Close by, an eye 50 or 60
  // from the axis hides the plain lamp at base, middle and top, while the marked tower stays. At
  // 150 both are drawn again.
  const Case cases[] = {
      {Vec4(500, 100, 0, 0), true, true},   {Vec4(14399, 0, 0, 0), true, true},
      {Vec4(14401, 0, 0, 0), false, false}, {Vec4(0, 50, 60, 0), false, true},  // near the base
      {Vec4(0, 150, 60, 0), false, true},                                       // near the middle
      {Vec4(0, 250, 50, 0), false, true},                                       // near the top
      {Vec4(0, 100, 150, 0), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain->IsDrawnFrom(c.eye), c.plain) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
    EXPECT_EQ(marked->IsDrawnFrom(c.eye), c.marked) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
  }
}

// ---- hits ----

// The spawn record zeroes only its vectors: every other field is written.
AttackParams HitSphere(float power) {
  AttackParams p;
  p.shapeKind = 0;
  // A sphere of radius 60 around a point 40 above the origin, which overlaps an object placed
  // there and also one moved by 5.
  p.radius = p.radiusFactor = 60;
  p.fanAngle = p.height = 0;
  p.position = Vec4(0, 40, 0, 0);
  p.actionId = 1;
  p.reserved = -1;
  p.reactionKind = p.fromOwner = 0;
  p.mode = kAttackCounted;
  p.flags = 0;
  // All three powers are equal, so the expected damage does not depend on which of them is used.
  p.power = p.power2 = p.power3 = power;
  p.critRate = 0;
  for (float& v : p.statusValues) v = 0;
  p.knockValue = 0;
  p.knockRelative = p.knockKind = 0;
  p.value = 0;
  p.blurDuration = 0;
  p.blurValue2 = p.blurValue4 = 0;
  p.blurStrength = 0;
  // One frame of life and a single hit, so one spawn cannot hurt an object twice.
  p.life = 1;
  p.dealtValue = p.takenValue1 = p.takenValue2 = 0;
  p.hitsLeft = 1;
  p.hitEffect1 = p.hitEffect2 = -1;
  p.hitSound = nullptr;
  p.hitSoundSet = nullptr;
  p.hitTag = 0;
  p.conditionIndex = -1;
  p.conditionTable = nullptr;
  p.boneA = p.boneB = 0;
  return p;
}

TEST_F(GimmickTest, ABreakableObjectTakesPlayerHitsUntilItBreaks) {
  // The second size is larger than in the other tests: here attacks are offered to the list as
  // well.
  ASSERT_TRUE(InitCastLists(32, 32));
  GimmickSource crate = Object("box"), boxed = Object("box", 0, 0);
  crate.sections = {Section("Capsule", {0, 0, 0, 80, 30}), Section("ObjectOut", {1, 25, 0, 1, 0})};
  // Stands in the same place with the same durability, so only its shape can keep it from being
  // hit.
  boxed.sections = {Section("Box", {0, 0, 0, 80, 80, 80}), Section("ObjectOut", {1, 25, 0, 1, 0})};
  Build({crate, boxed});
  CObjectBase* o = objects.GetObject(0);
  CObjectBase* box = objects.GetObject(1);
  Check(Vec4(0, 0, 0, 0));
  ASSERT_TRUE(o->IsActive() && o->IsBreakable());
  FakeBody player{kCastPlayer}, enemy{kCastEnemy};
  CAtkCtrl fromPlayer, fromEnemy;
  ASSERT_TRUE(fromPlayer.Init(8));
  ASSERT_TRUE(fromEnemy.Init(8));
  // The owner's cast kind decides whether an object accepts the attack, so each controller gets
  // its own body.
  fromPlayer.SetOwner(&player);
  fromEnemy.SetOwner(&enemy);
  // One frame: the step lists the breakable objects, the attacks are
  // offered them, the animate pass does not list them again.
  auto frame = [&](CAtkCtrl* attacker) {
    // The step comes first for two reasons: it applies a hit left pending by the frame before, and
    // it lists the object so that this frame's attack can find it.
    objects.Step(1.0f);
    if (attacker) {
      CAtkObj* a = nullptr;
      ASSERT_TRUE(attacker->Spawn(HitSphere(10), &a));
      attacker->Update(1.0f);
    }
    // Runs after the attack is spawned and updated and while the objects are still listed. It only
    // notes the hit; the damage waits for the next step.
    GetCastList(0)->AttackPass();
    AnimateLiveList();
    objects.Animate();
    int listed = 0;
    for (int i = 0; i < GetCastList(0)->GetListCount(); ++i)
      if (GetCastList(0)->GetEntry(i) == o) ++listed;
    // The step and the animate pass both list objects, and a second entry would offer the object
    // the same attack twice and draw it twice.
    EXPECT_LE(listed, 1) << "listed once a frame";
    MakeDrawCopy();
  };
  frame(&fromEnemy);
  // An extra frame without an attack, so that a hit wrongly noted in the frame before would show
  // in the durability.
  frame(nullptr);
  EXPECT_FLOAT_EQ(o->GetDurability(), 25) << "enemy attacks are refused";
  // A small move that stays within the attack's reach and can be told apart from the placement at
  // 0.
  o->SetPosition(Vec4(5, 0, 5, 0));
  frame(&fromPlayer);
  EXPECT_TRUE(o->IsHitPending());
  // The damage is held apart from the durability until the next step takes it off.
  EXPECT_FLOAT_EQ(o->GetPendingDamage(), 10);
  frame(nullptr);
  // 25 - 10 = 15, taken off by this frame's step.
  EXPECT_FLOAT_EQ(o->GetDurability(), 15);
  EXPECT_FLOAT_EQ(o->GetPosition()->x, 0) << "a hit puts it back to its placement";
  EXPECT_FALSE(o->IsHitPending());
  frame(&fromPlayer);
  // This frame's step first applies the hit before it, 15 - 10 = 5, and then a new hit is noted.
  frame(&fromPlayer);
  // Applies the last hit: 5 - 10 is below zero, so the object breaks in this step.
  frame(nullptr);
  EXPECT_TRUE(o->IsBroken());
  EXPECT_FALSE(o->IsActive());
  EXPECT_EQ(g_effects.spawned, std::vector<int>{0}) << "its break effect";
  // Broken: no longer listed or drawn. The box shape builds no volume.
  objects.Animate();
  for (int i = 0; i < GetCastList(0)->GetListCount(); ++i) EXPECT_NE(GetCastList(0)->GetEntry(i), o);
  // Its durability is untouched although every player attack reached over it.
  EXPECT_FLOAT_EQ(box->GetDurability(), 25);
  fromPlayer.Release();
  fromEnemy.Release();
  ReleaseCastLists();
}

// ---- the field queries ----

TEST_F(GimmickTest, FloorsAndWallsAnswerTheFieldQueries) {
  // The two stand 2000 apart, so a query near one cannot meet the other. The barrier has a marked
  // floor and an unmarked wall, the mirror the reverse.
  GimmickSource barrier = Object("barrier", 1000, 0), mirror = Object("mirror", -1000, 0);
  barrier.sections = {Section("Box", {0, 0, 0, 200, 200, 200})};
  mirror.sections = {Section("Box", {0, 0, 0, 200, 200, 200})};
  Build({barrier, mirror});
  // The query functions look at the registered manager, so nothing answers before this.
  SetFieldObjectCtrl(&objects);
  // Each point is 50 off its object's centre on both axes and 300 up, above the floor at 150.
  const Vec4 overBarrier(1050, 300, 50, 0), overMirror(-950, 300, 50, 0);
  EXPECT_EQ(GimmickGroundHeight(overBarrier, nullptr, false), kNoFloorHeight) << "not out yet";
  Check(Vec4(0, 0, 0, 0));
  struct Case {
    Vec4 point;
    bool cameraOnly;
    float floor;
  };
  // A camera query sees only marked grids: the barrier's "_ic" answers it, the mirror's plain "_i"
  // does not. The last point is 500 from the barrier, beyond its grid.
  const Case floors[] = {
      {overBarrier, false, 150},
      {overBarrier, true, 150},
      {overMirror, false, 150},
      {overMirror, true, kNoFloorHeight},
      {Vec4(1500, 300, 0, 0), false, kNoFloorHeight},
  };
  for (const Case& c : floors) EXPECT_FLOAT_EQ(GimmickGroundHeight(c.point, nullptr, c.cameraOnly), c.floor);
  // The barrier's wall (not camera-marked) and the mirror's ("_wc").
  SweepQuery q;
  InitSweepQuery(&q);
  // The start and end of a move along x, whether only camera walls count and whether a wall must
  // be met.
  struct Sweep {
    float x0, x1;
    bool cameraOnly, hit;
  };
  // Against the walls' facing (+x), and a move that crosses none.
  const Sweep sweeps[] = {{1100, 900, false, true},
                          {1100, 900, true, false},
                          {-900, -1100, true, true},
                          {-900, -1100, false, true},
                          {800, 700, false, false}};
  for (const Sweep& s : sweeps) {
    // The move runs at height 50 and z 0, inside the wall's 200 by 200 rectangle, so only x and
    // the marks decide the outcome.
    SetSweepQuery(&q, Vec4(s.x0, 50, 0, 0), Vec4(s.x1, 50, 0, 0), nullptr, 0.0f, 0, 1, 0, 0.0f);
    CollisionResult r;
    GimmickSweepBothEnds(&r, q.start, q.end, kFieldSweepWall, &q, 0, s.cameraOnly);
    EXPECT_EQ(r.hit != 0, s.hit) << s.x0 << " camera " << s.cameraOnly;
    if (r.hit) {
      // The hit point lies on the wall's plane, which stands at the object's own x.
      EXPECT_NEAR(r.point.x, s.x0 > 0 ? 1000.0f : -1000.0f, 1.0f);
    }
  }
  // Ended, it no longer collides.
  objects.GetObject(0)->EndByEvent();
  EXPECT_EQ(GimmickGroundHeight(overBarrier, nullptr, false), kNoFloorHeight);
}

// The cameras' sweeps, as the stage registers them, meet the gimmick walls
// marked for the camera ("_wc") and pass the others.
TEST_F(GimmickTest, TheCamerasSweepsMeetOnlyTheWallsMarkedForTheCamera) {
  // The same two objects as in the field queries, but asked the way a camera asks.
  GimmickSource barrier = Object("barrier", 1000, 0), mirror = Object("mirror", -1000, 0);
  barrier.sections = {Section("Box", {0, 0, 0, 200, 200, 200})};
  mirror.sections = {Section("Box", {0, 0, 0, 200, 200, 200})};
  Build({barrier, mirror});
  Check(Vec4(0, 0, 0, 0));
  // A field that was never built: it has no walls of its own, so whatever is hit belongs to a
  // gimmick.
  CFieldCtrl field;
  // Registering the stage module replaces these hooks, so they are saved before that and put back
  // at the end.
  const CameraCollisionHooks saved = GetCameraCollisionHooks();
  RegisterStageModule();
  SetFieldCtrl(&field);
  SetFieldObjectCtrl(&objects);
  struct Sweep {
    float x0, x1;
    bool hit;
  };
  // From the target in front of each wall's face to an eye behind it.
  const Sweep sweeps[] = {{-900, -1100, true}, {1100, 900, false}, {100, -100, false}};
  for (const Sweep& s : sweeps) {
    Vec4 hit;
    // The sweep goes through the camera's hook and not to the gimmicks directly, so it also tests
    // how the stage connects the two.
    const std::uint32_t flags = camworld::SweepWall(&field, Vec4(s.x0, 50, 0, 1), Vec4(s.x1, 50, 0, 1), kCameraWallMask,
                                                    hit);
    EXPECT_EQ(flags != 0, s.hit) << s.x0;
    // Only the mirror's wall can be hit here, and it stands at x -1000.
    if (s.hit) EXPECT_NEAR(hit.x, -1000.0f, 1.0f);
  }
  // Takes the registration back before the local field goes out of scope, and sets up the last
  // check: the first sweep of the table, which did hit, must now find nothing.
  SetFieldCtrl(nullptr);
  Vec4 hit;
  EXPECT_EQ(camworld::SweepWall(&field, Vec4(-900, 50, 0, 1), Vec4(-1100, 50, 0, 1), kCameraWallMask, hit), 0u)
      << "nothing is hit without a registered field";
  SetCameraCollisionHooks(saved);
}

}  // namespace
