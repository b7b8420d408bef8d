// One spawned character's frame with the demo figure on its body slot: the
// update (time step, per-frame steps, movement sources, controllers) and the
// animate pass (motion step, pose, visibility, cast animate). The per-frame
// steps that later parts of the character fill are still the least ones, so
// this is the baseline they are compared against. Beside it, a state action
// started on the same figure and one frame of its effects and sound events.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "chara/chara_data.h"
#include "chara/party/story_playable.h"
#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/kmd/ckmo.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "lib/kmd_writer.h"

namespace {

struct SpawnedFigure {
  SpawnedFigure()
      : modelBytes(tools::WriteKmd(tools::DemoFigureModel())),
        idleBytes(tools::WriteKmo(tools::DemoFigureMotion("idle"))) {
    model.LoadInPlace(modelBytes.data(), modelBytes.size(), "figure");
    idle.LoadInPlace(idleBytes.data(), idleBytes.size(), "idle");
    chara.Init();
    const std::int32_t variants[3] = {0, 0, 1};
    chara.CreateModelSlots(3, nullptr, 0, variants);
    ModelSetup setup;
    InitModelSetup(&setup);
    setup.slot = 2;
    setup.model = &model;
    chara.CreateModel(setup);
    chara.GetModel(2, -1)->PlayMotion(&idle, true);
    chara.Setup(nullptr);
    chara.Spawn();
  }
  ~SpawnedFigure() { chara.Release(); }
  Bytes modelBytes, idleBytes;
  CKmd_Toon model;
  CKmo idle;
  CStoryPlayable chara;
};

void BM_CharacterFrame(benchmark::State& state) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  if (!memory) {
    state.SkipWithError("no memory regions");
    return;
  }
  SetFrameStep(1.0f);
  SpawnedFigure f;
  for (auto _ : state) {
    f.chara.Update(1.0f);
    f.chara.UpdateModels(1.0f);
    f.chara.ApplyPoses();
    f.chara.Animate();
    benchmark::DoNotOptimize(f.chara.GetMainMotionFrame());
  }
}
BENCHMARK(BM_CharacterFrame)->Unit(benchmark::kMicrosecond);

// The demo figure given an action table: neutral and walk rows on its idle
// motion, the walk carrying timed effects and sound events on its frames.
struct ActingFigure : SpawnedFigure {
  ActingFigure() {
    data = std::make_unique<CharaData>();
    ClearCharaData(data.get());
    data->motionLookup.motions[0][0] = &idle;
    for (int row : {0, 3}) {
      ActionRow& r = data->action.rows[row];
      r.links[0] = 0;
      const float play[4] = {0.0f, -1.0f, 1.0f, 4.0f};
      std::memcpy(&r.words[1], play, sizeof play);
    }
    data->action.refs.s1 = {{"se_step", 3}};
    data->action.store.assign(8, 0);
    auto add = [&](int list, const std::vector<std::int32_t>& words, int count) {
      ActionEventRecord& e = data->action.events[3];
      e.dataFlag = 1;
      e.lists[list].count = count;
      e.lists[list].entries.offset = static_cast<std::uint32_t>(data->action.store.size());
      const auto* b = reinterpret_cast<const std::uint8_t*>(words.data());
      data->action.store.insert(data->action.store.end(), b, b + words.size() * 4);
    };
    auto bits = [](float f) {
      std::int32_t w;
      std::memcpy(&w, &f, 4);
      return w;
    };
    std::vector<std::int32_t> timed, sounds;
    for (int i = 0; i < 8; ++i) {
      const std::int32_t t[5] = {0, bits(static_cast<float>(i)), bits(static_cast<float>(i + 4)), 5, 0};
      timed.insert(timed.end(), t, t + 5);
      std::int32_t s[20] = {0, bits(static_cast<float>(2 * i)), 0, -1, -1, -1, -1, -1, -1, -1, 0, bits(-2.0f)};
      s[12] = 0;
      for (int k = 13; k < 20; ++k) s[k] = -1;
      sounds.insert(sounds.end(), s, s + 20);
    }
    add(kActionTimedEffectList, timed, 8);
    add(kActionSoundList, sounds, 8);
    chara.SetCharaData(data.get());
    chara.ChangeState(0, 0, nullptr, -1, 0);
  }
  std::unique_ptr<CharaData> data;
};

// A state action started and one frame of its effects and sound events.
void BM_StateActionFrame(benchmark::State& state) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  if (!memory) {
    state.SkipWithError("no memory regions");
    return;
  }
  SetFrameStep(1.0f);
  ActingFigure f;
  float frame = 0.0f;
  for (auto _ : state) {
    f.chara.ChangeState(0, 0, nullptr, -1, 0);
    f.chara.PlayStateAction(1, 0, 0, nullptr);
    frame = frame >= 16.0f ? 0.0f : frame + 1.0f;
    f.chara.SetMainMotionFrames(frame, frame + 1.0f);
    f.chara.UpdateMotionEffects();
    f.chara.UpdateMotionEvents();
    benchmark::DoNotOptimize(f.chara.GetLastActionIndex());
  }
  if (f.chara.GetLastActionIndex() != 3 || f.chara.GetActionRecord() != &f.data->action.events[3])
    state.SkipWithError("the walk's action did not start");
}
BENCHMARK(BM_StateActionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
