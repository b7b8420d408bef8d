#pragma once
// The room-state block every member sends after its packet header while in
// the room, and the chat's half of the room's per-frame exchange: the picks
// this machine queued go out in its own block, and the entries of every
// member in the room's phase (its own block included) go to the chat.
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
// Every chat entry of every present member whose last packet shows the room's
// phase and sub-state 0 and holds a room payload, handed to the chat with
// the member's slot; the number handed.
int ReceiveRoomChat(ChatManager& chat, const NetMemberTable& members);

// The multiplayer scene's room exchange on the game's member table and chat,
// once a pre-frame on the first thread. While `in_room`: on the first frame
// this machine's header takes the room's phase (sub-state 0) and the chat
// enters the room; then the members' chat entries are received, the own
// payload written and the chat updated. Out of the room the payload is
// dropped, and the next room is entered again.
void RoomExchangeFrame(bool in_room);
// Forgets a room entered (the scene starts over).
void RoomExchangeReset();
bool RoomExchangeInRoom();

}  // namespace net
