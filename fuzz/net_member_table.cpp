// The game's member table over hostile packets: random packets land in random
// receive slots of member B (from A, C, B's own loop-back or a stranger), then
// B's table step runs and every payload it hands out is read in full. The
// input is a list of steps:
//   0 sender length(2) bytes...  a packet reaches B
//   1                            one frame for everybody (tables and packets)
//   2 phase sub                  B's own header
// After each step B's table must hold only valid indexes and agree with itself.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "net/lobby_wrapper.h"
#include "net/net_members.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"

namespace {

constexpr int kPlayers = 3;
constexpr std::uint64_t kStranger = 0x4321;

std::string ProfileFolder(int player) {
  const char* root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(root) + "/fuzz_members_" + std::to_string(getpid()) + "_" + std::to_string(player);
}

struct World {
  online::LoopbackNetwork network;
  online::Service services[kPlayers];
  World() {
    for (int i = 0; i < kPlayers; ++i) services[i].Start(ProfileFolder(i), &network);
  }
};

World* g_world = nullptr;

void RemoveWorld() {
  for (online::Service& s : g_world->services) s.Stop();
  for (int i = 0; i < kPlayers; ++i) {
    std::error_code ec;
    std::filesystem::remove_all(ProfileFolder(i), ec);
  }
}

World& TheWorld() {
  if (!g_world) {
    g_world = new World;  // lives for the whole run
    std::atexit(&RemoveWorld);
  }
  return *g_world;
}

void Trap(bool ok) {
  if (!ok) __builtin_trap();
}

struct Game {
  World& w;
  std::unique_ptr<net::OnlineWrapper> holders[kPlayers];
  std::unique_ptr<net::LobbyWrapper> lobbies[kPlayers];
  std::unique_ptr<net::NetMemberTable> tables[kPlayers];
  online::LobbyId lobby = 0;

  explicit Game(World& world) : w(world) {
    for (int i = 0; i < kPlayers; ++i) {
      holders[i] = std::make_unique<net::OnlineWrapper>(w.services[i]);
      lobbies[i] = std::make_unique<net::LobbyWrapper>(w.services[i], *holders[i]);
      tables[i] = std::make_unique<net::NetMemberTable>(*lobbies[i]);
      lobbies[i]->start();
      lobbies[i]->begin_lobby_mode();
    }
  }
  ~Game() {
    for (auto& t : tables) t.reset();
    for (auto& l : lobbies) l->end_lobby_mode();
    for (auto& l : lobbies) l.reset();
    for (online::Service& s : w.services) s.LeaveLobby(lobby);
    // Nothing of this run reaches the next: every packet in flight is read away.
    for (int step = 0; step < 8; ++step) {
      w.network.Step();
      for (online::Service& s : w.services) {
        s.RunCallbacks();
        int size = 0;
        unsigned char buffer[online::kMaxPacketBytes];
        online::UserId sender = 0;
        while (s.IsP2PPacketAvailable(&size, 0)) s.ReadP2PPacket(buffer, sizeof buffer, &size, &sender, 0);
      }
    }
  }
  void Frame() {
    w.network.Step();
    for (online::Service& s : w.services) s.RunCallbacks();
    for (auto& l : lobbies) l->pre_update();
    for (auto& t : tables) t->MemberTableStep();
    for (auto& t : tables) t->BuildGamePacketStep();
  }
  bool Until(net::LobbyWrapper& l) {
    for (int i = 0; i < 20 && !l.is_lobby_op_idle(); ++i) Frame();
    return l.is_lobby_op_idle();
  }
  bool Setup() {
    net::lobby_settings settings;
    settings.mask = 0x7ff;
    settings.ints[5] = static_cast<int>(getpid() & 0xFFFF);
    lobbies[0]->set_lobby_settings(settings);
    lobbies[0]->lobby_create();
    if (!Until(*lobbies[0]) || !lobbies[0]->is_lobby_active()) return false;
    lobby = lobbies[0]->lobby_id();
    for (int i = 1; i < kPlayers; ++i) {
      lobbies[i]->set_search_filter(5, net::kFilterEqual, settings.ints[5]);
      lobbies[i]->lobby_search();
      if (!Until(*lobbies[i]) || lobbies[i]->select_room(0) < 0) return false;
      lobbies[i]->lobby_join();
      if (!Until(*lobbies[i]) || !lobbies[i]->is_lobby_active()) return false;
    }
    for (int i = 0; i < kPlayers; ++i) {
      tables[i]->StartGamePackets();
      lobbies[i]->p2p_start();
    }
    for (int i = 0; i < 4; ++i) Frame();
    return true;
  }
  void Check() const {
    const net::NetMemberTable& t = *tables[1];
    int hosts = 0;
    for (int i = 0; i < 4; ++i) {
      const net::NetMemberRecord& r = t.record(i);
      Trap(std::memchr(r.name, 0, sizeof r.name) != nullptr);
      Trap(std::memchr(r.display_name, 0, sizeof r.display_name) != nullptr);
      hosts += r.present && r.host;
      Trap(t.GetMemberPhase(i) >= 0 && t.GetMemberPhase(i) <= 255);
      // Every payload handed out is read in full: ASan sees any read past the slot.
      unsigned sum = 0;
      for (int length : {net::kRoomPayloadBytes, net::kQuestPayloadBytes}) {
        if (const unsigned char* p = t.GetMemberPayload(i, length))
          for (int k = 0; k < length; ++k) sum += p[k];
      }
      char16_t wide[net::kMemberNameBytes];
      const int n = t.GetMemberDisplayNameWide(i, wide);
      Trap(n >= 1 && n <= net::kMemberNameBytes && wide[n - 1] == 0);
      (void)sum;
    }
    Trap(hosts <= 1);
    const int host = t.GetHostMemberIndex();
    Trap(host >= 0 && host < 4);
  }
};

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::vector<unsigned char> Bytes(std::size_t count) {
    std::vector<unsigned char> out(count, 0);
    const std::size_t take = count < n ? count : n;
    if (take) std::memcpy(out.data(), p, take);
    p += take;
    n -= take;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (LogSetLevel(LogLevel::Error), true);
  (void)quiet;
  World& world = TheWorld();
  Game game(world);
  if (!game.Setup()) return 0;
  Reader in{data, size};
  for (int steps = 0; in.n > 0 && steps < 64; ++steps) {
    switch (in.Byte() % 3) {
      case 0: {
        const std::uint8_t who = in.Byte() % 4;
        const online::UserId from = who < kPlayers ? world.services[who].GetUserId() : kStranger;
        const std::size_t length = (in.Byte() | (in.Byte() << 8)) % (net::kPacketBufferBytes + 1);
        const std::vector<unsigned char> bytes = in.Bytes(length);
        game.lobbies[1]->dispatch_packet(from, bytes.data(), static_cast<int>(bytes.size()));
        game.tables[1]->MemberTableStep();
        break;
      }
      case 1: game.Frame(); break;
      case 2: {
        const std::uint8_t phase = in.Byte();
        game.tables[1]->SetOwnPhase(phase);
        game.tables[1]->SetOwnSubState(in.Byte());
        break;
      }
    }
    game.Check();
  }
  return 0;
}
