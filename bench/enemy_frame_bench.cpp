// One stage frame of the fighters on the demo data: 4 party bodies ("n00")
// and 30 enemies ("en01_00") spawned through the enemy manager. A frame is
// the manager's update (each enemy's brain, state machine and body), each
// enemy's model and pose step as the stage's motion worker runs it, and the
// party bodies' update, models and poses. The enemies' brains find no party
// slot to chase (no party is formed), so they face and pause; the figure is
// read against the 16.67 ms of a frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/log.h"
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

namespace {

constexpr int kPartyBodies = 4;
constexpr int kEnemies = 30;

// A stage of open ground that knows the one enemy kind.
class BenchStage : public EnemyStageContext {
 public:
  bool IsBlocked() const override { return false; }
  int StateWord() const override { return 0; }
  float FrameStep() const override { return 1.0f; }
  float GroundHeight(const Vec4&) const override { return 0.0f; }
  bool IsCharaLoaded(std::int32_t, std::int32_t) const override { return true; }
  const CharaData* FindChara(std::int32_t key) const override {
    return key == static_cast<std::int32_t>(NameHash("en01_00")) ? enemy : nullptr;
  }
  CameraManager* Camera() const override { return camera; }
  void CountKindDefeat(std::int32_t) override {}
  void MarkKindEngaged(std::int32_t) override {}

  const CharaData* enemy = nullptr;
  CameraManager* camera = nullptr;
};

void BM_PartyAndEnemiesFrame(benchmark::State& state) {
  if (!(CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit()))) {
    state.SkipWithError("no memory");
    return;
  }
  SetFrameStep(1.0f);
  // Without a device the models' textures are refused, noisily; the frame's
  // work does not draw.
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  bench_chara::DemoCharaCats cats("ENEMY_BENCH");
  CharaArchives player, enemy;
  enemy.main = cats.Load("ENMAIN", "en01_00.cat");
  enemy.motion = cats.Load("ENMOTION", "en01_00_cmn.cat");
  if (!cats.LoadPlayer(&player) || !enemy.main || !enemy.motion) {
    LogSetLevel(level);
    state.SkipWithError("no demo data for \"n00\" and \"en01_00\"");
    return;
  }
  auto playerData = std::make_unique<CharaData>();
  auto enemyData = std::make_unique<CharaData>();
  BuildCharaData(playerData.get(), player, true, "n00");
  BuildCharaData(enemyData.get(), enemy, false, "en01_00");

  auto camera = std::make_unique<CameraManager>();
  BenchStage stage;
  stage.enemy = enemyData.get();
  stage.camera = camera.get();
  auto manager = std::make_unique<EnemyManager>();
  // The region is cut from its start and only given back whole, as the
  // scene's reset does before each stage.
  RegionReset(5);
  manager->Reset();
  manager->Setup(camera.get());
  manager->SetStageContext(&stage);
  manager->Start();
  std::vector<std::unique_ptr<CStoryPlayable>> party;
  for (int i = 0; i < kPartyBodies; ++i) {
    auto body = std::make_unique<CStoryPlayable>();
    body->Init();
    body->SetCharaData(playerData.get());
    body->BindParts();
    body->SetUp(NameHash("n00"), nullptr, nullptr);
    body->SetPosition(Vec4(static_cast<float>(i) * 150.0f, 0, 0, 1));
    body->Spawn();
    party.push_back(std::move(body));
  }

  int spawned = 0;
  for (int i = 0; i < kEnemies; ++i) {
    EnemySpawnRecord r{};
    r.charaKey = static_cast<std::int32_t>(NameHash("en01_00"));
    r.variant = 1;
    r.syncKey = i;
    r.dropKind = -1;
    r.position = Vec4(static_cast<float>(i % 6) * 200.0f, 0, 600.0f + static_cast<float>(i / 6) * 200.0f, 1);
    r.scale = Vec4(1, 1, 1, 1);
    r.context = &stage;
    spawned += manager->Spawn(&r) ? 1 : 0;
  }
  LogSetLevel(level);
  if (spawned != kEnemies || !manager->GetSlot(0).GetWorkMemory()) {
    state.SkipWithError("not every enemy found a slot with its work memory");
  } else {
    for (auto _ : state) {
      manager->Update(1.0f);
      for (int slot = 0; slot < EnemyManager::kSlots; ++slot) manager->UpdateOne(slot, 1.0f);
      for (auto& body : party) {
        body->Update(1.0f);
        body->UpdateModels(1.0f);
        body->ApplyPoses();
      }
    }
    state.counters["enemies"] = static_cast<double>(manager->CountAlive());
    // The time of one frame's work over the 1/60 s a frame has.
    state.counters["frame_share"] = benchmark::Counter(
        1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  manager->Release();
  manager.reset();
  for (auto& body : party) body->Release();
  party.clear();
}

}  // namespace

BENCHMARK(BM_PartyAndEnemiesFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
