// One frame of the camera manager with the follow camera: the character
// walks, the stick is idle, the follow camera runs its whole pipeline and its
// collision rays go through the stage's sweep seam, then the view goes to the
// shader constants.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "chara/character.h"
#include "chara/chara_module.h"
#include "graphics/camera/camera_manager.h"
#include "stage/cast_list.h"
#include "stage/stage_module.h"

namespace {

void BM_CameraManagerUpdateFollow(benchmark::State& state) {
  RegisterStageModule();
  RegisterCharaModule();
  CCharacter player;
  auto manager = std::make_unique<CameraManager>();
  manager->Init();
  manager->SetStage(GetCastList(0));
  manager->SetFollowTarget(&player, 0);
  manager->ResetToAuto();
  float t = 0;
  for (auto _ : state) {
    t += 0.01f;
    *player.GetPosition() = Vec4(400.0f * std::sin(t), 0, 400.0f * std::cos(t), 1);
    benchmark::DoNotOptimize(manager->Update());
  }
  manager->Release();
}
BENCHMARK(BM_CameraManagerUpdateFollow)->Unit(benchmark::kMicrosecond);

}  // namespace
