// One stage frame of the fighters on the demo data: 4 party bodies ("n00")
// and 30 enemies ("en01_00") spawned through the enemy manager, on a
// generated field (a wavy floor with a wall ring) registered as the stage's,
// so that every body walks, falls and slides against its collision meshes.
// The enemies' brains see the party bodies in the party's slots and chase
// and strike them. A frame is the manager's update (each enemy's brain,
// state machine and body), each enemy's model and pose step as the stage's
// motion worker runs it, the party bodies' update, models and poses, the
// stage's cast passes (contact, post, attack), the live list's animation and
// draw copy, and the stage's three cast draw passes on the recording device
// with the game's model programs. The figure is read against the 16.67 ms of
// a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "../tests/graphics/demo_shader_bank.h"
#include "base/log.h"
#include "chara/brain/brain.h"
#include "demo_chara_cats.h"
#include "chara/chara_data.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "chara/party/story_playable.h"
#include "core/heap.h"
#include "core/name_hash.h"
#include "core/region.h"
#include "core/timer.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "lib/field_data_writer.h"
#include "stage/cast_list.h"
#include "stage/field_collision.h"
#include "stage/field_ctrl.h"
#include "system/csystem.h"

namespace {

constexpr int kPartyBodies = 4;
constexpr int kEnemies = 30;

// A field of 63 x 63 quads of 100 units (a wavy floor, a wall ring) with a
// flat height grid, registered as the stage's field for the frame's queries.
class BenchField {
 public:
  static constexpr int kSide = 63;
  static constexpr float kQuad = 100.0f;
  BenchField() {
    const Bytes mesh = tools::WriteCollisionMesh(tools::GeneratedFloorMesh(kSide, 100.0f, kQuad));
    tools::HeightGridSource g;
    g.cellSizeX = g.cellSizeZ = 100;
    const std::uint32_t cells = static_cast<std::uint32_t>(kSide * kQuad / 100.0f) + 1;
    g.layers = {{0, 0, cells, cells, std::vector<std::uint16_t>(cells * cells, 5),
                 std::vector<std::uint8_t>(cells * cells, 1)}};
    const Bytes grid = tools::WriteHeightGrid(g);
    meshImage_.resize((mesh.size() + 3) / 4);
    gridImage_.resize((grid.size() + 3) / 4);
    std::memcpy(meshImage_.data(), mesh.data(), mesh.size());
    std::memcpy(gridImage_.data(), grid.data(), grid.size());
    GetCollisionMeshSet().Init(32);
    field_.Init(1);
    part_.Init();
    field_.AddAt(&part_, 0);
    part_.SetWorldMatrix(Mat44Identity());
    field_.RegisterStageMesh(kFieldSweepWall, meshImage_.data(), mesh.size(), "bench_W");
    field_.RegisterStageMesh(kFieldSweepFloor, meshImage_.data(), mesh.size(), "bench_G");
    field_.BindStageGrid(gridImage_.data(), grid.size(), "bench_I");
    SetFieldCtrl(&field_);
  }
  ~BenchField() {
    SetFieldCtrl(nullptr);
    field_.Release();
    GetCollisionMeshSet().Shutdown();
  }
  float GroundHeight(const Vec4& at) const { return field_.FieldGroundHeight(at, nullptr); }

 private:
  std::vector<std::uint32_t> meshImage_, gridImage_;
  CFieldCtrl field_;
  CField part_;
};

// The party bodies stand in the party's four slots for the enemies' brains.
std::vector<CCharacter*> g_partySlots;
bool BenchSlotActive(int slot) { return slot >= 0 && slot < static_cast<int>(g_partySlots.size()); }
CCharacter* BenchSlotCharacter(int slot) { return BenchSlotActive(slot) ? g_partySlots[slot] : nullptr; }

// The stage's field that knows the one enemy kind.
class BenchStage : public EnemyStageContext {
 public:
  bool IsBlocked() const override { return false; }
  int StateWord() const override { return 0; }
  float FrameStep() const override { return 1.0f; }
  float GroundHeight(const Vec4& at) const override { return field->GroundHeight(at); }
  bool LocalPlayerPosition(Vec4* out) const override {
    if (g_partySlots.empty()) return false;
    *out = *g_partySlots.front()->GetPosition();
    return true;
  }
  bool IsCharaLoaded(std::int32_t, std::int32_t) const override { return true; }
  const CharaData* FindChara(std::int32_t key) const override {
    return key == static_cast<std::int32_t>(NameHash("en01_00")) ? enemy : nullptr;
  }
  CameraManager* Camera() const override { return camera; }
  void CountKindDefeat(std::int32_t) override {}
  void MarkKindEngaged(std::int32_t) override {}

  const CharaData* enemy = nullptr;
  CameraManager* camera = nullptr;
  const BenchField* field = nullptr;
};

// The recording device with the game's model programs; false (the run
// skipped) without them.
bool StartRecordingDevice(benchmark::State& state) {
  SetRenderBackendForTest(gfx::BackendKind::Recording);
  SetBackBufferSize(960, 544);
  std::string error;
  if (CreateRenderDevice() == 0 && LoadDemoShaderBank(&error, true)) return true;
  state.SkipWithError(("no device or shader bank: " + error).c_str());
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
  return false;
}

void StopRecordingDevice() {
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}

void BM_PartyAndEnemiesFrame(benchmark::State& state) {
  if (!(CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit()))) {
    state.SkipWithError("no memory");
    return;
  }
  SetFrameStep(1.0f);
  if (!StartRecordingDevice(state)) return;
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  bench_chara::DemoCharaCats cats("ENEMY_BENCH");
  CharaArchives player, enemy;
  enemy.main = cats.Load("ENMAIN", "en01_00.cat");
  enemy.motion = cats.Load("ENMOTION", "en01_00_cmn.cat");
  if (!cats.LoadPlayer(&player) || !enemy.main || !enemy.motion) {
    LogSetLevel(level);
    state.SkipWithError("no demo data for \"n00\" and \"en01_00\"");
    StopRecordingDevice();
    return;
  }
  auto playerData = std::make_unique<CharaData>();
  auto enemyData = std::make_unique<CharaData>();
  BuildCharaData(playerData.get(), player, true, "n00");
  BuildCharaData(enemyData.get(), enemy, false, "en01_00");

  auto camera = std::make_unique<CameraManager>();
  auto field = std::make_unique<BenchField>();
  InitCastLists(128, 128);
  BenchStage stage;
  stage.enemy = enemyData.get();
  stage.camera = camera.get();
  stage.field = field.get();
  const AiWorldQueries slots{BenchSlotActive, BenchSlotCharacter, nullptr, nullptr};
  SetAiWorldQueries(&slots);
  auto manager = std::make_unique<EnemyManager>();
  // The region is cut from its start and only given back whole, as the
  // scene's reset does before each stage.
  RegionReset(5);
  manager->Reset();
  manager->Setup(camera.get());
  manager->SetStageContext(&stage);
  manager->Start();
  std::vector<std::unique_ptr<CStoryPlayable>> party;
  g_partySlots.clear();
  for (int i = 0; i < kPartyBodies; ++i) {
    auto body = std::make_unique<CStoryPlayable>();
    body->Init();
    body->SetCharaData(playerData.get());
    body->BindParts();
    body->SetUp(NameHash("n00"), nullptr, nullptr);
    body->SetPosition(Vec4(2000.0f + static_cast<float>(i) * 150.0f, 0, 1500.0f, 1));
    body->Spawn();
    g_partySlots.push_back(body.get());
    party.push_back(std::move(body));
  }

  int spawned = 0;
  for (int i = 0; i < kEnemies; ++i) {
    EnemySpawnRecord r{};
    r.charaKey = static_cast<std::int32_t>(NameHash("en01_00"));
    r.variant = 1;
    r.syncKey = i;
    r.dropKind = -1;
    r.position = Vec4(1700.0f + static_cast<float>(i % 6) * 200.0f, 0, 2100.0f + static_cast<float>(i / 6) * 200.0f, 1);
    r.scale = Vec4(1, 1, 1, 1);
    r.context = &stage;
    spawned += manager->Spawn(&r) ? 1 : 0;
  }
  LogSetLevel(level);
  if (spawned != kEnemies || !manager->GetSlot(0).GetWorkMemory()) {
    state.SkipWithError("not every enemy found a slot with its work memory");
  } else {
    CCastCtrl& live = *GetCastList(0);
    // How far the enemies stand from the party's leader, on average: the
    // brains chase it, so the figure drops from the start.
    const auto meanDistance = [&] {
      const Vec4& leader = *party.front()->GetPosition();
      double sum = 0;
      int n = 0;
      for (int slot = 0; slot < EnemyManager::kSlots; ++slot)
        if (const CCharacter* e = manager->LiveBody(slot)) {
          sum += std::hypot(e->GetPosition()->x - leader.x, e->GetPosition()->z - leader.z);
          ++n;
        }
      return n ? sum / n : 0.0;
    };
    state.counters["distance_start"] = meanDistance();
    for (auto _ : state) {
      manager->Update(1.0f);
      for (int slot = 0; slot < EnemyManager::kSlots; ++slot) manager->UpdateOne(slot, 1.0f);
      for (auto& body : party) {
        body->Update(1.0f);
        RegisterLiveCast(body.get());
        body->UpdateModels(1.0f);
        body->ApplyPoses();
      }
      live.ContactPass();
      live.PostPass();
      live.AttackPass();
      SetCastListsCamera(camera->GetActiveCamera());
      AnimateLiveList();
      MakeDrawCopy();
      DrawCastList();
      DrawCastListPass2();
      DrawCastListPass3();
      CountdownCastList();
      // The executor keeps up: its work counts too (the recording log is
      // emptied, which waits for it), and the next frame writes the other
      // half of the vertex ring as after a present.
      GetRenderDevice()->TakeRecording();
      AdvanceVertexRing();
    }
    state.counters["enemies"] = static_cast<double>(manager->CountAlive());
    state.counters["distance_end"] = meanDistance();
    // The time of one frame's work over the 1/60 s a frame has.
    state.counters["frame_share"] = benchmark::Counter(
        1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  manager->Release();
  manager.reset();
  for (auto& body : party) body->Release();
  party.clear();
  g_partySlots.clear();
  SetAiWorldQueries(nullptr);
  ReleaseCastLists();
  field.reset();
  StopRecordingDevice();
}

}  // namespace

BENCHMARK(BM_PartyAndEnemiesFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
