#pragma once
// The members' half of the room's per-frame exchange: every other member's
// room block, read only from a member in the room's phase and sub-state 0,
// gives that member's chat, equipment setup (into its party slot), ready
// mark and rank; the host's block gives the room's quest. A block is checked
// before use: anything out of range keeps the member's last good state.
#include <cstdint>

#include "gamedata/game_record.h"
#include "net/chat_entry.h"
#include "net/room_payload.h"

namespace net {

constexpr int kRoomSlots = 4;
// Ranks a block may carry; others are brought into range.
constexpr int kLowestRank = 0, kHighestRank = 9;
// Character ids a setup may name (both forms of the fourteen characters).
constexpr int kLastSetupChara = 27;

// What the room keeps of each member slot.
struct MemberRoomStatus {
  std::int16_t rank = 1;
  std::uint8_t present = 0;
  std::uint8_t ready = 0;
};

// One member's block, read and checked.
struct RoomPayloadFields {
  int quest_id = 0;
  bool ready = false;
  int rank = 0;
  int chat_count = 0;
  ChatEntry chat[kChatEntriesPerPacket] = {};
  CharaSetupRecord setup = {};
  // The setup names a character, costume, weapon, equipment, accessories and
  // programs the tables know.
  bool setup_valid = false;
};

// False (nothing read) unless `size` is exactly a room block.
bool ReadRoomPayload(const unsigned char* bytes, int size, RoomPayloadFields* out);
bool IsValidCharaSetup(const CharaSetupRecord& setup);
// The own block: quest, ready mark, rank, setup (its int16 at offset 2 sent
// as 0) and up to three chat entries.
void WriteRoomPayload(RoomPayload* out, int quest_id, bool ready, int rank, const CharaSetupRecord& setup,
                      const ChatEntry* chat, int chat_count);

// What the exchange reads of the room's members; the game's answers come
// from the member table, tests and the fuzz target give their own.
class RoomPeerView {
 public:
  virtual ~RoomPeerView() = default;
  virtual bool Present(int slot) const = 0;
  virtual int Phase(int slot) const = 0;
  virtual int SubState(int slot) const = 0;
  // The block of the member's last packet, null unless it is exactly
  // `size` bytes.
  virtual const unsigned char* Payload(int slot, int size) const = 0;
  // Whether the member's last packet arrived since the previous frame's
  // read; what a packet asks for once (its chat) is taken only then.
  virtual bool PacketNew(int slot) const = 0;
  virtual int LocalSlot() const = 0;
  virtual int HostSlot() const = 0;
  virtual bool IsHost() const = 0;
};
RoomPeerView& GameRoomPeers();

// Reads every member once (the pre-frame of the room): an absent slot's
// party setup is cleared; a present member in the room's phase and
// sub-state 0 with a block hands its chat to the chat (only from a packet
// that is new this frame), its valid setup to
// its party slot, its ready mark and rank to `status`. The host's quest id,
// when the quest table has it, becomes the quest index (and, on other
// machines, the quest id). Answers the number of blocks read.
int ReadRoomMembers(const RoomPeerView& peers, MemberRoomStatus status[kRoomSlots]);

}  // namespace net
