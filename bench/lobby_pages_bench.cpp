// One frame of the lobby's search results with six rooms, on the recording
// device: the frame's input (the cursor moves down, wrapping), the widgets'
// animation and placement, and the draw of the frame, the six rows, their
// password marks and every text, from the demo data's lobby archive. Run it
// beside BM_LayoutWidgetFrame/120 to compare the two in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "../tests/graphics/demo_shader_bank.h"
#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "graphics/shader_selection.h"
#include "lib/byte_writer.h"
#include "lib/cat_memory_load.h"
#include "net/lobby_pages.h"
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

// Six rooms found, every other one with a password; nothing else happens.
class SixRooms final : public net::LobbyPageFlow {
 public:
  SixRooms() {
    for (int i = 0; i < net::kRoomListMax; ++i) {
      net::RoomListEntry& e = rooms_[i];
      std::snprintf(e.room_name, sizeof e.room_name, "ROOM %d", i + 1);
      std::snprintf(e.owner_name, sizeof e.owner_name, "player%d", i + 1);
      e.has_password = i % 2;
      e.settings.rank_max = 9;
      e.settings.password_mode = e.has_password ? 2 : 1;
      e.settings.target = static_cast<std::uint8_t>(i);
      e.settings.quest = static_cast<std::uint8_t>(i);
      e.settings.view = 1;
    }
  }
  void SetRoomSettings(const net::RoomSettings&) override {}
  net::RoomSettings GetRoomSettings() const override { return {}; }
  void UpdateRoomSettings(const net::RoomSettings&) override {}
  void CreateRoom() override {}
  void StartRoomSearch() override {}
  bool IsRoomSearchDone() const override { return true; }
  int GetRoomListCount() const override { return net::kRoomListMax; }
  const net::RoomListEntry* GetRoomListEntry(int i) const override {
    return i >= 0 && i < net::kRoomListMax ? &rooms_[i] : nullptr;
  }
  void SetJoinPassword(const char*) override {}
  void JoinRoom(int) override {}
  bool IsRoomEntered() const override { return false; }
  bool IsNetDisconnected() const override { return false; }
  void ClearNetFlowError() override {}
  bool IsNetNoticeIdle() const override { return true; }
  void ShowNetMessage(int) override {}
  bool IsNetMessageOpen() const override { return false; }
  bool IsNetMessageClosed() const override { return true; }
  void HideNetIcon() override {}
  int OwnMultiRank() const override { return 0; }

 private:
  net::RoomListEntry rooms_[net::kRoomListMax] = {};
};

void BM_SearchResultsFrame(benchmark::State& state) {
  SetRenderBackendForTest(gfx::BackendKind::Recording);
  SetBackBufferSize(960, 544);
  std::string error;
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
  MemoryArea* area = GetMemoryAreaManager().CreateArea("LOBBY_BENCH", 0x100000, 0x1000000, 0x100000, 0);
  const Bytes archive = ReadArchive("netmatch.cat");
  CatSlot* cat = GetNetMatchUiAsset();
  if (!cat || archive.empty() || !CatLoadFromMemory("netmatch.cat", cat, area, archive.data(), archive.size()) ||
      !CatBindUiModels(cat)) {
    state.SkipWithError("the demo data's lobby archive is missing");
  } else {
    SixRooms flow;
    net::SearchResultPage results;
    results.Init(&flow);
    results.Load(cat);
    results.Open();
    // Until the rows are up and take input.
    for (int i = 0; i < 200 && results.state() != net::SearchResultPage::kChoose; ++i) results.Update(0, 0);
    if (results.state() != net::SearchResultPage::kChoose) state.SkipWithError("the results never took input");
    gfx::Device* dev = GetRenderDevice();
    constexpr std::uint32_t kDown = 0x10;
    for (auto _ : state) {
      results.Update(kDown, 0);
      results.Draw();
      // The executor keeps up: its work counts too (the recording log is emptied).
      dev->TakeRecording();
      AdvanceVertexRing();
    }
    state.counters["rooms"] = results.rows_shown();
    results.Release();
  }
  UiGroupTeardown();
  GetMemoryAreaManager().DestroyArea("LOBBY_BENCH");
  ReleaseUiCamera();
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}
BENCHMARK(BM_SearchResultsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
