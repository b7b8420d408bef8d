/*
 * Keeps a table of the room's members by slot, rebuilt from the lobby wrapper each step, and
 * exchanges a small header plus an optional payload with them. MemberTableStep takes in received
 * headers, rebuilds the records and turns the differences into queued join and leave notices.
 * BuildGamePacketStep then writes the local header and payload into the wrapper's send buffer.
 * StartGamePackets has to run first, since both steps return at once while running_ is false.
 * Screens read the result through the phase, payload, presence and host queries, and take notices
 * one at a time.
 */
#include "net/net_members.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "net/lobby_data.h"
#include "net/lobby_wrapper.h"

namespace net {

namespace {
constexpr const char* kTag = "net";
bool SameHeaderAbsent(int value) { return value == kAbsentHeaderByte; }
}  // namespace

static_assert(kRoomMembers == 4, "the member table holds one record per room slot");
static_assert(kMemberNameCut <= kMemberNameBytes && kPersonaBytes == kMemberNameCut,
              "the persona name field of the wrapper bounds the names");

// Clears the records, headers and arrival counts left by an earlier session, so stale phases
// cannot satisfy the AllMembersIn checks. A payload already set and notices still queued survive a
// start; Reset drops both.
void NetMemberTable::StartGamePackets() {
  running_ = true;
  sending_ = true;
  first_update_done_ = false;
  lost_room_ = false;
  lobby_.clear_left_room();
  ResetMemberTable();
  own_ = NetPacketHeader{};
  for (NetPacketHeader& h : headers_) h = NetPacketHeader{};
  ForgetArrivals();
}

// Records and headers keep their last contents. Queries that go through Live() turn false at once,
// while GetMemberPhase or IsLocalPlayerHost still answer from the old data.
void NetMemberTable::StopGamePackets() {
  running_ = false;
  sending_ = false;
}

void NetMemberTable::Reset() {
  StopGamePackets();
  first_update_done_ = false;
  suppress_notices_ = false;
  lost_room_ = false;
  for (int i = 0; i < kTableSize; ++i) {
    records_[i] = NetMemberRecord{};
    previous_[i] = NetMemberRecord{};
    headers_[i] = NetPacketHeader{};
  }
  own_ = NetPacketHeader{};
  ForgetArrivals();
  payload_.clear();
  notices_.clear();
}

void NetMemberTable::ForgetArrivals() {
  for (int i = 0; i < kTableSize; ++i) {
    arrivals_seen_[i] = 0;
    packet_new_[i] = false;
  }
}

void NetMemberTable::ResetMemberTable() {
  // The next rebuild compares against an emptied table, so without this flag everybody already in
  // the room would be announced as a new arrival.
  suppress_notices_ = true;
  for (NetMemberRecord& r : records_) {
    r.present = 0;
    r.is_self = 0;
    r.host = 0;
  }
}

// The order matters: headers are read against the records of the previous step, and a leaving
// member is handed to the wrapper before the table is rebuilt. The notices come last because they
// compare the old table with the new one.
void NetMemberTable::MemberTableStep() {
  if (!running_) return;
  if (lobby_.is_p2p_started()) ReadHeaders();
  RebuildMemberTable();
  PostMemberNotices();
  // From here on an inactive lobby counts as a lost room; before the first full step it may simply
  // not be up yet.
  if (lobby_.is_p2p_started() && !first_update_done_) first_update_done_ = true;
}

void NetMemberTable::ReadHeaders() {
  for (int i = 0; i < kTableSize; ++i) {
    const NetMemberRecord& r = records_[i];
    // Cleared on every step, so a packet counts as new for one step only, even if no screen asked
    // about it.
    packet_new_[i] = false;
    if (!r.present) {
      headers_[i] = NetPacketHeader{};
      continue;
    }
    if (r.receive_index < 0 || r.receive_index >= kRoomMembers) continue;
    const receive_slot& slot = lobby_.get_receive_slot(r.receive_index);
    // Compared for inequality, so several arrivals between two steps count as one new packet, the
    // latest in the slot.
    packet_new_[i] = slot.arrivals != arrivals_seen_[i];
    arrivals_seen_[i] = slot.arrivals;
    // A packet shorter than the header says nothing about the member's phase.
    if (slot.length < kGamePacketHeaderBytes) continue;
    std::memcpy(&headers_[i], slot.bytes, sizeof(NetPacketHeader));
    if (headers_[i].phase == kPhaseLeaving) {
      // Marking the phase absent keeps AllMembersInPhase from waiting for a member who is going
      // away.
      headers_[i].phase = kAbsentHeaderByte;
      // The own record never leaves this way: its phase 7 is the local
      // player's own leave, which the flow carries out.
      if (!r.is_self) lobby_.remove_member_by_slot(i);
    }
  }
}

void NetMemberTable::RebuildMemberTable() {
  std::copy(std::begin(records_), std::end(records_), std::begin(previous_));
  for (NetMemberRecord& r : records_) r.present = 0;
  for (int i = 0; i < kRoomMembers; ++i) {
    const member_info info = lobby_.get_member_info(i);
    // The local player counts without a receive slot. Another member appears only once one is
    // assigned, because headers and payloads are read through it.
    const bool present = info.is_self || (info.present && info.receive_index >= 0);
    if (!present || info.slot_index < 0 || info.slot_index >= kTableSize) continue;
    NetMemberRecord& r = records_[info.slot_index];
    r.is_self = info.is_self;
    r.host = info.is_owner;
    r.present = 1;
    r.user_id = info.user_id;
    r.receive_index = info.receive_index;
    CopyLobbyText(r.name, kMemberNameCut, info.name);
    CopyLobbyText(r.display_name, kMemberNameCut, info.name);
  }
  for (NetMemberRecord& r : records_)
    if (!r.present) r.host = 0;
  // If no present member is flagged as owner, the lowest occupied slot becomes host, so a table
  // with members in it has one. With slots 1 and 3 present and no owner, slot 1 is chosen.
  const bool has_host = std::any_of(std::begin(records_), std::end(records_),
                                    [](const NetMemberRecord& r) { return r.present && r.host; });
  if (!has_host)
    for (NetMemberRecord& r : records_)
      if (r.present) {
        r.host = 1;
        break;
      }
}

void NetMemberTable::PostMemberNotices() {
  if (suppress_notices_) {
    suppress_notices_ = false;
    return;
  }
  // A slot that changes hands within one step yields both notices: if slot 2 held user A and now
  // holds B, A's leaving is posted here and B's joining in the second loop. The name comes from
  // previous_ because the current record already holds B's.
  for (int i = 0; i < kTableSize; ++i) {
    const NetMemberRecord& was = previous_[i];
    const NetMemberRecord& now = records_[i];
    if (was.present && !was.is_self && (!now.present || now.user_id != was.user_id))
      PostNotice(kNoticeMemberLeft, was.display_name);
  }
  for (int i = 0; i < kTableSize; ++i) {
    const NetMemberRecord& was = previous_[i];
    const NetMemberRecord& now = records_[i];
    if (now.present && !now.is_self && (!was.present || was.user_id != now.user_id))
      PostNotice(kNoticeMemberJoined, now.display_name);
  }
}

void NetMemberTable::PostNotice(int code, const char* name) {
  // A full queue drops the newest notice and keeps the older ones in order.
  if (static_cast<int>(notices_.size()) >= kMaxNotices) {
    LOG_WARN(kTag, "member notice queue full; notice %d dropped", code);
    return;
  }
  MemberNotice notice;
  notice.code = code;
  CopyLobbyText(notice.name, sizeof notice.name, name);
  notices_.push_back(notice);
}

bool NetMemberTable::TakeNotice(MemberNotice* notice) {
  if (notices_.empty()) return false;
  *notice = notices_.front();
  notices_.erase(notices_.begin());
  return true;
}

void NetMemberTable::BuildGamePacketStep() {
  if (!running_) return;
  // Tested before the early return below, so the loss is noticed even when peer traffic has
  // stopped or sending is off. The flag then stays set while later steps run.
  if (first_update_done_ && !lobby_.is_lobby_active()) lost_room_ = true;
  if (!lobby_.is_p2p_started() || !sending_) return;
  receive_slot& send = lobby_.get_send_buffer();
  std::memcpy(send.bytes, &own_, sizeof own_);
  // No bounds check is needed here because SetOwnPayload refuses anything that would not fit
  // behind the header.
  if (!payload_.empty()) std::memcpy(send.bytes + kGamePacketHeaderBytes, payload_.data(), payload_.size());
  send.length = kGamePacketHeaderBytes + static_cast<int>(payload_.size());
}

// The old payload is dropped before the checks, so a refused call leaves packets with the header
// alone. Length 0 is the valid way to clear it and returns true; a negative length returns false.
bool NetMemberTable::SetOwnPayload(const void* data, int length) {
  payload_.clear();
  if (length <= 0) return length == 0;
  if (!data || length > kPacketBufferBytes - kGamePacketHeaderBytes) {
    LOG_ERROR(kTag, "a game payload of %d bytes does not fit a packet", length);
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  payload_.assign(bytes, bytes + length);
  return true;
}

int NetMemberTable::GetMemberPhase(int index) const { return Valid(index) ? headers_[index].phase : kAbsentHeaderByte; }

int NetMemberTable::GetMemberSubState(int index) const {
  return Valid(index) ? headers_[index].sub_state : kAbsentHeaderByte;
}

bool NetMemberTable::AllMembersInPhase(int phase) const {
  if (own_.phase != phase) return false;
  for (const NetPacketHeader& h : headers_)
    if (h.phase != phase && !SameHeaderAbsent(h.phase)) return false;
  return true;
}

// The local player must be in the first phase, while the others may be in either. For phases 3 and
// 4, own 3 with a member at 4 passes, but own 4 fails.
bool NetMemberTable::AllMembersInPhases(int phase, int other) const {
  if (own_.phase != phase) return false;
  for (const NetPacketHeader& h : headers_)
    if (h.phase != phase && h.phase != other && !SameHeaderAbsent(h.phase)) return false;
  return true;
}

bool NetMemberTable::AllMembersInSubState(int sub_state) const {
  if (own_.sub_state != sub_state) return false;
  for (const NetPacketHeader& h : headers_)
    if (h.sub_state != sub_state && !SameHeaderAbsent(h.sub_state)) return false;
  return true;
}

// The result points into the wrapper's receive slot, not to a copy, so copy out what must outlast
// the slot's current packet.
const unsigned char* NetMemberTable::GetMemberPayload(int index, int expected_length) const {
  if (!Valid(index) || expected_length <= 0) return nullptr;
  const int receive = records_[index].receive_index;
  if (receive < 0 || receive >= kRoomMembers) return nullptr;
  const receive_slot& slot = lobby_.get_receive_slot(receive);
  // A packet of another length is another screen's: its bytes are no payload of this one.
  if (slot.length != kGamePacketHeaderBytes + expected_length) return nullptr;
  return slot.bytes + kGamePacketHeaderBytes;
}

bool NetMemberTable::IsMemberPacketNew(int index) const {
  return Valid(index) && Live() && records_[index].present && packet_new_[index];
}

bool NetMemberTable::Live() const { return running_ && lobby_.is_p2p_started(); }

bool NetMemberTable::IsNetMemberPresent(int index) const { return Valid(index) && Live() && records_[index].present; }

bool NetMemberTable::IsNetMemberSelf(int index) const { return Valid(index) && Live() && records_[index].is_self; }

bool NetMemberTable::IsNetMemberHost(int index) const { return Valid(index) && Live() && records_[index].host; }

// Returns true for an empty table, so a player without a room acts as host.
bool NetMemberTable::IsLocalPlayerHost() const {
  for (const NetMemberRecord& r : records_)
    if (r.present && r.host) return r.is_self != 0;
  return true;
}

int NetMemberTable::GetLocalMemberIndex() const {
  for (int i = 0; i < kTableSize; ++i)
    if (records_[i].present && records_[i].is_self) return i;
  return 0;
}

// Falls back to the first present member, then to 0, so the result is usable as an index but does
// not prove that a host exists.
int NetMemberTable::GetHostMemberIndex() const {
  for (int i = 0; i < kTableSize; ++i)
    if (records_[i].present && records_[i].host) return i;
  for (int i = 0; i < kTableSize; ++i)
    if (records_[i].present) return i;
  return 0;
}

bool NetMemberTable::GetMemberDisplayName(int index, char* buffer) const {
  if (!buffer) return false;
  buffer[0] = '\0';
  if (!Valid(index)) return false;
  CopyLobbyText(buffer, kMemberNameBytes, records_[index].display_name);
  return true;
}

int NetMemberTable::GetMemberDisplayNameWide(int index, char16_t* buffer) const {
  if (!buffer) return 0;
  if (!Valid(index)) {
    buffer[0] = 0;
    return 1;
  }
  return WidenUtf8(records_[index].display_name, buffer, kMemberNameBytes);
}

void NetMemberTable::KickNetMember(int index) { lobby_.kick_member_by_slot(index); }

const char16_t* MemberGaugeName(const NetMemberTable& table, int slot) {
  // One static buffer per slot: the pointer stays valid, but the next call for the same slot
  // overwrites its text.
  static char16_t names[4][kMemberNameBytes];
  if (slot < 0 || slot >= 4 || !table.IsNetMemberPresent(slot)) return nullptr;
  table.GetMemberDisplayNameWide(slot, names[slot]);
  return names[slot];
}

// Capacity counts UTF-16 units including the terminator, and so does the return value: "AB"
// returns 3. Text that does not fit is cut at a whole character.
int WidenUtf8(const char* text, char16_t* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
  int written = 0;
  auto put = [&](char32_t c) {
    if (c >= 0x10000) {
      // Both halves of a surrogate pair must fit ahead of the terminator, or neither is written.
      // U+1F600 becomes 0xF600 after the subtraction, giving 0xD83D and 0xDE00.
      if (written + 2 > capacity - 1) return false;
      c -= 0x10000;
      out[written++] = static_cast<char16_t>(0xD800 + (c >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      return true;
    }
    if (written + 1 > capacity - 1) return false;
    out[written++] = static_cast<char16_t>(c);
    return true;
  };
  while (*s) {
    const unsigned char lead = *s;
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
      extra = -1;
    }
    int used = 1;
    bool valid = extra >= 0;
    for (int k = 1; valid && k <= extra; ++k) {
      // The terminating zero fails this test too, so a sequence cut off at the end of the text is
      // never read past.
      if ((s[k] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (s[k] & 0x3F);
      ++used;
    }
    // Overlong forms, surrogates and values beyond Unicode are not text either.
    if (valid && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      // A bad sequence becomes one replacement character and skips just the bytes that belonged to
      // it. For E3 81 41, used is 2, so the output is U+FFFD followed by "A".
      c = 0xFFFD;
      used = std::max(used, 1);
      if (extra < 0) used = 1;
    }
    if (!put(c)) break;
    s += used;
  }
  out[written] = 0;
  return written + 1;
}

}  // namespace net
