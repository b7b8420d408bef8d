// One frame of a room of four members on the recording device: the read of
// the four members' blocks, the room scene (its refresh from the party
// setups, the turning stage with its four stands and their layouts, and its
// draw; the characters themselves are not drawn), the player windows' frame
// (names, selection, motions) and their draw, from the demo data's room
// archives. Run it beside BM_LobbyFrameFourMembers/lan:0 to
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
#include "net/room_scene.h"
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
class FourMembers final : public net::RoomPeerView,
                          public net::RoomMemberView,
                          public net::LoungeMemberPort,
                          public net::RoomSceneCharas {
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
  bool PacketNew(int) const override { return true; }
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
  // Their characters: built at once, with nothing to draw.
  void ReleaseCharacter(int) override {}
  void ReleaseResources(int) override {}
  void RequestResources(int, const CharaBuildRecord&) override {}
  void CreateCharacter(int) override {}
  void PlaceCharacter(int, float, const Vec4&) override {}
  void MoveCharacter(int, float, const Vec4&) override {}
  void StepCharacter(int, float) override {}
  void AnimateCharacter(int) override {}
  bool LoadDone(int) const override { return true; }
  void PartySetup(int slot, CharaBuildRecord* build, FormHalf* form) const override {
    *build = CharaBuildRecord{};
    build->key = 100 + slot;
    *form = FormHalf{};
  }
  void Draw(int, const Mat44&, const Mat44&) override {}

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
  const Bytes scene_archive = ReadArchive("netroom_3d.cat");
  CatSlot* cat = GetNetRoomUiAsset();
  CatSlot* scene_cat = GetNetRoom3dAsset();
  if (!cat || archive.empty() || !CatLoadFromMemory("netroom_ui.cat", cat, area, archive.data(), archive.size()) ||
      !CatBindUiModels(cat) || !scene_cat || scene_archive.empty() ||
      !CatLoadFromMemory("netroom_3d.cat", scene_cat, area, scene_archive.data(), scene_archive.size()) ||
      !CatBindUiModels(scene_cat)) {
    state.SkipWithError("the demo data's room archive is missing");
  } else {
    FourMembers members;
    net::RoomPlayerWindows windows(&members);
    windows.Setup();
    windows.Load(cat);
    windows.Reset();
    net::LoungeMembers lounge(&members);
    net::RoomScene scene(&lounge, &members);
    scene.Init();
    scene.CreateLayouts(scene_cat);
    scene.Enter();
    scene.LoadStep();
    net::MemberRoomStatus status[net::kRoomSlots];
    // Until the windows are up and the four stand with their characters.
    for (int i = 0; i < 120; ++i) {
      scene.PreFrame();
      scene.Update(0.0f, 1.0f);
      windows.Frame(0, 0, 1.0f);
    }
    gfx::Device* dev = GetRenderDevice();
    for (auto _ : state) {
      net::ReadRoomMembers(members, status);
      scene.PreFrame();
      scene.Update(0.0f, 1.0f);
      windows.Frame(0, 0, 1.0f);
      scene.Draw();
      windows.Draw();
      // The executor keeps up: its work counts too (the recording log is emptied).
      dev->TakeRecording();
      AdvanceVertexRing();
    }
    state.counters["members"] = windows.present_count();
    state.counters["stands"] = scene.stage().present_count();
    scene.Release();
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
