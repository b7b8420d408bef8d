/*
 * Keeps the machines of an online stage in step by exchanging one fixed-size payload per member.
 * OnlineStagePost packs this machine's messages, party state, event records and member record and
 * registers them; ApplyMemberPayloads reads what the members sent and stores their records. The
 * waits, the pause and resume checks, the combined outcome and the goal sum work on those stored
 * records, so they see the others as of the last accepted payload. Transport and chat go through
 * hooks, and each missing transport hook falls back to an in-memory loopback. ResetOnlineStage
 * clears the records, but neither the hooks nor the loopback.
 */
#include "stage/online_stage.h"

#include <cstring>
#include <vector>
#include <utility>

#include "base/log.h"
#include "core/timer.h"
#include "gamedata/progress.h"
#include "stage/event_queries.h"
#include "stage/quest_chat_hooks.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"

namespace {

// Wall-clock bounds of the start and end waits: a member that stays present
// but stops sending holds the others no longer than this.
constexpr std::int32_t kStartSyncSeconds = 13;
constexpr std::int32_t kEndSyncSeconds = 30;
// Also the size of the byte buffer in TakeMessages, so it limits what the chat hook can hand over
// in one call, for a payload as well as offline.
constexpr int kOfflineMessagesPerFrame = 4;

// `own` is what this machine publishes and `received` the last accepted record of each slot. A
// received record stays until the next payload or a reset, even when its member has left.
// `payload` lives here so that the pointer given to the transport stays valid after the post
// returns.
struct Exchange {
  StageMemberRecord own;
  StageMemberRecord received[kStageMemberSlots];
  std::int32_t hostIndex = 0;
  // A member whose payloads are refused is logged once until it sends a
  // good one again, not at every frame.
  bool refusedLogged[kStageMemberSlots] = {};
  Stopwatch syncWatch;
  unsigned char payload[kStagePayloadBytes] = {};
};

Exchange& State() {
  static Exchange exchange;
  return exchange;
}

StageOnlineHooks& Hooks() {
  static StageOnlineHooks hooks;
  return hooks;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kStageMemberSlots; }

// ---- the loopback ----

struct LoopbackMember {
  bool present = false;
  bool self = false;
  bool host = false;
  int phase = 255;
  std::vector<unsigned char> payload;
  bool payloadNew = false;  // set with the payload, taken by the frame's read
};

struct Loopback {
  LoopbackMember members[kStageMemberSlots];
  std::vector<unsigned char> local;
  bool localSet = false;
  std::vector<OnlineMessage> queue;
  std::vector<LoopbackShownMessage> shown;

  Loopback() { Reset(); }
  // Leaves a lone host: slot 0 is present, is this machine and is in the stage, so the member
  // queries give sensible answers with no transport registered.
  void Reset() {
    for (LoopbackMember& m : members) m = LoopbackMember{};
    members[0].present = members[0].self = members[0].host = true;
    members[0].phase = kMemberPhaseInStage;
    local.clear();
    localSet = false;
    queue.clear();
    shown.clear();
  }
};

Loopback& Loop() {
  static Loopback loopback;
  return loopback;
}

void RegisterPayload(const unsigned char* data, int length) {
  if (Hooks().registerPayload) {
    Hooks().registerPayload(data, length);
    return;
  }
  Loop().local.assign(data, data + length);
  Loop().localSet = true;
}

// The loopback's pointer leads into the slot's own buffer and holds only until that payload is set
// again, cleared or reset.
int MemberPayload(int slot, const unsigned char** data) {
  *data = nullptr;
  if (!ValidSlot(slot)) return 0;
  if (Hooks().memberPayload) return Hooks().memberPayload(slot, data);
  const std::vector<unsigned char>& p = Loop().members[slot].payload;
  if (p.empty()) return 0;
  *data = p.data();
  return static_cast<int>(p.size());
}

bool MemberPayloadNew(int slot) {
  if (!ValidSlot(slot)) return false;
  if (Hooks().memberPayloadNew) return Hooks().memberPayloadNew(slot);
  // Reading takes the flag: a second call for the same payload gives false, so it must be asked
  // once per pass.
  return std::exchange(Loop().members[slot].payloadNew, false);
}

int MemberPhase(int slot) {
  if (!ValidSlot(slot)) return 255;
  if (Hooks().memberPhase) return Hooks().memberPhase(slot);
  return Loop().members[slot].phase;
}

bool MemberIsHost(int slot) {
  if (!ValidSlot(slot)) return false;
  if (Hooks().isHost) return Hooks().isHost(slot);
  return Loop().members[slot].host;
}

const QuestChatHooks& Chat() { return GetQuestChatHooks(); }

// A message travels as a chat entry's six bytes: its id's four, then its value's two.
void MessageToBytes(const OnlineMessage& m, unsigned char* out) {
  // Copied field by field, because a copy of the whole struct could bring padding along and would
  // not fit the six bytes.
  std::memcpy(out, &m.id, sizeof m.id);
  std::memcpy(out + sizeof m.id, &m.value, sizeof m.value);
}

OnlineMessage MessageFromBytes(const unsigned char* bytes) {
  OnlineMessage m;
  std::memcpy(&m.id, bytes, sizeof m.id);
  std::memcpy(&m.value, bytes + sizeof m.id, sizeof m.value);
  return m;
}

int TakeMessages(OnlineMessage* out, int max) {
  if (Chat().take_outgoing) {
    unsigned char bytes[kOfflineMessagesPerFrame * kPayloadMessageBytes];
    // Both limits guard the local buffer: `max` is lowered to its size before the call, and the
    // returned count is then forced into 0 to `max`. With a `max` of 4, an answer of 9 is read as
    // 4 and an answer of -1 as 0.
    if (max > kOfflineMessagesPerFrame) max = kOfflineMessagesPerFrame;
    int n = Chat().take_outgoing(bytes, max);
    n = n < 0 ? 0 : (n > max ? max : n);
    for (int i = 0; i < n; ++i) out[i] = MessageFromBytes(bytes + i * kPayloadMessageBytes);
    return n;
  }
  std::vector<OnlineMessage>& q = Loop().queue;
  int n = 0;
  while (n < max && !q.empty()) {
    out[n++] = q.front();
    q.erase(q.begin());
  }
  return n;
}

void ShowMessage(int player, std::int32_t id, std::int16_t value) {
  if (Chat().receive) {
    unsigned char bytes[kPayloadMessageBytes];
    MessageToBytes(OnlineMessage{id, value}, bytes);
    Chat().receive(player, bytes);
    return;
  }
  Loop().shown.push_back(LoopbackShownMessage{player, id, value});
}

const StagePartyHooks& Party() { return GetStagePartyHooks(); }

// The own goal progress: this machine's count alone. The members' counts are
// added where the goal is evaluated; sending the sum would have every member
// count the others' progress again each frame.
std::int32_t OwnGoalProgress() {
  if (GetQuestGoalType() != 2) return 0;
  return AskStageHook(GetStageHudHooks(), &StageHudHooks::questTargetDone, 0);
}

// Copied out instead of read through a cast pointer: messages lie six bytes apart, so their ids
// cannot all be aligned for a 32-bit read.
std::int32_t ReadInt32(const unsigned char* p) {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::int16_t ReadInt16(const unsigned char* p) {
  std::int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// ---- payload layout ----

void WriteStagePayload(const StagePayloadContents& c, unsigned char* out) {
  // A count out of range sends no messages at all instead of a shortened list.
  const int count = c.messageCount >= 0 && c.messageCount <= kStagePayloadMessages ? c.messageCount : 0;
  out[kPayloadMessageCountAt] = static_cast<unsigned char>(count);
  for (int i = 0; i < kStagePayloadMessages; ++i) {
    unsigned char* m = out + kPayloadMessagesAt + i * kPayloadMessageBytes;
    // The unused places are overwritten with empty messages, since the buffer is used again for
    // each post and would otherwise carry old ones.
    const OnlineMessage message = i < count ? c.messages[i] : OnlineMessage{};
    std::memcpy(m, &message.id, sizeof message.id);
    std::memcpy(m + 4, &message.value, sizeof message.value);
  }
  std::memcpy(out + kPayloadPartyStateAt, c.partyState, kPartyStateBytes);
  std::memcpy(out + kPayloadSyncRecordsAt, c.syncRecords, sizeof c.syncRecords);
  unsigned char* r = out + kPayloadMemberRecordAt;
  // The member record takes twelve bytes: four single-byte fields, the play time at 4 and the goal
  // progress at 8. ReadStagePayload uses the same offsets, and both sides copy numbers in the
  // machine's own byte order, so any change must be made in both.
  r[0] = c.record.sync;
  r[1] = c.record.outcome;
  r[2] = c.record.paused;
  r[3] = c.record.resume;
  std::memcpy(r + 4, &c.record.playTime, 4);
  std::memcpy(r + 8, &c.record.goalProgress, 4);
}

bool ReadStagePayload(const unsigned char* data, int length, StagePayloadContents* out) {
  // Longer data is accepted and its tail ignored. The contents are built in a local copy, so a
  // refused payload leaves `out` untouched.
  if (!data || length < kStagePayloadBytes) return false;
  StagePayloadContents c;
  const int count = data[kPayloadMessageCountAt];
  // A count above the limit drops the messages but keeps the rest of the payload.
  c.messageCount = count <= kStagePayloadMessages ? count : 0;
  for (int i = 0; i < c.messageCount; ++i) {
    const unsigned char* m = data + kPayloadMessagesAt + i * kPayloadMessageBytes;
    c.messages[i].id = ReadInt32(m);
    c.messages[i].value = ReadInt16(m + 4);
  }
  std::memcpy(c.partyState, data + kPayloadPartyStateAt, kPartyStateBytes);
  std::memcpy(c.syncRecords, data + kPayloadSyncRecordsAt, sizeof c.syncRecords);
  const unsigned char* r = data + kPayloadMemberRecordAt;
  // Values past the last known state fall back to neutral ones, so a bad byte can neither satisfy
  // a wait nor bring an unknown outcome into CombineOutcome.
  c.record.sync = r[0] <= kSyncReachedEnd ? r[0] : std::uint8_t{kSyncNone};
  c.record.outcome = r[1] <= kQuestAbandoned ? r[1] : std::uint8_t{0};
  c.record.paused = r[2] != 0;
  c.record.resume = r[3] != 0;
  c.record.playTime = ReadInt32(r + 4);
  c.record.goalProgress = ReadInt32(r + 8);
  *out = c;
  return true;
}

// ---- hooks and loopback ----

void SetStageOnlineHooks(const StageOnlineHooks& hooks) { Hooks() = hooks; }
const StageOnlineHooks& GetStageOnlineHooks() { return Hooks(); }

void LoopbackReset() { Loop().Reset(); }

void LoopbackSetMember(int slot, bool present, bool self, bool host, int phase) {
  if (!ValidSlot(slot)) return;
  LoopbackMember& m = Loop().members[slot];
  m.present = present;
  m.self = self;
  m.host = host;
  m.phase = phase;
  if (!present) m.payload.clear();
}

void LoopbackSetPayload(int slot, const unsigned char* data, int length) {
  if (!ValidSlot(slot)) return;
  std::vector<unsigned char>& p = Loop().members[slot].payload;
  if (!data || length <= 0)
    p.clear();
  else
    p.assign(data, data + length);
  Loop().members[slot].payloadNew = !p.empty();
}

const unsigned char* LoopbackLocalPayload(int* length) {
  if (length) *length = static_cast<int>(Loop().local.size());
  // Null until a payload has been registered through the loopback; the length is then 0.
  return Loop().localSet ? Loop().local.data() : nullptr;
}

void LoopbackQueueMessage(std::int32_t id, std::int16_t value) { Loop().queue.push_back(OnlineMessage{id, value}); }
int LoopbackShownCount() { return static_cast<int>(Loop().shown.size()); }
LoopbackShownMessage LoopbackShown(int i) {
  if (i < 0 || i >= LoopbackShownCount()) return LoopbackShownMessage{-1, 0, 0};
  return Loop().shown[static_cast<std::size_t>(i)];
}

// ---- member queries ----

bool IsNetMemberPresentInRoom(int slot) {
  if (!ValidSlot(slot)) return false;
  if (Hooks().isPresent) return Hooks().isPresent(slot);
  return Loop().members[slot].present;
}

bool IsNetMemberThisMachine(int slot) {
  if (!ValidSlot(slot)) return false;
  if (Hooks().isSelf) return Hooks().isSelf(slot);
  return Loop().members[slot].self;
}

bool IsMemberInStage(int slot) { return IsNetMemberPresentInRoom(slot) && MemberPhase(slot) == kMemberPhaseInStage; }

bool IsOtherActiveMember(int slot) {
  if (!ValidSlot(slot) || IsNetMemberThisMachine(slot)) return false;
  // Without the party hook, the slots below the party size count as active.
  if (Party().slotIsActive) return Party().slotIsActive(slot);
  return slot < GetPartySize();
}

// The first present member marked as host decides. When nobody is marked the answer is true, so a
// machine on its own acts as host.
bool IsNetHost() {
  for (int i = 0; i < kStageMemberSlots; ++i)
    if (IsNetMemberPresentInRoom(i) && MemberIsHost(i)) return IsNetMemberThisMachine(i);
  return true;
}

void RefreshHostIndex() {
  // Three passes, each run only while nothing is found: a present host, then the first present
  // member, then this machine's slot. With no host and members in slots 1 and 3 the result is 1;
  // if nothing matches it is 0. The index is kept until the next call, and IsHostPaused relies on
  // it.
  int host = -1;
  for (int i = 0; i < kStageMemberSlots && host < 0; ++i)
    if (IsNetMemberPresentInRoom(i) && MemberIsHost(i)) host = i;
  for (int i = 0; i < kStageMemberSlots && host < 0; ++i)
    if (IsNetMemberPresentInRoom(i)) host = i;
  for (int i = 0; i < kStageMemberSlots && host < 0; ++i)
    if (IsNetMemberThisMachine(i)) host = i;
  State().hostIndex = host < 0 ? 0 : host;
}

int GetHostIndex() { return State().hostIndex; }

int GetOnlineLocalMember() {
  for (int i = 0; i < kStageMemberSlots; ++i)
    if (IsNetMemberThisMachine(i)) return i;
  return 0;
}

// ---- the exchange ----

void ResetOnlineStage() {
  // Needed between stages: a sync state or outcome left in `received` would count in the next
  // stage's waits and in CombineOutcome.
  Exchange& s = State();
  s.own = StageMemberRecord{};
  for (StageMemberRecord& r : s.received) r = StageMemberRecord{};
  for (bool& logged : s.refusedLogged) logged = false;
  s.hostIndex = 0;
  s.syncWatch.Init();
  std::memset(s.payload, 0, sizeof s.payload);
}

int32_t OnlineStagePost(CTask*) {
  Exchange& s = State();
  StagePayloadContents c;
  // Taking removes the messages from the loopback queue, so each of them goes into one post only.
  c.messageCount = TakeMessages(c.messages, kStagePayloadMessages);
  CallStageHook(Party(), &StagePartyHooks::copyState, c.partyState);
  // Play time, outcome and goal progress are written afresh at every post, so values given through
  // their setters last only until here. The sync, paused and resume fields keep what their setters
  // stored.
  s.own.playTime = GetDownTime();
  s.own.outcome = static_cast<std::uint8_t>(GetQuestOutcome());
  s.own.goalProgress = OwnGoalProgress();
  c.record = s.own;
  for (int i = 0; i < kEventSyncRecords; ++i) StageEventReadLocalSyncRecord(c.syncRecords[i], i);
  WriteStagePayload(c, s.payload);
  RegisterPayload(s.payload, kStagePayloadBytes);
  return 0;
}

// True only when another member's state was applied. This machine's own packet gives false even
// though its messages were shown, and so does a refused one.
bool ApplyMemberPayload(int slot, const unsigned char* data, int length, bool newPacket) {
  if (!ValidSlot(slot)) {
    LOG_WARN("stage", "a stage payload from member slot %d was ignored", slot);
    return false;
  }
  StagePayloadContents c;
  if (!ReadStagePayload(data, length, &c)) {
    if (!State().refusedLogged[slot])
      LOG_WARN("stage", "a stage payload of %d bytes from member %d was ignored", length, slot);
    State().refusedLogged[slot] = true;
    return false;
  }
  State().refusedLogged[slot] = false;
  // The messages of every member are shown, this machine's own included: its
  // picks come back to it only this way. A packet read again (its sender
  // stopped sending) shows them no more.
  if (newPacket)
    for (int i = 0; i < c.messageCount; ++i) ShowMessage(slot, c.messages[i].id, c.messages[i].value);
  // A transport that hands this machine its own packet back must not replay
  // the local party's state of the previous frame over the present one.
  if (IsNetMemberThisMachine(slot)) return false;
  CallStageHook(Party(), &StagePartyHooks::applyState, static_cast<const unsigned char*>(c.partyState), slot);
  State().received[slot] = c.record;
  // A negative play time is not passed on, though it stays in the stored record.
  if (c.record.playTime >= 0) RaiseMemberDownTime(slot, c.record.playTime);
  // Event records are taken from the host alone; those of other members are decoded and dropped,
  // so two members cannot overwrite each other's event state here.
  if (MemberIsHost(slot))
    for (int i = 0; i < kEventSyncRecords; ++i) StageEventWriteReceivedSyncRecord(c.syncRecords[i], i);
  return true;
}

void ApplyMemberPayloads() {
  for (int slot = 0; slot < kStageMemberSlots; ++slot) {
    if (!IsMemberInStage(slot)) continue;
    const unsigned char* data = nullptr;
    const int length = MemberPayload(slot, &data);
    // Asked before the length check, so the loopback's flag is used up even when there is nothing
    // to read. An old packet is still applied again on each pass; only its messages are held back.
    const bool fresh = MemberPayloadNew(slot);
    if (length <= 0 || !data) continue;
    ApplyMemberPayload(slot, data, length, fresh);
  }
}

void DrainOnlineMessagesOffline() {
  OnlineMessage messages[kOfflineMessagesPerFrame];
  const int n = TakeMessages(messages, kOfflineMessagesPerFrame);
  // Shown as player 0. At most four are taken per call, and what remains in the loopback queue
  // waits for the next one.
  for (int i = 0; i < n; ++i) ShowMessage(0, messages[i].id, messages[i].value);
}

void DetachOnlineMessages() {
  if (Chat().detach) Chat().detach();
}

void TickOnlineMessages() {
  if (Chat().update) Chat().update();
}

void DrawOnlineMessages() {
  if (Chat().draw) Chat().draw();
}

// ---- records ----

void SetOwnSyncState(int state) { State().own.sync = static_cast<std::uint8_t>(state); }
void SetOwnOutcome(int outcome) { State().own.outcome = static_cast<std::uint8_t>(outcome); }
void SetOwnPaused(bool paused) { State().own.paused = paused ? 1 : 0; }
void SetOwnResume(bool resume) { State().own.resume = resume ? 1 : 0; }
void SetOwnPlayTime(std::int32_t seconds) { State().own.playTime = seconds; }
void SetOwnGoalProgress(std::int32_t progress) { State().own.goalProgress = progress; }
const StageMemberRecord& GetOwnMemberRecord() { return State().own; }

StageMemberRecord GetReceivedMemberRecord(int slot) {
  return ValidSlot(slot) ? State().received[slot] : StageMemberRecord{};
}

bool GetMemberPaused(int slot, bool* out) {
  if (!ValidSlot(slot)) return false;
  *out = State().received[slot].paused != 0;
  return true;
}

bool GetMemberResume(int slot, bool* out) {
  if (!ValidSlot(slot)) return false;
  *out = State().received[slot].resume != 0;
  return true;
}

void ClearMemberPaused(int slot) {
  // Holds only until that member's next accepted payload, which replaces the whole record.
  if (ValidSlot(slot)) State().received[slot].paused = 0;
}

StageMemberRecord MemberRecordForWaits(int slot) {
  if (!ValidSlot(slot)) return StageMemberRecord{};
  // This machine's slot in `received` is never filled, because ApplyMemberPayload returns before
  // storing its own packet; waits that include this machine must read `own`.
  return IsNetMemberThisMachine(slot) ? State().own : State().received[slot];
}

// ---- waits ----

namespace {
void BeginSync(int state, std::int32_t seconds) {
  // The others see the new state only after the next OnlineStagePost.
  SetOwnSyncState(state);
  State().syncWatch.Init();
  State().syncWatch.SetLimit(seconds);
  State().syncWatch.Start();
}

bool IsSynced(int state) {
  if (!GetOnlineFlag()) return true;
  // The time limit is checked before the members, so once it runs out the wait ends whatever they
  // report.
  if (State().syncWatch.Update()) return true;
  for (int i = 0; i < kStageMemberSlots; ++i) {
    if (!IsNetMemberPresentInRoom(i) || IsNetMemberThisMachine(i)) continue;
    // The state must match exactly. Absent members are skipped, so the wait ends at once when this
    // machine is alone.
    if (State().received[i].sync != state) return false;
  }
  return true;
}
}  // namespace

void BeginStartSync() { BeginSync(kSyncReadyToStart, kStartSyncSeconds); }
bool IsStartSynced() { return IsSynced(kSyncReadyToStart); }
void BeginEndSync() { BeginSync(kSyncReachedEnd, kEndSyncSeconds); }
bool IsEndSynced() { return IsSynced(kSyncReachedEnd); }

bool AllPresentMembersPaused() {
  // Offline there is nobody to wait for, so the pause counts as agreed; AllPresentMembersResume
  // answers false instead. Online, both include this machine's own record.
  if (!GetOnlineFlag()) return true;
  for (int i = 0; i < kStageMemberSlots; ++i)
    if (IsNetMemberPresentInRoom(i) && !MemberRecordForWaits(i).paused) return false;
  return true;
}

bool AllPresentMembersResume() {
  if (!GetOnlineFlag()) return false;
  for (int i = 0; i < kStageMemberSlots; ++i)
    if (IsNetMemberPresentInRoom(i) && !MemberRecordForWaits(i).resume) return false;
  return true;
}

bool OtherMemberRequestsResume() {
  if (!GetOnlineFlag()) return false;
  for (int i = 0; i < kStageMemberSlots; ++i)
    if (IsNetMemberPresentInRoom(i) && !IsNetMemberThisMachine(i) && State().received[i].resume) return true;
  return false;
}

bool IsHostPaused() {
  if (!GetOnlineFlag()) return false;
  return MemberRecordForWaits(State().hostIndex).paused != 0;
}

// Folds the outcomes of the members in the stage into this machine's own. Running ones are passed
// over; among the rest cleared beats abandoned and abandoned beats failed, in whatever order the
// slots come. Own running with members failed and cleared becomes failed, then cleared; failed and
// abandoned give abandoned. The result is running only when nobody has finished.
int CombineOutcome() {
  int v = GetQuestOutcome();
  for (int i = 0; i < kStageMemberSlots; ++i) {
    if (!IsMemberInStage(i) || IsNetMemberThisMachine(i)) continue;
    const int k = State().received[i].outcome;
    if (k == kQuestRunning) continue;
    if (v == kQuestRunning)
      v = k;
    else if (v == kQuestCleared || k == kQuestCleared)
      v = kQuestCleared;
    else if (v == kQuestAbandoned || k == kQuestAbandoned)
      v = kQuestAbandoned;
    else
      v = kQuestFailed;
  }
  return v;
}

std::int64_t OtherMembersGoalProgress() {
  if (!GetOnlineFlag()) return 0;
  // Summed in 64 bits because each count may fill 32: two members at 2,000,000,000 make
  // 4,000,000,000, which a 32-bit sum could not hold.
  std::int64_t sum = 0;
  for (int i = 0; i < kStageMemberSlots; ++i)
    if (IsOtherActiveMember(i)) sum += State().received[i].goalProgress;
  return sum;
}
