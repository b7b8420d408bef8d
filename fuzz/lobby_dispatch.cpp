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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "loopback_room.h"
#include "net/lobby_data.h"
#include "net/lobby_wrapper.h"
#include "platform/online/online_service.h"

namespace {

using fuzz_room::Trap;

constexpr int kPlayers = 4;  // A, B, C take part; D is the stranger
constexpr int kMembers = 3;
constexpr std::uint64_t kUnknownId = 0x1234;

class Game : public fuzz_room::Room {
 public:
  explicit Game(fuzz_room::World& world) : Room(world, kMembers) {}

  online::UserId Pick(std::uint8_t selector) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (LogSetLevel(LogLevel::Error), true);
  (void)quiet;
  fuzz_room::World& world = fuzz_room::TheWorld("fuzz_lobby", kPlayers);
  Game game(world);
  if (!game.Setup(3)) return 0;
  const online::LobbyId lobby = game.lobbies[0]->lobby_id();
  online::Service& b = world.service(1);
  fuzz_room::Reader in{data, size};
  for (int steps = 0; in.n > 0 && steps < 64; ++steps) {
    switch (in.Byte() % 6) {
      case 0: {
        const online::UserId from = game.Pick(static_cast<std::uint8_t>(in.Byte() % 5 + 1));
        const std::size_t length = in.Word() % 1601;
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
        world.service(0).SetLobbyData(lobby, net::kLobbyDataKeys[key], value.c_str());
        const net::room_record r = game.lobbies[1]->read_room_record(lobby);
        Trap(std::memchr(r.owner_name, 0, sizeof r.owner_name) && std::memchr(r.password, 0, sizeof r.password) &&
             std::memchr(r.text13, 0, sizeof r.text13) && std::memchr(r.text_s1, 0, sizeof r.text_s1));
        break;
      }
      case 2: game.Frame(); break;
      case 3:
        if (world.service(3).GetNumLobbyMembers(lobby) > 0)
          world.service(3).LeaveLobby(lobby);
        else
          world.service(3).JoinLobby(lobby);
        break;
      case 4: world.service(in.Byte() % 2 == 0 ? 0 : 2).LeaveLobby(lobby); break;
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
