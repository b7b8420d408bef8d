#pragma once
// The game's view of the room: four member records indexed by slot, rebuilt
// every frame from the lobby wrapper, and the game packet of the frame (a
// 4-byte status header and the payload of the current screen or stage).
//
// The headers double as barriers: a player moves on only when every present
// member reports the same phase. The table step runs in the net pre-update and
// the packet is built in the net post-update, both on the first thread.
#include <cstdint>
#include <vector>

namespace net {

class LobbyWrapper;

constexpr int kMemberNameBytes = 80;
constexpr int kMemberNameCut = 64;  // names arrive cut to the wrapper's 63-byte field
constexpr int kGamePacketHeaderBytes = 4;
constexpr int kRoomPayloadBytes = 532;
constexpr int kQuestPayloadBytes = 632;
constexpr std::uint8_t kAbsentHeaderByte = 255;
constexpr std::uint8_t kPhaseLeaving = 7;

enum NoticeCode : int {
  kNoticeMemberLeft = 11,
  kNoticeMemberJoined = 12,
};

struct NetPacketHeader {
  std::uint8_t phase = kAbsentHeaderByte;
  std::uint8_t sub_state = kAbsentHeaderByte;
  std::uint8_t reserved[2] = {kAbsentHeaderByte, kAbsentHeaderByte};
};
static_assert(sizeof(NetPacketHeader) == kGamePacketHeaderBytes, "the header leads every game packet");

struct NetMemberRecord {
  char name[kMemberNameBytes] = {};
  std::uint64_t user_id = 0;
  std::int16_t receive_index = -1;
  char display_name[kMemberNameBytes] = {};
  std::uint8_t is_self = 0;
  std::uint8_t host = 0;
  std::uint8_t present = 0;
};

// A join or leave notice, worded by the net-play flow.
struct MemberNotice {
  int code = 0;
  char name[kMemberNameBytes] = {};
};

class NetMemberTable {
 public:
  explicit NetMemberTable(LobbyWrapper& lobby) : lobby_(lobby) {}

  // Entering a room: packets run and are sent, every header reads absent.
  void StartGamePackets();
  void StopGamePackets();
  bool IsRunning() const { return running_; }
  // The whole state back to that of a game that never entered a room.
  void Reset();

  void MemberTableStep();
  void BuildGamePacketStep();
  // Set once the player is no longer in the lobby after the first update.
  bool HasLostRoom() const { return lost_room_; }

  void SetOwnPhase(int phase) { own_.phase = static_cast<std::uint8_t>(phase); }
  void SetOwnSubState(int sub_state) { own_.sub_state = static_cast<std::uint8_t>(sub_state); }
  void SetPhaseLeaving() { own_.phase = kPhaseLeaving; }
  const NetPacketHeader& own_header() const { return own_; }
  // False (and the payload cleared) when it does not fit a packet.
  bool SetOwnPayload(const void* data, int length);
  void ClearOwnPayload() { payload_.clear(); }

  int GetMemberPhase(int index) const;
  int GetMemberSubState(int index) const;
  bool AllMembersInPhase(int phase) const;
  bool AllMembersInPhases(int phase, int other) const;
  bool AllMembersInSubState(int sub_state) const;
  // Member i's payload of the last packet, only when that packet is exactly
  // the header and `expected_length` bytes; null otherwise.
  const unsigned char* GetMemberPayload(int index, int expected_length) const;
  // Whether member i's last packet arrived since the previous table step: a
  // member that stopped sending leaves its last packet in its slot, and what
  // that packet asks for once (a chat pick) must not be done again each frame.
  bool IsMemberPacketNew(int index) const;

  bool IsNetMemberPresent(int index) const;
  bool IsNetMemberSelf(int index) const;
  bool IsNetMemberHost(int index) const;
  bool IsLocalPlayerHost() const;
  int GetLocalMemberIndex() const;
  int GetHostMemberIndex() const;
  // Copies the display name (terminated, at most 80 bytes); false for no member.
  bool GetMemberDisplayName(int index, char* buffer) const;
  // The display name as at most 80 wide characters with the terminator; the
  // count written including the terminator. Bytes that are not UTF-8 become
  // U+FFFD.
  int GetMemberDisplayNameWide(int index, char16_t* buffer) const;
  void KickNetMember(int index);
  // Clears present, is-self and host; the next rebuild posts no notices.
  void ResetMemberTable();

  const NetMemberRecord& record(int index) const { return records_[index]; }
  const std::vector<MemberNotice>& notices() const { return notices_; }
  void DiscardNotices() { notices_.clear(); }
  // Removes and returns the oldest notice; false when none waits.
  bool TakeNotice(MemberNotice* notice);

 private:
  bool Valid(int index) const { return index >= 0 && index < kTableSize; }
  bool Live() const;
  void ReadHeaders();
  void ForgetArrivals();
  void RebuildMemberTable();
  void PostMemberNotices();
  void PostNotice(int code, const char* name);

  static constexpr int kTableSize = 4;
  static constexpr int kMaxNotices = 32;
  LobbyWrapper& lobby_;
  NetMemberRecord records_[kTableSize];
  NetMemberRecord previous_[kTableSize];
  NetPacketHeader headers_[kTableSize];
  NetPacketHeader own_;
  // Per record: the receive slot's arrival count at the last step, and
  // whether it had grown since the step before.
  std::uint32_t arrivals_seen_[kTableSize] = {};
  bool packet_new_[kTableSize] = {};
  std::vector<unsigned char> payload_;
  bool running_ = false;
  bool sending_ = false;
  bool first_update_done_ = false;
  bool suppress_notices_ = false;
  bool lost_room_ = false;
  std::vector<MemberNotice> notices_;
};

// The game's member table over the game's lobby wrapper; its packets run
// only once the net-play flow enters a room.
NetMemberTable& GameMemberTable();

// Member `slot`'s display name as wide text for the HUD's member gauges,
// held per slot until the next call for that slot; null for a slot outside
// 0-3 or without a member.
const char16_t* MemberGaugeName(const NetMemberTable& table, int slot);

// Wide conversion of UTF-8 with replacement characters; writes at most
// `capacity` units including the terminator and returns that count.
int WidenUtf8(const char* text, char16_t* out, int capacity);

}  // namespace net
