// One frame of the stage's pickups and gimmicks: 256 items resting (the
// player out of reach) or flying to the player, and 16 gimmicks out (barriers
// with their material animations and collision data) stepped, checked by the
// events, animated and listed; the time of a frame in microseconds.
#include <benchmark/benchmark.h>

#include <vector>

#include "asset/cat_archive.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "core/timer.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/field_data_writer.h"
#include "lib/gimmick_data_writer.h"
#include "lib/kmd_writer.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/field_collision.h"
#include "stage/field_object_ctrl.h"
#include "stage/item_ctrl.h"
#include "stage/stage_scene_hooks.h"

namespace {

CCast g_player;
CCatAsset g_pool;
CatSlot* g_pack = nullptr;
Bytes g_image, g_objects;

// Builds the smallest model the barrier needs here: three vertices, one triangle, one material,
// and a mesh whose draw words select the material before drawing.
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

bool Setup() {
  // The static makes heap and memory start-up run once per process, although both benchmarks call
  // Setup; later calls reuse the first result.
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  if (!memory) return false;
  SetFrameStep(1.0f);
  GetCollisionMeshSet().Init(32);
  if (!InitCastLists(300, 8)) return false;
  g_pool.MakeBuffDefault(1);
  CatWriter w;
  w.SetNameTable(48, 0);
  w.Add(kCatModels, "barrier", Triangle());
  w.Add(kCatRawData, "barrier_loop", tools::WriteGimmickMatAnim("loop", 60));
  tools::CollisionMeshSource mesh;
  tools::CollisionTriangleSource t;
  t.flags = kTriangleWall;
  t.v = {0, 0, 100, 0, 0, -100, 0, 200, -100};
  mesh.triangles = {t};
  w.Add(kCatParamTables, "barrier_w", tools::WriteCollisionMesh(mesh));
  // The archive bytes are kept at file scope, so they are still there after Setup returns.
  g_image = w.Build();
  g_pack = g_pool.GetCat("ASSET_ACTCOM");
  if (!CatLoadFromMemory("act.cat", g_pack, GetMemoryAreaManager().GetArea("BENCH_OBJECTS"), g_image.data(),
                         g_image.size()) ||
      !CatBind(g_pack))
    return false;
  StageFlowHooks flow;
  // The hook lambdas capture nothing and read the file-scope pointer and player instead, so they
  // answer with whatever those hold when called.
  flow.actionCommonCat = [] { return static_cast<const CatSlot*>(g_pack); };
  SetStageFlowHooks(flow);
  StagePartyHooks party;
  party.localPlayer = [] { return &g_player; };
  party.pickupPoint = [](Vec4* out) {
    *out = *g_player.GetPosition();
    return true;
  };
  SetStagePartyHooks(party);
  // The spawn callback answers 1 without creating anything and the other does nothing, so effects
  // add next to nothing to the measured frame.
  SetEventEffectHost({[](const EffectSpawnRequest&) { return 1; }, [](EffectHandle) {}});

  std::vector<tools::GimmickSource> gimmicks;
  for (int i = 0; i < 16; ++i) {
    tools::GimmickSource g;
    g.kind = "barrier";
    // Places the gimmicks on a 4 by 4 grid, 500 apart: i = 6 gives x = 2 * 500 = 1000 and z = 1 *
    // 500 = 500.
    g.position[0] = static_cast<float>(i % 4) * 500.0f;
    g.position[2] = static_cast<float>(i / 4) * 500.0f;
    tools::GimmickSectionSource box;
    box.tag = "Box";
    box.values = {0, 100, 0, 200, 200, 40};
    g.sections = {box};
    gimmicks.push_back(g);
  }
  g_objects = tools::WriteGimmickData(gimmicks);
  CFieldObjectCtrl& objects = GetStageFieldObjectCtrl();
  objects.Init(0);
  objects.Build(g_objects.data(), static_cast<int>(g_objects.size()), nullptr, "bench");
  SetFieldObjectCtrl(&objects);
  GetEventCtrl().Reset();
  return GetItemCtrl().Init(CItemCtrl::kStageCapacity);
}

// Undoes Setup so the next benchmark can call it again. The heap itself stays up, since Setup's
// static flag won't initialize it a second time.
void Teardown() {
  GetItemCtrl().Release();
  SetFieldObjectCtrl(nullptr);
  GetStageFieldObjectCtrl().Release();
  ReleaseCastLists();
  GetCollisionMeshSet().Shutdown();
  g_pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea("BENCH_OBJECTS");
  SetStageFlowHooks({});
  SetStagePartyHooks({});
  SetEventEffectHost({});
}

// Items and gimmicks move first, the event checks then see the new state, and animation follows.
// The draw copy comes last, so it is made after everything in the frame has been updated.
void Frame() {
  const Vec4* positions[1] = {g_player.GetPosition()};
  GetItemCtrl().Update(1.0f);
  CFieldObjectCtrl& objects = GetStageFieldObjectCtrl();
  objects.Step(1.0f);
  GimmicksCheckEnd(positions, 1, GetEventCtrl());
  GimmicksCheckAppear(positions, 1, GetEventCtrl());
  AnimateLiveList();
  objects.Animate();
  MakeDrawCopy();
}

// 256 counter pickups that never expire, spread over the stage.
void Fill(bool flying) {
  // Clearing first keeps a refill from adding to items still alive, so the count never goes past
  // 256 here.
  GetItemCtrl().ClearAll();
  // The items lie on a 16 by 16 grid, 100 apart: i = 37 gives x = 5 * 100 = 500 and z = 2 * 100 =
  // 200.
  for (int i = 0; i < 256; ++i) {
    const Vec4 at(static_cast<float>(i % 16) * 100.0f, 0, static_cast<float>(i / 16) * 100.0f, 0);
    CItemBase* item = GetItemCtrl().DropCounterItem(0, at);
    // A drop may return null, so the state is set only on an item that was really made.
    if (item && flying) item->SetState(kItemFlying);
  }
}

void BM_ItemsRestingAndGimmicksFrame(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no stage memory");
    return;
  }
  g_player.Init();
  // The item and gimmick grids end at z = 1500, so the player stays at least 48500 away from all
  // of them.
  g_player.SetPosition(Vec4(0, 0, 50000, 0));
  Fill(false);
  for (auto _ : state) Frame();
  state.counters["items"] = GetItemCtrl().GetLiveCount();
  Teardown();
}
BENCHMARK(BM_ItemsRestingAndGimmicksFrame)->Unit(benchmark::kMicrosecond);

void BM_ItemsFlyingAndGimmicksFrame(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no stage memory");
    return;
  }
  g_player.Init();
  // Far: the flights take many frames.
  g_player.SetPosition(Vec4(0, 0, 50000, 0));
  for (auto _ : state) {
    // The items are refilled outside the timing once the player has them all.
    if (GetItemCtrl().GetLiveCount() < 256) {
      // The test is for fewer than 256 live items, so a single collected item is enough to clear
      // and refill the whole set. The first fill also happens here, because nothing calls Fill
      // before the loop. Pausing the timer keeps these 256 drops out of the frame time.
      state.PauseTiming();
      Fill(true);
      state.ResumeTiming();
    }
    Frame();
  }
  Teardown();
}
BENCHMARK(BM_ItemsFlyingAndGimmicksFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
