/*
 * Carries chat between the room packet's chat block and the chat manager, outgoing entries in one
 * function and incoming ones in the other.
 */
#include "net/room_payload.h"

#include "net/chat_manager.h"

namespace net {

namespace {
constexpr int kMemberSlots = kChatMemberSlots;
}  // namespace

void TakeRoomChat(ChatManager& chat, RoomPayload* payload) {
  ChatEntry out[kChatEntriesPerPacket];
  // TakeOutgoing is an argument, so it has filled out and given the count before WriteChatBlock
  // starts.
  WriteChatBlock(&payload->chat_count, out, chat.TakeOutgoing(out, kChatEntriesPerPacket));
}

int ReceiveRoomChat(ChatManager& chat, const NetMemberTable& members) {
  int handed = 0;
  for (int slot = 0; slot < kMemberSlots; ++slot) {
    if (!members.IsNetMemberPresent(slot) || !members.IsMemberPacketNew(slot) ||
        members.GetMemberPhase(slot) != kPhaseRoom || members.GetMemberSubState(slot) != 0)
      continue;
    const unsigned char* payload = members.GetMemberPayload(slot, kRoomPayloadBytes);
    if (!payload) continue;
    ChatEntry entries[kChatEntriesPerPacket];
    // The block begins at its count byte, offset 3, with the entries right behind it at 4.
    const int n = ReadChatBlock(payload + offsetof(RoomPayload, chat_count), entries);
    for (int k = 0; k < n; ++k) chat.Receive(slot, entries[k]);
    handed += n;
  }
  return handed;
}

}  // namespace net
