// The members' packets: one receive slot per member (the last one is the
// local player's loop-back), up to three peers, the send buffer and the copy
// of what was sent last. Packets are told apart by length; the sender is the
// service's, never a field of the packet.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "net/lobby_wrapper.h"
#include "platform/online/online_service.h"

namespace net {

namespace {
constexpr const char* kTag = "lobby";
// The game's packets start with a 4-byte header; shorter ones other than the
// leave packet and the empty packet carry nothing a slot could hold.
constexpr int kGameHeaderBytes = 4;
}  // namespace

void LobbyWrapper::clear_receive_slots() {
  for (receive_slot& slot : receive_) slot = receive_slot{};
  // p2p_step copies last_sent_ into the loop-back slot, so leaving it set would bring the old
  // packet back.
  last_sent_ = receive_slot{};
}

// Frees peers whose member left the room table, drops members that stay silent too long, then
// gives a peer to each remote member without one. The freeing comes first so that a peer released
// here can be handed out in the same call.
void LobbyWrapper::peer_maintenance() {
  for (int i = 0; i < kPeerCount; ++i) {
    peer& p = peers_[i];
    if (p.state != kPeerInUse) continue;
    if (!InRoomTable(p.user_id)) {
      p = peer{0, 0, 0, 0, p.index, 0};
      continue;
    }
    // `packets` counts what arrived since the last check. A single packet, even an empty one,
    // resets the silence, and more than kSilentFrames checks in a row without any drop the member.
    if (p.packets == 0) {
      if (++p.silent_frames > kSilentFrames) {
        p.timed_out = 1;
        drop_silent_member(i);
        p = peer{0, 0, 0, 0, p.index, 0};
        continue;
      }
    } else {
      p.silent_frames = 0;
    }
    p.packets = 0;
  }
  for (member_record& r : room_table_) {
    if (r.is_self || r.user_id == 0 || r.slot == 0 || r.receive_index >= 0) continue;
    int found = -1;
    // A peer already held for this user is preferred, so one member never takes two. With none
    // free, receive_index becomes -1 and the next call tries again.
    for (int i = 0; i < kPeerCount && found < 0; ++i)
      if (peers_[i].state == kPeerInUse && peers_[i].user_id == r.user_id && !peers_[i].timed_out) found = i;
    for (int i = 0; i < kPeerCount && found < 0; ++i)
      if (peers_[i].state != kPeerInUse) {
        peers_[i] = peer{r.user_id, kPeerInUse, 0, 0, static_cast<std::int16_t>(i), 0};
        found = i;
      }
    r.receive_index = static_cast<std::int16_t>(found);
  }
}

// One exchange of packets. The loop-back slot gets the packet sent in an earlier step, since
// last_sent_ is replaced only at the end.
void LobbyWrapper::p2p_step() {
  receive_[kLoopbackSlot] = last_sent_;
  if (p2p_started_) {
    for (peer& p : peers_) p.packets = 0;
    ReceiveLoop();
    Send();
  }
  drops_.Flush();
  if (send_.length > 0) {
    // Copying send_ overwrites the whole slot, so the arrival count is saved and raised by one; a
    // reader can thus tell a new packet from an old one with the same bytes.
    const std::uint32_t arrivals = last_sent_.arrivals + 1;
    last_sent_ = send_;
    last_sent_.arrivals = arrivals;
  }
  // Without a new packet from the game, the next step sends an empty one.
  send_.length = 0;
}

// Sends to peers even when the length is 0: an empty packet still counts as a sign of life in the
// receiver's peer_maintenance.
void LobbyWrapper::Send() {
  const int length = std::clamp(send_.length, 0, kPacketBufferBytes);
  for (const peer& p : peers_)
    if (p.state == kPeerInUse) service_.SendP2PPacket(p.user_id, send_.bytes, length, online::SendType::Unreliable, 0);
}

void LobbyWrapper::ReceiveLoop() {
  int size = 0;
  while (service_.IsP2PPacketAvailable(&size, 0)) {
    online::UserId sender = 0;
    // Leaves the loop on a failed read, as the same packet could otherwise be reported as
    // available forever.
    if (!service_.ReadP2PPacket(read_.bytes, kPacketBufferBytes, &size, &sender, 0)) break;
    if (size < 0 || size > kPacketBufferBytes) {
      DropPacket(sender, "a packet longer than a receive slot");
      continue;
    }
    dispatch_packet(sender, read_.bytes, size);
  }
}

// Sorts a packet by sender and length. From a member with a slot, 1 byte is a leave packet, 256
// bytes a map, 2 or 3 bytes are dropped, and the rest goes to the member's receive slot. A game
// packet of exactly 256 bytes would therefore be taken for a map.
void LobbyWrapper::dispatch_packet(std::uint64_t sender, const unsigned char* bytes, int length) {
  if (length < 0 || length > kPacketBufferBytes || (length > 0 && !bytes) || sender == 0) return;
  // Leave packets and maps are the owner's word; from anyone else they are dropped.
  const bool from_owner = current_.in_lobby && sender != service_.GetUserId() &&
                          service_.GetLobbyOwner(current_.lobby_id) == sender;
  member_record* member = nullptr;
  for (member_record& r : room_table_)
    if (r.user_id == sender && r.slot != 0) member = &r;
  if (member) {
    if (length == kLeavePacketBytes) {
      if (from_owner)
        ObeyLeavePacket();
      else
        DropPacket(sender, "a leave packet not from the lobby's owner");
      return;
    }
    if (length == kMemberMapBytes) {
      if (from_owner && !IsOwner()) {
        std::uint64_t map[kMemberMapEntries];
        DecodeMemberMap(bytes, map);
        apply_member_map(map);
      } else {
        DropPacket(sender, "a member map not from the lobby's owner");
      }
      return;
    }
    if (length > 0 && length < kGameHeaderBytes) return DropPacket(sender, "a packet shorter than the game's header");
    const int index = member->receive_index;
    // The member has no peer yet, so there is no slot to put the packet in.
    if (index < 0 || index >= kRoomMembers) return;
    // Counted for peer_maintenance; it stops at 65535 instead of wrapping to 0, which would read
    // as silence.
    if (index != kLoopbackSlot && index < kPeerCount && peers_[index].packets < 0xFFFF) ++peers_[index].packets;
    if (length > 0) std::memcpy(receive_[index].bytes, bytes, static_cast<std::size_t>(length));
    // An empty packet leaves the old bytes in place and sets only the length and the count.
    receive_[index].length = length;
    ++receive_[index].arrivals;
    return;
  }
  // The sender has no slot here. The owner's map is still accepted, because the owner may not have
  // reached the room table yet.
  if (length != kMemberMapBytes) return;
  if (lobby_active_ && from_owner && !IsOwner()) {
    std::uint64_t map[kMemberMapEntries];
    DecodeMemberMap(bytes, map);
    apply_member_map(map);
  } else if (!from_owner) {
    DropPacket(sender, "a member map not from the lobby's owner");
  }
}

void LobbyWrapper::DropPacket(std::uint64_t sender, const char* why) {
  // Room for the 20 digits of the largest 64-bit id and the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(sender));
  drops_.Drop(text, why);
}

void LobbyWrapper::ObeyLeavePacket() {
  LOG_INFO(kTag, "told to leave the lobby by its owner");
  LoseLobby();
}

void LobbyWrapper::LoseLobby() {
  // The service is told before ForgetLobby runs, while the lobby id is still at hand.
  if (current_.in_lobby) service_.LeaveLobby(current_.lobby_id);
  ForgetLobby();
  lobby_active_ = false;
  if (own_lobby_) left_room_ = true;
}

}  // namespace net
