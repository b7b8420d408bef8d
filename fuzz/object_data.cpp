// A stage's object data from arbitrary bytes: the reader keeps inside the
// section, the gimmicks it builds from a small kind pack come out, step,
// answer floor and wall queries, take hits, end, reset and are released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/field_data_writer.h"
#include "lib/gimmick_data_writer.h"
#include "lib/kmd_writer.h"
#include "stage/collision_data.h"
#include "stage/event_ctrl.h"
#include "stage/field_collision.h"
#include "stage/field_object_ctrl.h"
#include "stage/stage_scene_hooks.h"

namespace {

CCatAsset g_pool;
CatSlot* g_pack = nullptr;
Bytes g_image;
EffectHandle g_next = 0;

Bytes Triangle() {
  tools::KmdSource s;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.indices = {0, 1, 2};
  s.ranges = {{1, 0}};
  tools::KmdMaterialSource m;
  m.name = "mt";
  m.shader = "SOLD";
  s.materials = {m};
  tools::KmdMeshSource mesh;
  mesh.boxMax = Vec4(1, 1, 0, 1);
  mesh.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawTriangles, 0)};
  s.meshes = {mesh};
  return tools::WriteKmd(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  CMemory::HeapInit();
  MemoryInit();
  GetCollisionMeshSet().Init(32);
  g_pool.MakeBuffDefault(1);
  // Kinds "barrier" (animations, wall and floor meshes, a camera grid),
  // "crate" (breakable by its texture) and "door" (drawn without fade).
  CatWriter w;
  w.SetNameTable(48, 0);
  for (const char* name : {"barrier", "crate", "door_a"}) w.Add(kCatModels, name, Triangle());
  w.Add(kCatRawData, "barrier_in", tools::WriteGimmickMatAnim("in", 3));
  w.Add(kCatRawData, "barrier_loop", tools::WriteGimmickMatAnim("loop", 4));
  w.Add(kCatRawData, "barrier_out", tools::WriteGimmickMatAnim("out", 3));
  tools::CollisionMeshSource mesh;
  tools::CollisionTriangleSource t;
  t.flags = kTriangleWall | kTriangleFloor;
  t.v = {0, 0, 100, 0, 0, -100, 0, 200, -100};
  mesh.triangles = {t};
  w.Add(kCatParamTables, "barrier_w", tools::WriteCollisionMesh(mesh));
  w.Add(kCatParamTables, "barrier_g", tools::WriteCollisionMesh(mesh));
  tools::HeightGridSource grid;
  grid.originX = grid.originZ = -100;
  grid.layers = {{-100, -100, 2, 2, std::vector<std::uint16_t>(4, 150), std::vector<std::uint8_t>(4, 1)}};
  w.Add(kCatParamTables, "barrier_ic", tools::WriteHeightGrid(grid));
  g_image = w.Build();
  g_pack = g_pool.GetCat("ASSET_ACTCOM");
  if (!CatLoadFromMemory("act.cat", g_pack, GetMemoryAreaManager().GetArea("FUZZ_OBJECTS"), g_image.data(),
                         g_image.size()) ||
      !CatBind(g_pack))
    std::abort();
  // The pack lives for the whole run; it is let go at exit.
  std::atexit([] {
    g_pool.ReleaseAll();
    GetCollisionMeshSet().Shutdown();
  });
  StageFlowHooks flow;
  flow.actionCommonCat = [] { return static_cast<const CatSlot*>(g_pack); };
  SetStageFlowHooks(flow);
  // No effect runtime here: handles are counted, not drawn.
  SetEventEffectHost({[](const EffectSpawnRequest&) { return g_next++ & 0xffff; }, [](EffectHandle) {}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7fffffff) return 0;
  CFieldObjectCtrl objects;
  objects.Init(0);
  objects.Build(data, static_cast<int>(size), nullptr, "fuzz");
  SetFieldObjectCtrl(&objects);
  CEventCtrl& events = GetEventCtrl();
  events.Reset();
  for (int i = 0; i < objects.GetObjectCount() && i < 16; ++i) {
    CObjectBase* o = objects.GetObject(i);
    const Vec4 at = *o->GetPosition();
    const Vec4* positions[1] = {&at};
    for (int f = 0; f < 3; ++f) {
      GimmicksCheckEnd(positions, 1, events);
      GimmicksCheckAppear(positions, 1, events);
      objects.Step(1.0f);
    }
    GimmickGroundHeight(at, nullptr, (i & 1) != 0);
    CollisionResult r;
    GimmickSweepBothEnds(&r, Vec4(at.x - 300, at.y + 50, at.z, 0), Vec4(at.x + 300, at.y + 50, at.z, 0),
                         kFieldSweepWall, nullptr, 0, false);
    o->IsDrawnFrom(Vec4(at.x, at.y + 50, at.z + 500, 0));
    o->EndByEvent();
    o->Break();
  }
  objects.ResetAll();
  SetFieldObjectCtrl(nullptr);
  objects.Release();
  GetCollisionMeshSet().ForgetAll();
  return 0;
}
