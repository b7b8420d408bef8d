#pragma once
// The online stage exchange. Every member runs the whole stage; once a frame
// each one sends a stage payload (its member record, its party member's
// state, the host's event sync records and up to three online messages) and
// applies the payloads it received. The start, the shared pause and the end
// wait on the members' records.
//
// The room itself (presence, host, self, the members' packet phases and
// payloads) sits above the stage: the online layer fills StageOnlineHooks.
// The online messages are the quest's chat, which the online layer hands over
// through QuestChatHooks. Unfilled, the stage's in-process loopback answers: a
// table of 4 member slots (slot 0 present, this machine, host and in the
// stage after a reset), per-member payloads that tests set, the local payload
// readable back, and a message queue.
#include <cstdint>

class CTask;

constexpr int kStageMemberSlots = 4;
constexpr int kStagePayloadBytes = 632;
constexpr int kStagePayloadMessages = 3;
constexpr int kPartyStateBytes = 56;
constexpr int kEventSyncRecords = 5;
constexpr int kEventSyncRecordBytes = 108;
// The packet phase of a member that plays the stage.
constexpr int kMemberPhaseInStage = 5;

// Payload layout.
constexpr int kPayloadMessageCountAt = 3;
constexpr int kPayloadMessagesAt = 4;
constexpr int kPayloadMessageBytes = 6;
constexpr int kPayloadPartyStateAt = 24;
constexpr int kPayloadSyncRecordsAt = 80;
constexpr int kPayloadMemberRecordAt = 620;
static_assert(kPayloadMessagesAt + kStagePayloadMessages * kPayloadMessageBytes <= 22);
static_assert(kPayloadPartyStateAt + kPartyStateBytes == kPayloadSyncRecordsAt);
static_assert(kPayloadSyncRecordsAt + kEventSyncRecords * kEventSyncRecordBytes == kPayloadMemberRecordAt);

enum MemberSyncState : std::uint8_t { kSyncNone = 0, kSyncReadyToStart = 1, kSyncReachedEnd = 2 };

struct StageMemberRecord {
  std::uint8_t sync = kSyncNone;
  std::uint8_t outcome = 0;
  std::uint8_t paused = 0;
  std::uint8_t resume = 0;
  std::int32_t playTime = 0;
  std::int32_t goalProgress = 0;
};
static_assert(sizeof(StageMemberRecord) == 12, "the member record is 12 bytes of the payload");
static_assert(kPayloadMemberRecordAt + sizeof(StageMemberRecord) == kStagePayloadBytes);

struct OnlineMessage {
  std::int32_t id = 0;
  std::int16_t value = 0;
};

// A payload's contents, unpacked.
struct StagePayloadContents {
  int messageCount = 0;
  OnlineMessage messages[kStagePayloadMessages];
  unsigned char partyState[kPartyStateBytes] = {};
  unsigned char syncRecords[kEventSyncRecords][kEventSyncRecordBytes] = {};
  StageMemberRecord record;
};

// Packs the contents into the 632-byte layout; bytes 0-2 and 22-23 are left
// as they are. A message count outside 0-3 is written as 0.
void WriteStagePayload(const StagePayloadContents& contents, unsigned char* out);
// Unpacks a received payload. False (nothing read) when it is shorter than
// 632 bytes. A message count above 3, a sync state above 2 or an outcome
// above 3 reads as absent (0); the paused and resume bytes read as 0 or 1.
bool ReadStagePayload(const unsigned char* data, int length, StagePayloadContents* out);

// ---- the room, as the online layer gives it ----

struct StageOnlineHooks {
  // The buffer sent to the other members after the frame.
  void (*registerPayload)(const unsigned char* data, int length) = nullptr;
  // The payload of member `slot`'s last packet (after its header) and its
  // length; 0 when empty.
  int (*memberPayload)(int slot, const unsigned char** data) = nullptr;
  // Whether that packet arrived since the previous frame (a member that
  // stopped sending leaves its last one in place); unfilled: always.
  bool (*memberPayloadNew)(int slot) = nullptr;
  // The phase byte of the member's last packet header.
  int (*memberPhase)(int slot) = nullptr;
  bool (*isPresent)(int slot) = nullptr;
  bool (*isSelf)(int slot) = nullptr;
  bool (*isHost)(int slot) = nullptr;
};
void SetStageOnlineHooks(const StageOnlineHooks& hooks);
const StageOnlineHooks& GetStageOnlineHooks();

// The in-process loopback that answers while the hooks are unfilled.
struct LoopbackShownMessage {
  int player;
  std::int32_t id;
  std::int16_t value;
};
void LoopbackReset();
void LoopbackSetMember(int slot, bool present, bool self, bool host, int phase);
// A member's payload as received (length 0 or null data: empty).
void LoopbackSetPayload(int slot, const unsigned char* data, int length);
// The payload this machine registered last (null before any); its length.
const unsigned char* LoopbackLocalPayload(int* length);
void LoopbackQueueMessage(std::int32_t id, std::int16_t value);
int LoopbackShownCount();
LoopbackShownMessage LoopbackShown(int i);

// ---- member queries ----

bool IsNetMemberPresentInRoom(int slot);
bool IsNetMemberThisMachine(int slot);
// The member is present and its packet header reports phase 5.
bool IsMemberInStage(int slot);
// The slot is not this machine and its party slot is active.
bool IsOtherActiveMember(int slot);
// This machine is the host, or no present member holds the host flag.
bool IsNetHost();
// The first present member with the host flag, else the first present
// member, else the first one marked as this machine, else 0.
void RefreshHostIndex();
int GetHostIndex();
// The member slot of this machine (0 when the room names none).
int GetOnlineLocalMember();

// ---- the exchange ----

// The stage's start-up: every record cleared, host 0, the waits idle.
void ResetOnlineStage();
// Post callback of the online stage scene: builds and registers the payload.
int32_t OnlineStagePost(CTask* task);
// Pre callback: applies every payload of a member in the stage.
void ApplyMemberPayloads();
// One received payload of member `slot`; refused when the slot is outside
// 0-3 or the payload is short. Its own payload is never applied back. Its
// messages are shown only from a packet `newPacket`: the same packet read
// again shows nothing again.
bool ApplyMemberPayload(int slot, const unsigned char* data, int length, bool newPacket = true);
// Offline: up to 4 queued messages shown as messages of player 0.
void DrainOnlineMessagesOffline();

// ---- the online messages (the quest's chat) ----

// Stage start: the chat lets go of the room's window, display and log.
void DetachOnlineMessages();
// The chat's work of the frame and its draw; nothing without the chat.
void TickOnlineMessages();
void DrawOnlineMessages();

// ---- the own record and the received table ----

void SetOwnSyncState(int state);
void SetOwnOutcome(int outcome);
void SetOwnPaused(bool paused);
void SetOwnResume(bool resume);
void SetOwnPlayTime(std::int32_t seconds);
void SetOwnGoalProgress(std::int32_t progress);
const StageMemberRecord& GetOwnMemberRecord();
// The received record of a slot (a cleared record outside 0-3).
StageMemberRecord GetReceivedMemberRecord(int slot);
bool GetMemberPaused(int slot, bool* out);
bool GetMemberResume(int slot, bool* out);
void ClearMemberPaused(int slot);

// The record the waits read for a slot: this machine's own record for its
// slot, the received one for the others.
StageMemberRecord MemberRecordForWaits(int slot);

// ---- the waits ----

void BeginStartSync();
bool IsStartSynced();
void BeginEndSync();
bool IsEndSynced();
// Every present member's record shows it paused (true offline).
bool AllPresentMembersPaused();
// Every present member's record shows a resume request.
bool AllPresentMembersResume();
// Another present member requests to resume.
bool OtherMemberRequestsResume();
// The host's record shows it paused (false offline).
bool IsHostPaused();

// The local outcome combined with those of the members in the stage:
// cleared wins over abandoned, abandoned over failed.
int CombineOutcome();
// The goal progress of the other active members, summed (0 offline).
std::int64_t OtherMembersGoalProgress();
