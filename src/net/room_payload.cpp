#include "net/room_payload.h"

#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "net/chat_manager.h"
#include "net/room_exchange.h"

namespace net {

namespace {
constexpr int kMemberSlots = kChatMemberSlots;
bool g_in_room = false;
MemberRoomStatus g_status[kRoomSlots];
}  // namespace

void TakeRoomChat(ChatManager& chat, RoomPayload* payload) {
  ChatEntry out[kChatEntriesPerPacket];
  WriteChatBlock(&payload->chat_count, out, chat.TakeOutgoing(out, kChatEntriesPerPacket));
}

int ReceiveRoomChat(ChatManager& chat, const NetMemberTable& members) {
  int handed = 0;
  for (int slot = 0; slot < kMemberSlots; ++slot) {
    if (!members.IsNetMemberPresent(slot) || members.GetMemberPhase(slot) != kPhaseRoom ||
        members.GetMemberSubState(slot) != 0)
      continue;
    const unsigned char* payload = members.GetMemberPayload(slot, kRoomPayloadBytes);
    if (!payload) continue;
    ChatEntry entries[kChatEntriesPerPacket];
    const int n = ReadChatBlock(payload + offsetof(RoomPayload, chat_count), entries);
    for (int k = 0; k < n; ++k) chat.Receive(slot, entries[k]);
    handed += n;
  }
  return handed;
}

void RoomExchangeFrame(bool in_room) {
  NetMemberTable& members = GameMemberTable();
  if (!in_room) {
    if (g_in_room) members.ClearOwnPayload();
    g_in_room = false;
    return;
  }
  if (!g_in_room) {
    members.SetOwnPhase(kPhaseRoom);
    members.SetOwnSubState(0);
    for (MemberRoomStatus& s : g_status) s = MemberRoomStatus{};
    ChatRoomEnter();
    g_in_room = true;
  }
  ReadRoomMembers(GameRoomPeers(), g_status);
  CharaSetupRecord setup{};
  GetLocalCharaSetup(&setup);
  ChatEntry chat[kChatEntriesPerPacket];
  const int said = GetChatManager().TakeOutgoing(chat, kChatEntriesPerPacket);
  RoomPayload own;
  WriteRoomPayload(&own, GetQuestId(), false, GetMultiRank(), setup, chat, said);
  members.SetOwnPayload(&own, sizeof own);
  ChatUpdate();
}

void RoomExchangeReset() { g_in_room = false; }
const MemberRoomStatus& RoomMemberStatus(int slot) { return g_status[slot >= 0 && slot < kRoomSlots ? slot : 0]; }
bool RoomExchangeInRoom() { return g_in_room; }

}  // namespace net
