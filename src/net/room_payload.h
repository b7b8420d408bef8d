#pragma once
// The room-state block every member sends after its packet header while in
// the room, and the chat's part of it: the picks this machine queued go into
// a block, and the entries of a member's block go to a chat. The multiplayer
// scene's own exchange (room_exchange.h) reads the whole blocks.
#include <cstddef>
#include <cstdint>

#include "net/chat_entry.h"
#include "net/net_members.h"

class ChatManager;

namespace net {

// The packet phase of a member in the room; sub-state 0 is the one whose
// block is read (1 is ready and waiting for the start).
constexpr int kPhaseRoom = 8;
constexpr int kCharaSetupBytes = 164;

// Wire layout, little-endian; zero where not written.
struct RoomPayload {
  std::int16_t quest_id = 0;
  std::uint8_t ready = 0;
  // The chat block: a count (0-3) and three entry places.
  std::uint8_t chat_count = 0;
  unsigned char chat[kChatEntriesPerPacket * kChatEntryBytes] = {};
  std::uint8_t pad0[2] = {};
  // The sender's equipment setup; its int16 at offset 2 is sent as 0.
  unsigned char chara_setup[kCharaSetupBytes] = {};
  unsigned char reserved[340] = {};
  std::int8_t rank = 0;
  std::uint8_t pad1[3] = {};
};
static_assert(sizeof(RoomPayload) == kRoomPayloadBytes, "the room payload is 532 bytes");
static_assert(offsetof(RoomPayload, chat_count) == 3 && offsetof(RoomPayload, chat) == 4);
static_assert(offsetof(RoomPayload, chara_setup) == 24 && offsetof(RoomPayload, rank) == 528);

// Up to three of the chat's queued entries into the payload's chat block.
void TakeRoomChat(ChatManager& chat, RoomPayload* payload);
// Every chat entry of every present member whose packet came this frame,
// shows the room's phase and sub-state 0 and holds a room payload, handed to
// the chat with the member's slot; the number handed.
int ReceiveRoomChat(ChatManager& chat, const NetMemberTable& members);

}  // namespace net
