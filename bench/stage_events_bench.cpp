// One frame of the stage event manager online: 64 areas (check areas, and
// turned item, state and menu areas) tested against the positions of four
// players, who stand outside every area (each area is tested for each
// player) or all inside one item area; the time of a frame in microseconds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lib/stage_event_writer.h"
#include "stage/event_ctrl.h"
#include "stage/event_hooks.h"
#include "stage/quest_state.h"

namespace {

CCast g_players[4];

void BuildStage() {
  std::vector<tools::StageEventSource> areas;
  const char* const types[4] = {"AreaCheck", "AreaItem", "AreaState", "AreaMenu"};
  const char* const actions[4] = {"ItemOut", "ItemOut", "StateChange", "WarpMenu"};
  for (int i = 0; i < 64; ++i) {
    tools::StageEventSource e;
    e.type = std::string(types[i % 4]) + std::to_string(i);
    e.position[0] = static_cast<float>(i % 8) * 400.0f;
    e.position[2] = static_cast<float>(i / 8) * 400.0f;
    e.rotation[1] = static_cast<float>(i * 17 % 360);
    e.scale[0] = e.scale[1] = e.scale[2] = 200.0f;
    tools::EventActionSource a;
    a.name = actions[i % 4];
    a.ints = {i % 4 == 2 ? 5 : 1};
    a.condition = {0, 0, 0, ""};
    e.actions = {a};
    areas.push_back(e);
  }
  static Bytes data;
  data = tools::WriteStageEvents(areas);
  CEventCtrl& events = GetEventCtrl();
  events.Release();
  events.Reset();
  events.ReadEvents(StageEventContext{data.data(), static_cast<std::int32_t>(data.size()), nullptr, "bench"}, 0);
  events.PostRead();
}

void Setup(float x, float z) {
  StageEventHooks hooks;
  hooks.partyMember = [](int slot) -> CCast* { return &g_players[slot]; };
  SetStageEventHooks(hooks);
  SetEventEffectHost({[](const EffectSpawnRequest&) { return 1; }, [](EffectHandle) {}});
  SetOnlineFlag(true);
  for (int i = 0; i < 4; ++i) {
    g_players[i].Init();
    g_players[i].SetPosition(Vec4(x + static_cast<float>(i) * 10.0f, 0.0f, z, 1.0f));
  }
  BuildStage();
}

void Teardown() {
  GetEventCtrl().Release();
  GetEventCtrl().Reset();
  SetStageEventHooks({});
  SetEventEffectHost({});
  SetOnlineFlag(false);
}

void BM_StageEventFrameOutsideEveryArea(benchmark::State& state) {
  Setup(-5000.0f, -5000.0f);
  for (auto _ : state) GetEventCtrl().Update(1.0f);
  Teardown();
}
BENCHMARK(BM_StageEventFrameOutsideEveryArea)->Unit(benchmark::kMicrosecond);

void BM_StageEventFrameInsideAnItemArea(benchmark::State& state) {
  Setup(400.0f, 0.0f);  // area 1, an item area
  for (auto _ : state) GetEventCtrl().Update(1.0f);
  Teardown();
}
BENCHMARK(BM_StageEventFrameInsideAnItemArea)->Unit(benchmark::kMicrosecond);

}  // namespace
