// The game's member table over hostile packets: random packets land in random
// receive slots of member B (from A, C, B's own loop-back or a stranger), then
// B's table step runs and every payload it hands out is read in full. The
// input is a list of steps:
//   0 sender length(2) bytes...  a packet reaches B
//   1                            one frame for everybody (tables and packets)
//   2 phase sub                  B's own header
// After each step B's table must hold only valid indexes and agree with itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"
#include "loopback_room.h"
#include "net/lobby_wrapper.h"
#include "net/net_members.h"
#include "platform/online/online_service.h"

namespace {

using fuzz_room::Trap;

constexpr int kPlayers = 3;
constexpr std::uint64_t kStranger = 0x4321;

// The room with every member's table stepped after the wrappers.
class Game : public fuzz_room::Room {
 public:
  explicit Game(fuzz_room::World& world) : Room(world, kPlayers) {
    for (int i = 0; i < kPlayers; ++i) tables.push_back(std::make_unique<net::NetMemberTable>(*lobbies[i]));
  }
  ~Game() override { tables.clear(); }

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

  std::vector<std::unique_ptr<net::NetMemberTable>> tables;

 protected:
  void AfterLobbies() override {
    for (auto& t : tables) t->MemberTableStep();
    for (auto& t : tables) t->BuildGamePacketStep();
  }
  void StartPackets(int i) override {
    tables[static_cast<std::size_t>(i)]->StartGamePackets();
    Room::StartPackets(i);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (LogSetLevel(LogLevel::Error), true);
  (void)quiet;
  fuzz_room::World& world = fuzz_room::TheWorld("fuzz_members", kPlayers);
  Game game(world);
  if (!game.Setup(4)) return 0;
  fuzz_room::Reader in{data, size};
  for (int steps = 0; in.n > 0 && steps < 64; ++steps) {
    switch (in.Byte() % 3) {
      case 0: {
        const std::uint8_t who = in.Byte() % 4;
        const online::UserId from = who < kPlayers ? game.Id(who) : kStranger;
        const std::size_t length = in.Word() % (net::kPacketBufferBytes + 1);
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
