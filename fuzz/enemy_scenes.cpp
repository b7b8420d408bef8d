// Enemy appearance data from arbitrary bytes (the first byte picks the data
// version: odd 101, even 100): the reader keeps inside the block, and the
// scenes it builds are armed and run their frames on a stage whose every
// spawn succeeds and whose ground is everywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"

namespace {

class FuzzStage : public EnemyStageContext {
 public:
  bool ConditionHolds(const StageEventCondition& c, const Vec4*) override { return c.kind != 3; }
  float FrameStep() const override { return 2.5f; }
  float GroundHeight(const Vec4& p) const override { return p.x > 0 ? 0.0f : -1e30f; }
  bool IsCharaLoaded(std::int32_t key, std::int32_t) const override { return (key & 1) == 0; }
  const CharaData* FindChara(std::int32_t) const override { return &data; }
  CPlayableCharacter* Spawn(const EnemySpawnRecord& r) override {
    if (r.entryIndex < 0 || r.entryIndex >= CEnemyScene::kEntries || !r.scene) std::abort();
    return (++spawns & 3) != 0 ? &body : nullptr;
  }
  bool LocalPlayerPosition(Vec4* out) const override {
    *out = Vec4(0, 0, 0, 0);
    return true;
  }
  CameraManager* Camera() const override { return nullptr; }
  CharaData data{};
  CPlayableCharacter body;
  int spawns = 0;
};

FuzzStage* g_stage = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  g_stage = new FuzzStage;
  ClearCharaData(&g_stage->data);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int32_t version = (data[0] & 1) ? 101 : 100;
  CEnemySceneCtrl scenes;
  scenes.Load(data + 1, size - 1, version, "fuzz");
  const Vec4 point(0, 0, 0, 0);
  for (int i = 0; i < scenes.GetCount() && i < 16; ++i) {
    CEnemyScene& s = *scenes.GetScene(i);
    if (s.CanStart(&point, *g_stage)) s.Arm();
    for (int f = 0; f < 12; ++f) {
      if (s.IsActive()) s.Update(*g_stage, i);
      if (s.IsStarted() && !s.IsCleared()) s.CheckCleared();
      if (EnemySceneEntry* e = s.Entry(0); e && e->alive > 0) --e->alive;
    }
    if (s.GetEntryCount() < 0 || s.GetEntryCount() > CEnemyScene::kEntries) std::abort();
  }
  return 0;
}
