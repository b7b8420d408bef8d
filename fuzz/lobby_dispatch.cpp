// The lobby wrapper's packet dispatch and lobby-data reading, from untrusted
// bytes. Three players share a room on a loopback network (owner A, member B
// under test, member C) beside a stranger D. The input is a list of steps:
//   0 sender length(2) bytes...  a packet reaches B from A, C, D or an unknown id
//   1 key length text...         A writes lobby data; B reads the room back
//   2                            one frame for everybody
//   3                            D joins or leaves the lobby
//   4 who                        A or C leaves the lobby
//   5 sender selectors(32)       a host member map from A or C, ids picked by selector
// After each step B's tables must hold only valid slots and indexes.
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
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"

namespace {

constexpr int kPlayers = 4;  // A, B, C take part; D is the stranger
constexpr std::uint64_t kUnknownId = 0x1234;

std::string ProfileFolder(int player) {
  const char* root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(root) + "/fuzz_lobby_" + std::to_string(getpid()) + "_" + std::to_string(player);
}

struct World {
  online::LoopbackNetwork network;
  online::Service services[kPlayers];
  World() {
    for (int i = 0; i < kPlayers; ++i) services[i].Start(ProfileFolder(i), &network);
  }
};

World* g_world = nullptr;

// The run ends by exit(): the players sign out and their folders go with them.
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
  std::unique_ptr<net::OnlineWrapper> holders[3];
  std::unique_ptr<net::LobbyWrapper> lobbies[3];
  online::LobbyId lobby = 0;

  explicit Game(World& world) : w(world) {
    for (int i = 0; i < 3; ++i) {
      holders[i] = std::make_unique<net::OnlineWrapper>(w.services[i]);
      lobbies[i] = std::make_unique<net::LobbyWrapper>(w.services[i], *holders[i]);
      lobbies[i]->start();
      lobbies[i]->begin_lobby_mode();
    }
  }
  ~Game() {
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
    for (int i = 1; i < 3; ++i) {
      lobbies[i]->set_search_filter(5, net::kFilterEqual, settings.ints[5]);
      lobbies[i]->lobby_search();
      if (!Until(*lobbies[i]) || lobbies[i]->select_room(0) < 0) return false;
      lobbies[i]->lobby_join();
      if (!Until(*lobbies[i]) || !lobbies[i]->is_lobby_active()) return false;
    }
    for (auto& l : lobbies) l->p2p_start();
    for (int i = 0; i < 3; ++i) Frame();
    return true;
  }
  online::UserId Id(int i) const { return w.services[i].GetUserId(); }
  online::UserId Pick(std::uint8_t selector) const {
    switch (selector % 6) {
      case 0: return 0;
      case 5: return kUnknownId;
      default: return Id(selector % 6 - 1);
    }
  }
  void Check() const {
    const net::LobbyWrapper& b = *lobbies[1];
    for (int i = 0; i < net::kRoomMembers; ++i) {
      const net::member_record& r = b.room_record_at(i);
      Trap(r.slot <= net::kRoomMembers);
      Trap(r.receive_index >= -2 && r.receive_index < net::kRoomMembers);
      Trap(std::memchr(r.name, 0, sizeof r.name) != nullptr);
      const int length = b.get_receive_slot(i).length;
      Trap(length >= 0 && length <= net::kPacketBufferBytes);
    }
    for (int i = 0; i < net::kLobbyRecords; ++i) Trap(b.lobby_record(i).slot <= net::kRoomMembers);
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
  const online::LobbyId lobby = game.lobbies[0]->lobby_id();
  online::Service& b = world.services[1];
  Reader in{data, size};
  for (int steps = 0; in.n > 0 && steps < 64; ++steps) {
    switch (in.Byte() % 6) {
      case 0: {
        const online::UserId from = game.Pick(static_cast<std::uint8_t>(in.Byte() % 5 + 1));
        const std::size_t length = (in.Byte() | (in.Byte() << 8)) % 1601;
        b.AcceptP2PSessionWithUser(from);
        b.DeliverPacket(from, 0, in.Bytes(length));
        game.Frame();
        break;
      }
      case 1: {
        const int key = in.Byte() % net::kLobbyDataKeyCount;
        const std::vector<unsigned char> text = in.Bytes(in.Byte() % 80);
        std::string value(text.begin(), text.end());
        value.resize(std::strlen(value.c_str()));
        world.services[0].SetLobbyData(lobby, net::kLobbyDataKeys[key], value.c_str());
        const net::room_record r = game.lobbies[1]->read_room_record(lobby);
        Trap(std::memchr(r.owner_name, 0, sizeof r.owner_name) && std::memchr(r.password, 0, sizeof r.password) &&
             std::memchr(r.text13, 0, sizeof r.text13) && std::memchr(r.text_s1, 0, sizeof r.text_s1));
        break;
      }
      case 2: game.Frame(); break;
      case 3:
        if (world.services[3].GetNumLobbyMembers(lobby) > 0)
          world.services[3].LeaveLobby(lobby);
        else
          world.services[3].JoinLobby(lobby);
        break;
      case 4: world.services[in.Byte() % 2 == 0 ? 0 : 2].LeaveLobby(lobby); break;
      case 5: {
        const online::UserId from = game.Id(in.Byte() % 2 == 0 ? 0 : 2);
        std::uint64_t map[net::kMemberMapEntries];
        for (std::uint64_t& id : map) id = game.Pick(in.Byte());
        std::vector<unsigned char> bytes(net::kMemberMapBytes);
        net::EncodeMemberMap(map, bytes.data());
        b.DeliverPacket(from, 0, bytes);
        game.Frame();
        break;
      }
    }
    game.Check();
  }
  return 0;
}
