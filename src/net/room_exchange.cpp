/*
 * Turns the raw bytes of the room members' packets into checked fields, and packs the own block in
 * the same layout. ReadRoomMembers walks the slots through a RoomPeerView, has ReadRoomPayload
 * decode each block, and passes the results to the chat, the party setups and the caller's status
 * array. A bad setup or quest number does not reject the whole block: the setup is only marked
 * invalid, and the quest is checked against the quest table when the host's block is applied.
 */
#include "net/room_exchange.h"

#include <cstddef>
#include <cstring>

#include "gamedata/equip_tables.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "net/chat_manager.h"
#include "net/net_members.h"

namespace net {

namespace {

constexpr int kProgramIds = 6;

// Linear search by key; an index whose record comes back null is passed over.
bool KeyInTable(int table, NameKey key) {
  const int n = GetEquipRecordCount(table);
  for (int i = 0; i < n; ++i)
    if (const std::uint8_t* r = GetEquipRecordAt(table, i))
      if (static_cast<NameKey>(EquipI32(r, kEquipKeyOffset)) == key) return true;
  return false;
}

class GamePeers final : public RoomPeerView {
 public:
  bool Present(int slot) const override { return GameMemberTable().IsNetMemberPresent(slot); }
  int Phase(int slot) const override { return GameMemberTable().GetMemberPhase(slot); }
  int SubState(int slot) const override { return GameMemberTable().GetMemberSubState(slot); }
  const unsigned char* Payload(int slot, int size) const override {
    return GameMemberTable().GetMemberPayload(slot, size);
  }
  bool PacketNew(int slot) const override { return GameMemberTable().IsMemberPacketNew(slot); }
  int LocalSlot() const override { return GameMemberTable().GetLocalMemberIndex(); }
  int HostSlot() const override { return GameMemberTable().GetHostMemberIndex(); }
  bool IsHost() const override { return GameMemberTable().IsLocalPlayerHost(); }
};

}  // namespace

RoomPeerView& GameRoomPeers() {
  static GamePeers peers;
  return peers;
}

bool IsValidCharaSetup(const CharaSetupRecord& s) {
  if (s.charaId < 0 || s.charaId > kLastSetupChara) return false;
  const FormHalf& f = s.form;
  if (FindCostumeIndex(static_cast<NameKey>(f.costumeKey)) < 0) return false;
  if (FindWeaponRecordIndex(static_cast<NameKey>(f.weaponKey)) < 0) return false;
  if (!KeyInTable(kEquipTable2, static_cast<NameKey>(f.table2Key))) return false;
  // The first form carries no processor.
  if (f.processorKey != 0 && !KeyInTable(kEquipProcessors, static_cast<NameKey>(f.processorKey))) return false;
  // Key 0 stands for an empty slot here and in the program loop below, so it passes; any other
  // value has to be found.
  for (std::int32_t key : f.accessoryKeys)
    if (key != 0 && FindAccessoryIndex(static_cast<NameKey>(key)) < 0) return false;
  for (int k = 0; k < kProgramIds; ++k)
    if (s.programSlots[k] != 0 && !UpgradeProgramRecord(s.programSlots[k])) return false;
  return true;
}

bool ReadRoomPayload(const unsigned char* bytes, int size, RoomPayloadFields* out) {
  if (!bytes || !out || size != kRoomPayloadBytes) return false;
  std::int16_t quest = 0;
  // Copied rather than read through a cast, since the packet bytes need not be aligned for an
  // int16.
  std::memcpy(&quest, bytes + offsetof(RoomPayload, quest_id), sizeof quest);
  out->quest_id = quest;
  out->ready = bytes[offsetof(RoomPayload, ready)] != 0;
  out->chat_count = ReadChatBlock(bytes + offsetof(RoomPayload, chat_count), out->chat);
  std::memcpy(&out->setup, bytes + offsetof(RoomPayload, chara_setup), sizeof out->setup);
  // Sent as 0; whatever came, it is not used.
  std::memset(out->setup.unused, 0, sizeof out->setup.unused);
  // A setup that fails still lets the call return true, so the ready mark, chat and rank of the
  // block are used.
  out->setup_valid = IsValidCharaSetup(out->setup);
  // Read as signed, so a byte of 0xFF is -1 and becomes 0, while 12 becomes 9.
  int rank = static_cast<std::int8_t>(bytes[offsetof(RoomPayload, rank)]);
  if (rank < kLowestRank) rank = kLowestRank;
  if (rank > kHighestRank) rank = kHighestRank;
  out->rank = rank;
  return true;
}

void WriteRoomPayload(RoomPayload* out, int quest_id, bool ready, int rank, const CharaSetupRecord& setup,
                      const ChatEntry* chat, int chat_count) {
  *out = RoomPayload{};
  out->quest_id = static_cast<std::int16_t>(quest_id);
  out->ready = ready ? 1 : 0;
  WriteChatBlock(&out->chat_count, chat, chat_count);
  static_assert(sizeof(CharaSetupRecord) == kCharaSetupBytes);
  // The caller's setup is const, so the unused field is cleared in a copy.
  CharaSetupRecord sent = setup;
  std::memset(sent.unused, 0, sizeof sent.unused);
  std::memcpy(out->chara_setup, &sent, sizeof sent);
  out->rank = static_cast<std::int8_t>(rank);
}

int ReadRoomMembers(const RoomPeerView& peers, MemberRoomStatus status[kRoomSlots]) {
  int read = 0;
  // Kept for all slots until the loop ends, because the host may sit in any of them; have marks
  // those decoded in this call.
  RoomPayloadFields fields[kRoomSlots];
  bool have[kRoomSlots] = {};
  for (int i = 0; i < kRoomSlots; ++i) {
    const bool present = peers.Present(i);
    status[i].present = present ? 1 : 0;
    if (!present) {
      ClearPartySetup(i);
      continue;
    }
    // Skipping leaves ready and rank at their last values. A member that has gone on to sub-state
    // 1 at the start barrier therefore keeps the ready mark it last sent.
    if (peers.Phase(i) != kPhaseRoom || peers.SubState(i) != 0) continue;
    if (!ReadRoomPayload(peers.Payload(i, kRoomPayloadBytes), kRoomPayloadBytes, &fields[i])) continue;
    have[i] = true;
    ++read;
    // A member that stopped sending leaves its last packet in place: the
    // picks in it were heard when it came, and once their records age out
    // they would play again every second.
    if (peers.PacketNew(i))
      for (int k = 0; k < fields[i].chat_count; ++k) ChatReceive(i, fields[i].chat[k]);
    // A setup the tables do not know keeps the member's last good one.
    if (fields[i].setup_valid) SetPartySetup(i, fields[i].setup);
    status[i].ready = fields[i].ready ? 1 : 0;
    status[i].rank = static_cast<std::int16_t>(fields[i].rank);
  }
  const int host = peers.HostSlot();
  // The quest changes only when the host's block was decoded in this call. With 50 quests, ids 0
  // to 49 are taken, and -1 or 50 leaves the quest as it was.
  if (host >= 0 && host < kRoomSlots && have[host]) {
    const int quest = fields[host].quest_id;
    if (quest >= 0 && quest < GetQuestCount()) {
      if (!peers.IsHost()) SetQuestId(quest);
      SetQuestIndex(quest);
    }
  }
  return read;
}

}  // namespace net
