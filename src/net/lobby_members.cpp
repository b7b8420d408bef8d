// Membership of the lobby once inside: the lobby table mirrors the service's
// member list, the room table holds the members that own a slot, and the
// owner's host member map tells everybody which slot is whose.
#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "net/lobby_wrapper.h"
#include "platform/online/online_service.h"

namespace net {

namespace {
constexpr const char* kTag = "lobby";

// Slots count from 1, and 0 means a member without one; slot_used_ is indexed by the slot itself,
// member_map_ by slot - 1.
bool InSlotRange(int slot) { return slot >= 1 && slot <= kRoomMembers; }
}  // namespace

// Blanks both tables and the slot flags. The position field is each record's own index, so it has
// to be set again after a record is overwritten, here and wherever else one is cleared.
void LobbyWrapper::reset_member_tables() {
  for (int i = 0; i < kLobbyRecords; ++i) {
    lobby_table_[i] = member_record{};
    lobby_table_[i].position = static_cast<std::uint16_t>(i);
  }
  for (int i = 0; i < kRoomMembers; ++i) {
    room_table_[i] = member_record{};
    room_table_[i].position = static_cast<std::uint16_t>(i);
  }
  std::fill(std::begin(slot_used_), std::end(slot_used_), false);
}

// Asks the service rather than the tables, so it also answers for members that have no record yet
// and for those already dropped locally.
bool LobbyWrapper::IsLobbyMember(std::uint64_t user_id) const {
  if (user_id == 0 || !current_.in_lobby) return false;
  const int n = std::min(service_.GetNumLobbyMembers(current_.lobby_id), kMaxPolledMembers);
  for (int i = 0; i < n; ++i)
    if (service_.GetLobbyMemberByIndex(current_.lobby_id, i) == user_id) return true;
  return false;
}

bool LobbyWrapper::InRoomTable(std::uint64_t user_id) const {
  if (user_id == 0) return false;
  for (const member_record& r : room_table_)
    if (r.user_id == user_id) return true;
  return false;
}

member_record* LobbyWrapper::LobbyRecordOf(std::uint64_t user_id) {
  // Free records hold user id 0, so looking up 0 would hand back an empty record as if it were a
  // member.
  if (user_id == 0) return nullptr;
  for (member_record& r : lobby_table_)
    if (r.user_id == user_id) return &r;
  return nullptr;
}

// Judges by the lobby table, not by slot_used_, which sync_room_table only brings up to date
// later. Returns 0 when every slot is held.
int LobbyWrapper::FirstFreeSlot() const {
  for (int slot = 1; slot <= kRoomMembers; ++slot) {
    bool held = false;
    for (const member_record& r : lobby_table_) held = held || (r.user_id != 0 && r.slot == slot);
    if (!held) return slot;
  }
  return 0;
}

bool LobbyWrapper::is_ignored(std::uint64_t user_id) const {
  if (user_id == 0) return false;
  for (const ignore_entry& e : ignore_)
    if (e.type == kOpKick && e.user_id == user_id) return true;
  return false;
}

// True from kick_member until KickSlotStep gives the operation back; poll_lobby_members leaves
// such a member out of its list meanwhile.
bool LobbyWrapper::KickInProgress(std::uint64_t user_id) const {
  for (const lobby_op& op : further_)
    if (op.type == kOpKick && op.user_id == user_id) return true;
  return false;
}

lobby_op* LobbyWrapper::FreeFurtherOp() {
  for (lobby_op& op : further_)
    if (op.type == kOpIdle) return &op;
  return nullptr;
}

// A member not in the lobby table yet, into the first free record with the
// first free slot (0 when all are held: a fifth member has no place).
member_record* LobbyWrapper::AddLobbyMember(std::uint64_t user_id) {
  if (user_id == 0 || is_ignored(user_id)) return nullptr;
  member_record* record = LobbyRecordOf(user_id);
  if (!record)
    for (member_record& r : lobby_table_)
      if (r.free()) {
        record = &r;
        break;
      }
  if (!record) return nullptr;
  // A record already held by this user is reused. It is blanked before FirstFreeSlot runs, so its
  // own former slot counts as free again.
  const std::uint16_t position = record->position;
  *record = member_record{};
  record->position = position;
  record->user_id = user_id;
  record->slot = static_cast<std::uint16_t>(FirstFreeSlot());
  record->is_self = user_id == service_.GetUserId();
  record->is_owner = user_id == owner_;
  CopyLobbyText(record->name, sizeof record->name, PersonaName(user_id));
  return record;
}

// ---------------------------------------------------------------- member poll

void LobbyWrapper::poll_lobby_members() {
  if (!current_.in_lobby) return;
  const online::LobbyId lobby = current_.lobby_id;
  // The clamp keeps the arrays below from overflowing and turns a negative count into 0.
  const int count = std::clamp(service_.GetNumLobbyMembers(lobby), 0, kMaxPolledMembers);
  // The service no longer counts us in the lobby (put out by its owner, or
  // its copy of a split lobby gave way): the lobby is gone, as after a
  // leave packet.
  if (count == 0 && lobby_active_) {
    LOG_INFO(kTag, "no longer in the lobby");
    LoseLobby();
    return;
  }
  // `all` is the full list and `listed` leaves out members being kicked. The ignore entries are
  // checked against `all`, since a kicked member may still be in the lobby.
  std::uint64_t all[kMaxPolledMembers] = {};
  std::uint64_t listed[kMaxPolledMembers] = {};
  int listed_count = 0;
  for (int i = 0; i < count; ++i) {
    all[i] = service_.GetLobbyMemberByIndex(lobby, i);
    // A member being kicked is on its way out.
    if (all[i] != 0 && !KickInProgress(all[i])) listed[listed_count++] = all[i];
  }
  const auto contains = [](const std::uint64_t* ids, int n, std::uint64_t id) {
    return std::find(ids, ids + n, id) != ids + n;
  };
  // An ignore entry lasts only while the service still lists the user; after leaving, the same
  // user can come back and be added.
  for (ignore_entry& e : ignore_)
    if (e.type != 0 && !contains(all, count, e.user_id)) e = ignore_entry{};

  owner_ = service_.GetLobbyOwner(lobby);
  // While the owner matches the stored room, the name is compared only every kOwnerNameCheckFrames
  // + 1 calls. A different owner marks the lobby data as changed on each call until current_room_
  // catches up.
  if (owner_ == current_room_.owner_id) {
    if (++owner_check_frames_ > kOwnerNameCheckFrames) {
      owner_check_frames_ = 0;
      char name[kPersonaBytes];
      CopyLobbyText(name, sizeof name, service_.GetLobbyData(lobby, kLobbyDataKeys[kKeyOwnerName]));
      if (std::strcmp(name, current_room_.owner_name) != 0) lobby_data_changed_ = true;
    }
  } else {
    lobby_data_changed_ = true;
  }

  bool changed = false;
  for (member_record& r : lobby_table_) {
    if (r.user_id == 0) continue;
    const std::uint8_t is_owner = r.user_id == owner_;
    // Only a member with a slot counts as a change here; the ownership flag itself is refreshed on
    // every record.
    changed = changed || (r.slot != 0 && r.is_owner != is_owner);
    r.is_owner = is_owner;
    if (r.slot != 0 && !contains(listed, listed_count, r.user_id)) {
      if (InSlotRange(r.slot)) slot_used_[r.slot] = false;
      const std::uint16_t position = r.position;
      r = member_record{};
      r.position = position;
      changed = true;
    }
  }
  for (int i = 0; i < listed_count; ++i) {
    const member_record* held = LobbyRecordOf(listed[i]);
    if (held && held->slot != 0) continue;
    // A member without a slot (a fifth one) keeps its record until a slot frees.
    if (held && FirstFreeSlot() == 0) continue;
    // AddLobbyMember returns null for an ignored user or a full table, and then nothing has
    // changed.
    if (AddLobbyMember(listed[i])) changed = true;
  }
  if (changed) {
    RebuildMapFromLobbyTable();
    map_changed_ = true;
  }
}

// ---------------------------------------------------------------- room table

void LobbyWrapper::sync_room_table() {
  for (member_record& r : room_table_) {
    if (r.user_id == 0 && r.slot == 0) continue;
    if (!LobbyRecordOf(r.user_id)) {
      if (InSlotRange(r.slot)) slot_used_[r.slot] = false;
      const std::uint16_t position = r.position;
      r = member_record{};
      r.position = position;
    }
  }
  for (const member_record& l : lobby_table_) {
    if (l.user_id == 0 || !InSlotRange(l.slot)) continue;
    member_record* target = nullptr;
    for (member_record& r : room_table_)
      if (r.user_id == l.user_id) target = &r;
    if (!target)
      for (member_record& r : room_table_)
        if (r.free()) {
          target = &r;
          // Negative means no peer yet; peer_maintenance looks for one while it stays below 0.
          target->receive_index = -2;
          CopyLobbyText(target->name, sizeof target->name, PersonaName(l.user_id));
          break;
        }
    if (!target) continue;
    target->user_id = l.user_id;
    target->slot = l.slot;
    target->is_self = l.is_self;
    target->is_owner = l.is_owner;
    // The local player has no peer and reads from the loop-back slot instead.
    if (target->is_self) target->receive_index = kLoopbackSlot;
    slot_used_[l.slot] = true;
  }
  // A member that changed slot above left the old slot's flag set. The flags are recounted here
  // because the search for a free slot below relies on them.
  for (int slot = 1; slot <= kRoomMembers; ++slot) {
    bool held = false;
    for (const member_record& r : room_table_) held = held || (r.user_id != 0 && r.slot == slot);
    if (!held) slot_used_[slot] = false;
  }
  // Two members on one slot (say, after an old owner's map): the later one in
  // the table moves to the first free number, and the lobby table is written
  // back from the corrected room table.
  int holders[kRoomMembers + 1] = {};
  bool moved = false;
  for (member_record& r : room_table_) {
    if (r.user_id == 0 || !InSlotRange(r.slot)) continue;
    // The first holder keeps the slot. If two records both have slot 2 and slot 1 is free, the
    // later one moves to 1; with no slot free it goes to 0 and drops out of the map.
    if (holders[r.slot]++ == 0) continue;
    int free_slot = 0;
    for (int slot = 1; slot <= kRoomMembers && !free_slot; ++slot)
      if (!slot_used_[slot]) free_slot = slot;
    if (free_slot == 0) {
      r.slot = 0;
    } else {
      r.slot = static_cast<std::uint16_t>(free_slot);
      slot_used_[free_slot] = true;
      ++holders[free_slot];
    }
    moved = true;
  }
  if (moved) {
    for (int i = 0; i < kLobbyRecords; ++i) {
      // The lobby records beyond the room table are blanked; a member lost that way is added again
      // by a later poll if the service still lists it.
      lobby_table_[i] = i < kRoomMembers ? room_table_[i] : member_record{};
      lobby_table_[i].position = static_cast<std::uint16_t>(i);
    }
    map_changed_ = true;
  }
}

// ---------------------------------------------------------------- host member map

void LobbyWrapper::RebuildMapFromLobbyTable() {
  std::fill(std::begin(member_map_), std::end(member_map_), 0);
  for (const member_record& r : lobby_table_)
    if (r.user_id != 0 && InSlotRange(r.slot)) member_map_[r.slot - 1] = r.user_id;
}

void LobbyWrapper::RebuildMapFromRoomTable() {
  std::fill(std::begin(member_map_), std::end(member_map_), 0);
  for (const member_record& r : room_table_)
    if (r.user_id != 0 && InSlotRange(r.slot)) member_map_[r.slot - 1] = r.user_id;
}

// Rebuilds the map when it is marked as changed and sends it then, and otherwise at a fixed
// interval. A send caused by a change does not restart the interval.
void LobbyWrapper::map_step() {
  if (!lobby_active_) return;
  bool rebuilt = false;
  if (map_changed_) {
    map_changed_ = false;
    RebuildMapFromRoomTable();
    rebuilt = true;
  }
  bool due = false;
  if (++broadcast_frames_ > kMapBroadcastFrames) {
    broadcast_frames_ = 0;
    due = true;
  }
  if (due || rebuilt) BroadcastMap();
}

void LobbyWrapper::BroadcastMap() {
  // Every member keeps a map, but only the owner sends it. Sending is unreliable, so a lost map is
  // made good by the next one.
  if (!IsOwner()) return;
  unsigned char bytes[kMemberMapBytes];
  EncodeMemberMap(member_map_, bytes);
  const online::UserId self = service_.GetUserId();
  const int n = std::min(service_.GetNumLobbyMembers(current_.lobby_id), kMaxPolledMembers);
  for (int i = 0; i < n; ++i) {
    const online::UserId member = service_.GetLobbyMemberByIndex(current_.lobby_id, i);
    if (member != 0 && member != self)
      service_.SendP2PPacket(member, bytes, kMemberMapBytes, online::SendType::Unreliable, 0);
  }
}

// Takes over the slots the owner assigned, on everyone but the owner. Entry i belongs to slot i +
// 1, so an id in entry 2 gets slot 3. Members the map does not name keep their slots; a clash this
// causes is resolved in sync_room_table.
void LobbyWrapper::apply_member_map(const std::uint64_t (&map)[kMemberMapEntries]) {
  if (IsOwner()) return;
  // Only the room's slots, and only members of the lobby: anything else in a
  // map would index past the tables or bring in strangers.
  std::uint64_t kept[kMemberMapEntries] = {};
  for (int i = 0; i < kRoomMembers; ++i)
    if (map[i] != 0 && IsLobbyMember(map[i])) kept[i] = map[i];
  std::copy(std::begin(kept), std::end(kept), std::begin(member_map_));
  for (int i = 0; i < kRoomMembers; ++i) {
    if (kept[i] == 0) continue;
    member_record* record = LobbyRecordOf(kept[i]);
    // The slot AddLobbyMember picks is replaced at once by the one from the map. An ignored user
    // gets no record.
    if (!record) record = AddLobbyMember(kept[i]);
    if (record) record->slot = static_cast<std::uint16_t>(i + 1);
  }
}

// ---------------------------------------------------------------- kicks

void LobbyWrapper::kick_member(std::uint64_t user_id) {
  if (!IsLobbyMember(user_id)) return;
  lobby_op* slot = FreeFurtherOp();
  if (!slot) {
    PostEvent(kEventKindMessage, kEventCodeKickFailed, 0, PersonaName(user_id));
    return;
  }
  *slot = lobby_op{};
  slot->type = kOpKick;
  slot->user_id = user_id;
  // The receiver knows a leave packet by its length of one byte; the value is not looked at.
  const unsigned char leave = 0;
  service_.SendP2PPacket(user_id, &leave, kLeavePacketBytes, online::SendType::Unreliable, 0);
  // The packet asks; where the service can, the owner's word also holds
  // against a member that does not go.
  if (IsOwner()) service_.KickLobbyMember(current_.lobby_id, user_id);
}

void LobbyWrapper::KickSlotStep() {
  for (lobby_op& op : further_) {
    if (op.type == kOpKick) {
      // work[0] counts the frames waited. The operation ends quietly once the service no longer
      // lists the member, or with a failure event when the count reaches kKickFrames.
      if (++op.work[0] < kKickFrames) {
        if (!IsLobbyMember(op.user_id)) op = lobby_op{};
      } else {
        PostEvent(kEventKindMessage, kEventCodeKickFailed, 0, PersonaName(op.user_id));
        op = lobby_op{};
      }
    } else if (op.type == kOpDataRewrite) {
      op = lobby_op{};
    }
  }
}

// `index` is the slot counted from 0, not a place in the room table, so index 0 looks for slot 1.
void LobbyWrapper::kick_member_by_slot(int index) {
  if (index < 0 || index >= kRoomMembers) return;
  for (const member_record& r : room_table_)
    if (r.user_id != 0 && r.slot == index + 1) {
      kick_member(r.user_id);
      return;
    }
}

// Wipes a user from both tables and from the peers without telling the service or the user. Unless
// the user is also being kicked or ignored, the next poll would add it back.
void LobbyWrapper::RemoveMember(std::uint64_t user_id) {
  if (user_id == 0) return;
  for (member_record* table : {lobby_table_, room_table_}) {
    const int n = table == lobby_table_ ? kLobbyRecords : kRoomMembers;
    for (int i = 0; i < n; ++i) {
      member_record& r = table[i];
      if (r.user_id != user_id) continue;
      if (InSlotRange(r.slot)) slot_used_[r.slot] = false;
      r = member_record{};
      r.position = static_cast<std::uint16_t>(i);
    }
  }
  // The peer's own index is kept, as it is the peer's fixed place in the array.
  for (peer& p : peers_)
    if (p.user_id == user_id) p = peer{0, 0, 0, 0, p.index, 0};
  map_changed_ = true;
}

void LobbyWrapper::remove_member_by_slot(int index) {
  if (index < 0 || index >= kRoomMembers) return;
  for (const member_record& r : room_table_)
    if (r.user_id != 0 && r.slot == index + 1) {
      const std::uint64_t id = r.user_id;
      // The kick comes first: its operation keeps the poll from listing the member again right
      // after RemoveMember.
      kick_member(id);
      RemoveMember(id);
      return;
    }
}

void LobbyWrapper::AddIgnored(std::uint64_t user_id) {
  if (is_ignored(user_id)) return;
  // When all entries are taken, the first one is overwritten.
  ignore_entry* entry = &ignore_[0];
  for (ignore_entry& e : ignore_)
    if (e.type == 0) {
      entry = &e;
      break;
    }
  entry->user_id = user_id;
  entry->type = kOpKick;
}

void LobbyWrapper::drop_silent_member(int peer_index) {
  if (peer_index < 0 || peer_index >= kPeerCount) return;
  // Copied out because RemoveMember blanks the peer, while AddIgnored still needs the id.
  const std::uint64_t id = peers_[peer_index].user_id;
  if (id == 0) return;
  LOG_INFO(kTag, "member %llu silent for %d frames: dropped", static_cast<unsigned long long>(id), kSilentFrames);
  // Only the owner can make the member leave the lobby. The others just stop counting it, and the
  // ignore entry keeps their poll from adding it back while the service still lists it.
  if (IsOwner()) kick_member(id);
  RemoveMember(id);
  AddIgnored(id);
}

// ---------------------------------------------------------------- for the game

member_info LobbyWrapper::get_member_info(int index) const {
  member_info info;
  if (index < 0 || index >= kRoomMembers) return info;
  const member_record& r = room_table_[index];
  if (!InSlotRange(r.slot)) return info;
  std::memcpy(info.name, r.name, sizeof info.name);
  info.user_id = r.user_id;
  info.receive_index = r.is_self ? static_cast<std::int16_t>(kLoopbackSlot) : r.receive_index;
  info.slot_index = static_cast<std::int16_t>(r.slot - 1);
  info.is_self = r.is_self;
  info.is_owner = r.is_owner;
  info.present = r.is_self ? 1 : (r.user_id != 0 && r.slot != 0);
  return info;
}

// `index` is the slot counted from 0. The answer comes from the room table itself, not from
// slot_used_.
bool LobbyWrapper::is_slot_used(int index) const {
  if (index < 0 || index >= kRoomMembers) return false;
  for (const member_record& r : room_table_)
    if (r.user_id != 0 && r.slot == index + 1) return true;
  return false;
}

}  // namespace net
