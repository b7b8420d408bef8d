// The room's read of the members' blocks over hostile input. The input is a
// list of frames; each frame gives, for member slots 0-3, a flags byte (bit
// 0 present, bit 1 in the room's phase, bit 2 sub-state 1), a length (two
// bytes, little-endian) and that many block bytes, then the host slot byte.
// After every frame the statuses, party setups and received chat must hold
// only values the room can show.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/log.h"
#include "core/name_hash.h"
#include "gamedata/equip_tables.h"
#include "gamedata/play_state.h"
#include "net/chat_manager.h"
#include "net/room_exchange.h"

namespace {

void Trap(bool ok) {
  if (!ok) __builtin_trap();
}

struct Slot {
  bool present = false;
  int phase = 0;
  int sub_state = 0;
  const std::uint8_t* bytes = nullptr;
  int size = 0;
};

class Peers final : public net::RoomPeerView {
 public:
  bool Present(int s) const override { return slots[s].present; }
  int Phase(int s) const override { return slots[s].phase; }
  int SubState(int s) const override { return slots[s].sub_state; }
  const unsigned char* Payload(int s, int size) const override {
    return slots[s].size == size ? slots[s].bytes : nullptr;
  }
  bool PacketNew(int) const override { return true; }
  int LocalSlot() const override { return 0; }
  int HostSlot() const override { return host; }
  bool IsHost() const override { return host == 0; }
  Slot slots[4];
  int host = 0;
};

// One record per table whose key is the hash of a short name, so that a
// block naming it passes; programs 1 and 2.
void BindTables() {
  static std::uint8_t records[8][300] = {};
  static const char* kKeys[] = {"cos", "wep", "t2", "acc", "pro"};
  static const int kTables[] = {kEquipCostumes, kEquipWeapons, kEquipTable2, kEquipAccessories, kEquipProcessors};
  for (int i = 0; i < 5; ++i) {
    const NameKey k = NameHash(kKeys[i]);
    std::memcpy(records[i], &k, 4);
    BindEquipTable(kTables[i], records[i], 1);
  }
  for (int id = 1; id <= 2; ++id) std::memcpy(records[5] + (id - 1) * kProgramRecordSize, &id, 4);
  BindEquipTable(kEquipPrograms, records[5], 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = (LogSetLevel(LogLevel::Off), BindTables(), true);
  (void)ready;
  ResetPartySetups();
  net::MemberRoomStatus status[net::kRoomSlots];
  Peers peers;
  std::size_t at = 0;
  while (at < size) {
    for (Slot& s : peers.slots) {
      if (size - at < 3) return 0;
      const std::uint8_t flags = data[at];
      const int length = data[at + 1] | (data[at + 2] << 8);
      at += 3;
      const int have = static_cast<int>(size - at) < length ? static_cast<int>(size - at) : length;
      s.present = flags & 1;
      s.phase = flags & 2 ? net::kPhaseRoom : 5;
      s.sub_state = flags & 4 ? 1 : 0;
      s.bytes = data + at;
      s.size = have;
      at += static_cast<std::size_t>(have);
    }
    peers.host = at < size ? data[at++] % 6 - 1 : 0;
    const int read = net::ReadRoomMembers(peers, status);
    Trap(read >= 0 && read <= net::kRoomSlots);
    for (int i = 0; i < net::kRoomSlots; ++i) {
      Trap(status[i].rank >= 0 && status[i].rank <= net::kHighestRank);
      Trap(status[i].ready <= 1 && status[i].present <= 1);
      const int chara = GetPartySetupChara(i);
      Trap(chara >= -1 && chara <= net::kLastSetupChara);
    }
    ChatManager& chat = GetChatManager();
    Trap(chat.received() >= 0 && chat.received() <= kChatReceivedMax);
    chat.Update();
  }
  return 0;
}
