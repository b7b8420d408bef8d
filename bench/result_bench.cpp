// The quest result screen: experience counting of one panel through several
// levels, and one frame of the result page (the page update and the draw
// submission of the main page with its list, panels and icons, the rank
// emblem and the prompt) on the recording device, from the demo data's
// result archive.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/graphics/demo_shader_bank.h"
#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "gamedata/chara_params.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "graphics/shader_selection.h"
#include "hud/quest_results.h"
#include "hud/result_flow.h"
#include "lib/byte_writer.h"
#include "lib/cat_memory_load.h"
#include "lib/database_writer.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "system/csystem.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace {

// A file that cannot be opened gives empty Bytes, not an error; the page benchmark tests for that
// and skips itself.
Bytes ReadArchive(const char* file) {
#ifdef GAME_BENCH_DEMO_DATA
  std::ifstream in(std::string(GAME_BENCH_DEMO_DATA) + "/data/ui/" + file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
#else
  (void)file;
  // Without the demo data path the result is empty too, so the build still succeeds and the page
  // benchmark reports an error when run.
  return {};
#endif
}

std::int32_t K(const char* s) { return static_cast<std::int32_t>(NameHash(s)); }

// A character whose levels need 100, 90, 135 and 45 in turn.
Bytes LevelTable() {
  CharaParamSource n00;
  n00.base = {K("n00"), 70, 30.0f, 200, 50};
  // The first number of each row is the experience that level needs. Counting 400 points from
  // level 1 leaves 300, 210, 75 and then 30, so the count crosses all four rows with 30 points
  // over.
  n00.levels = {{100, 1, 0, 0, 0, 0, 0}, {90, 2, 0, 0, 0, 0, 0}, {135, 3, 0, 0, 0, 0, 0}, {45, 4, 0, 0, 0, 0, 0}};
  return BuildCharaParamTable({n00});
}

// 400 points from level 1, frame by frame: 190 frames and four levels.
void BM_ResultExpCounting(benchmark::State& state) {
  InitGameRecord(false);
  const Bytes table = LevelTable();
  // The table is a local declared outside the loop, so the bound pointer stays valid until the
  // unbind after the last iteration.
  BindCharaParamTable(table.data(), static_cast<int>(table.size()));
  for (auto _ : state) {
    CharaSaveRecord* r = GetCharaSaveRecord(0);
    // Each iteration starts again from level 1 with no experience, so all of them count through
    // the same four levels.
    r->level = 1;
    r->experience = 0;
    ResultExpCounter counter;
    counter.Open(0, 400);
    while (!counter.IsDone()) benchmark::DoNotOptimize(counter.Step());
    benchmark::DoNotOptimize(counter.Counted());
  }
  UnbindCharaParamTable();
}
BENCHMARK(BM_ResultExpCounting)->Unit(benchmark::kMicrosecond);

void BM_ResultPageFrame(benchmark::State& state) {
  SetRenderBackendForTest(gfx::BackendKind::Recording);
  SetBackBufferSize(960, 544);
  std::string error;
  // When the device cannot be created the shader bank is not tried and the error text stays empty.
  // This early exit undoes only the device and the backend choice, as the interface is not set up
  // yet.
  if (CreateRenderDevice() != 0 || !LoadDemoShaderBank(&error, true)) {
    state.SkipWithError(("no device or shader bank: " + error).c_str());
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    return;
  }
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  SelectFrameRate(0);
  SetFrameStep(1.0f);
  UiGroupSetup();
  SetupUiCamera();
  UpdateUiCamera();
  MemoryArea* area = GetMemoryAreaManager().CreateArea("RESULT_BENCH", 0x100000, 0x1000000, 0x100000, 0);
  const Bytes result = ReadArchive("result_ui.cat");
  // A failed load does not return: the interface, camera and memory area exist by now, and both
  // branches share the teardown at the end.
  CatSlot* slot = GetResultUiAsset();
  if (!slot || result.empty() || !CatLoadFromMemory("result_ui.cat", slot, area, result.data(), result.size()) ||
      !CatBindUiModels(slot)) {
    state.SkipWithError("the demo data's result archive is missing");
  } else {
    InitGameRecord(false);
    SetOnlineFlag(false);
    SetPartySlot(0, 0, 0);
    SetPartySlot(1, 1, 1);
    SetPartyCount(2);
    RecordPartySize();
    QuestRecord q{};
    std::snprintf(q.name, sizeof q.name, "%s", "act_s001");
    q.credits = 500;
    // The quest table's bytes live only in this branch, so the table is unbound before the branch
    // ends.
    const Bytes quests = BuildQuestTable({q});
    BindQuestTable(quests.data(), static_cast<int>(quests.size()));
    SetQuestIndex(0);
    SetQuestOutcome(kQuestCleared);
    ClearAllPending();
    for (int i = 0; i < 12; ++i) AddPending(4, i);
    QuestResultScreen& s = GetQuestResultScreen();
    s.Init();
    s.Load();
    s.Open();
    Mat44 view, proj;
    GetUiViewMatrix(view);
    GetUiProjMatrix(proj);
    gfx::Device* dev = GetRenderDevice();
    // The page is opened once, so the iterations time successive frames of one open screen, not
    // its loading.
    for (auto _ : state) {
      s.Update();
      s.DrawWith(view, proj);
      // Taking the recording each frame keeps the recorded commands from piling up over the
      // iterations; its cost is part of the measured time.
      dev->TakeRecording();
      AdvanceVertexRing();
    }
    // The screen is released while the quest table, memory area and device it was set up with
    // still exist.
    s.Release();
    ClearAllPending();
    SetQuestOutcome(kQuestRunning);
    UnbindQuestTables();
  }
  UiGroupTeardown();
  GetMemoryAreaManager().DestroyArea("RESULT_BENCH");
  ReleaseUiCamera();
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}
BENCHMARK(BM_ResultPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
