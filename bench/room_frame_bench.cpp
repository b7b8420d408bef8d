// One frame of a room of four members on the recording device: the read of
// the four members' blocks, the turning stage with its four stands, the
// player windows' frame (names, selection, motions) and their draw, from the
// demo data's room archive. Run it beside BM_LobbyFrameFourMembers/lan:0 to
// compare the two in one run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../tests/graphics/demo_shader_bank.h"
#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "gamedata/play_state.h"
#include "graphics/shader_selection.h"
#include "lib/byte_writer.h"
#include "lib/cat_memory_load.h"
#include "lib/room_payload_writer.h"
#include "net/room_exchange.h"
#include "net/room_player_windows.h"
#include "net/room_stage.h"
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

// Four members in the room, each with a block, names of 25 characters (so
// that they scroll), characters 0-3, nobody being rebuilt.
class FourMembers final : public net::RoomPeerView, public net::RoomMemberView, public net::RoomStandCharas {
 public:
  FourMembers() {
    for (int i = 0; i < 4; ++i) {
      RoomPayloadDesc desc;
      desc.quest_id = 0;
      desc.ready = i % 2;
      desc.rank = i + 1;
      desc.setup.chara = i;
      desc.chat = {{i, i, 3, 60}};
      blocks_[i] = WriteRoomPayloadBytes(desc);
    }
  }
  bool Present(int) const override { return true; }
  int Phase(int) const override { return net::kPhaseRoom; }
  int SubState(int) const override { return 0; }
  const unsigned char* Payload(int slot, int size) const override {
    return static_cast<int>(blocks_[slot].size()) == size ? blocks_[slot].data() : nullptr;
  }
  int LocalSlot() const override { return 0; }
  int HostSlot() const override { return 0; }
  bool IsHost() const override { return true; }
  int CharaOf(int slot) const override { return slot; }
  int WideNameOf(int, char16_t* buffer) const override {
    for (int i = 0; i < 25; ++i) buffer[i] = static_cast<char16_t>(u'a' + i);
    buffer[25] = 0;
    return 26;
  }
  void Kick(int) override {}
  bool Busy(int) const override { return false; }
  void PutOn(int, float, const Vec4&, float) override {}

 private:
  Bytes blocks_[4];
};

void BM_RoomFrameFourMembers(benchmark::State& state) {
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
  MemoryArea* area = GetMemoryAreaManager().CreateArea("ROOM_BENCH", 0x100000, 0x1000000, 0x100000, 0);
  const Bytes archive = ReadArchive("netroom_ui.cat");
  CatSlot* cat = GetNetRoomUiAsset();
  if (!cat || archive.empty() || !CatLoadFromMemory("netroom_ui.cat", cat, area, archive.data(), archive.size()) ||
      !CatBindUiModels(cat)) {
    state.SkipWithError("the demo data's room archive is missing");
  } else {
    FourMembers members;
    net::RoomPlayerWindows windows(&members);
    windows.Setup();
    windows.Load(cat);
    windows.Reset();
    net::RoomStage stage;
    Vec4 nodes[net::kStandNodes];
    for (int i = 0; i < net::kStandNodes; ++i)
      nodes[i] = Vec4(10.0f * static_cast<float>(i), 0.0f, static_cast<float>(i), 1.0f);
    stage.SetPlaceNodes(nodes);
    stage.ResetStands();
    stage.ResetTurntable();
    net::MemberRoomStatus status[net::kRoomSlots];
    // Until the windows are up.
    for (int i = 0; i < 60; ++i) windows.Frame(0, 0, 1.0f);
    gfx::Device* dev = GetRenderDevice();
    for (auto _ : state) {
      net::ReadRoomMembers(members, status);
      stage.Update(members, members, 0.0f, 1.0f);
      windows.Frame(0, 0, 1.0f);
      windows.Draw();
      // The executor keeps up: its work counts too (the recording log is emptied).
      dev->TakeRecording();
      AdvanceVertexRing();
    }
    state.counters["members"] = windows.present_count();
    windows.Release();
  }
  UiGroupTeardown();
  GetMemoryAreaManager().DestroyArea("ROOM_BENCH");
  ReleaseUiCamera();
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}
BENCHMARK(BM_RoomFrameFourMembers)->Unit(benchmark::kMicrosecond);

}  // namespace
