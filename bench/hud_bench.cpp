// One frame of the quest HUD with every built module active, on the recording
// device: the first-pass banner step, the second-pass update (gauge panel
// from a full party report, the act menu open over play, the banners) and
// the draw submission (gauge panel, act menu, item window, 3-2-1 and START),
// from the demo data's action and quest-direction archives. And the combat
// marks of a busy frame: 100 damage numbers and 64 map markers updated and
// submitted.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/graphics/demo_shader_bank.h"
#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "graphics/shader_selection.h"
#include "hud/act_item_use.h"
#include "hud/act_menu.h"
#include "hud/damage_numbers.h"
#include "hud/field_map.h"
#include "hud/hud_controller.h"
#include "hud/hud_gauges.h"
#include "hud/quest_banners.h"
#include "hud/quest_counters.h"
#include "lib/byte_writer.h"
#include "lib/cat_memory_load.h"
#include "stage/quest_state.h"
#include "system/csystem.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace {

Bytes ReadArchive(const char* file) {
#ifdef GAME_BENCH_DEMO_DATA
  std::ifstream in(std::string(GAME_BENCH_DEMO_DATA) + "/data/ui/" + file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
#else
  (void)file;
  return {};
#endif
}

bool LoadInto(CatSlot* slot, const char* file, MemoryArea* area, const Bytes& bytes) {
  return slot && !bytes.empty() && CatLoadFromMemory(file, slot, area, bytes.data(), bytes.size()) &&
         CatBindUiModels(slot);
}

// The recording device with the demo shader bank; false (the run skipped)
// without them.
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

void BM_HudFrame(benchmark::State& state) {
  if (!StartRecordingDevice(state)) return;
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  SelectFrameRate(0);
  SetFrameStep(1.0f);
  UiGroupSetup();
  SetupUiCamera();
  UpdateUiCamera();
  MemoryArea* area = GetMemoryAreaManager().CreateArea("HUD_BENCH", 0x100000, 0x1000000, 0x100000, 0);
  const Bytes action = ReadArchive("action.cat");
  const Bytes direc = ReadArchive("quest_direc.cat");
  if (!LoadInto(GetActionUiCat(), "action.cat", area, action) ||
      !LoadInto(GetQuestDirecAsset(), "quest_direc.cat", area, direc)) {
    state.SkipWithError("the demo data's action or quest-direction archive is missing");
  } else {
    SetOnlineFlag(false);
    InitGameRecord(false);
    for (int s = 0; s < 3; ++s) {
      ItemRecord* r = GetItemRecord(s + 1);
      r->count = r->placed = 3;
      *GetItemSlotCell(s) = static_cast<int16_t>(s + 1);
    }
    RebuildItemSlots();
    ResetHud();
    GetHudGauges().Prepare();
    BindHud();
    SetupHudForQuest();
    StartCountdownBanner();
    GetQuestBannerSet().start.Begin();
    SetHudMode(kHudModePlay);
    OpenActMenu();
    GetActItemUse().Open();
    HudGaugeRecord r;
    r.maxHp = 600;
    r.specialMax = r.cornerMax = 100;
    gfx::Device* dev = GetRenderDevice();
    int frame = 0;
    for (auto _ : state) {
      r.hp = 300 + frame % 300;
      r.special = frame % 100;
      r.corner = 100;
      SetPlayerGaugeRecord(0, r);
      SetChargeValue(true, 30 + frame % 70);
      ClearStatusIcons();
      for (int i = 0; i < kHudStatusIcons; ++i) SetStatusIcon(i, i % 2 == 0);
      TickHud();
      UpdateHud();
      DrawHud();
      // The executor keeps up: its work counts too (the recording log is emptied).
      dev->TakeRecording();
      AdvanceVertexRing();
      ++frame;
    }
    // The share of the 16.67 ms frame one HUD frame takes, in percent.
    state.counters["share_of_frame_%"] = benchmark::Counter(
        0.016667 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ReleaseHud();
  }
  UiGroupTeardown();
  GetMemoryAreaManager().DestroyArea("HUD_BENCH");
  ReleaseUiCamera();
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

void BM_CombatMarks(benchmark::State& state) {
  if (!StartRecordingDevice(state)) return;
  SetFrameStep(1.0f);
  UiGroupSetup();
  MemoryArea* area = GetMemoryAreaManager().CreateArea("HUD_BENCH", 0x100000, 0x1000000, 0x100000, 0);
  const Bytes action = ReadArchive("action.cat");
  if (!LoadInto(GetActionUiCat(), "action.cat", area, action)) {
    state.SkipWithError("the demo data's action archive is missing");
  } else {
    // Identity camera: world (x, y) in -1..1 is on screen at depth 0.5.
    SetHudStageMatrices(Mat44Identity(), Mat44Identity());
    DamageNumberSet& numbers = GetDamageNumberSet();
    numbers.Reset();
    numbers.Bind();
    FieldMap& map = GetFieldMap();
    map.Reset();
    map.Load();
    map.LoadBoundsForTest(128, 128, MapBinRecord{-1600, -1600, 1600, 1600, 2});
    int owners[kDamageNumberSlots];
    gfx::Device* dev = GetRenderDevice();
    int frame = 0;
    for (auto _ : state) {
      // A tenth of the numbers restart each frame, so all 100 stay live.
      for (int i = frame % 10; i < kDamageNumberSlots; i += 10) {
        const float f = static_cast<float>(i) / kDamageNumberSlots;
        numbers.Request(Vec4(f * 1.6f - 0.8f, 0.5f - f, 0.5f, 1), 100 + i * 37, i % 2, &owners[i]);
      }
      for (int i = 0; i < kHudMarkerCapacity; ++i)
        AddHudMarker(1 + i % 7, Vec4(static_cast<float>(i * 50 - 1600), 0, static_cast<float>(1600 - i * 50), 1));
      numbers.Update();
      map.Update();
      numbers.Draw();
      map.Draw();
      dev->TakeRecording();
      AdvanceVertexRing();
      ++frame;
    }
    map.Release();
    numbers.Reset();
  }
  UiGroupTeardown();
  GetMemoryAreaManager().DestroyArea("HUD_BENCH");
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}
BENCHMARK(BM_CombatMarks)->Unit(benchmark::kMicrosecond);

}  // namespace
