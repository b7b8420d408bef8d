/*
 * Keeps one shared block of HUD values, g_counters, which setters fill and getters read back
 * later, and turns voice lines into text for the chat window and the centre caption. Indexed
 * access is range checked: a bad index is dropped on write and reads back as empty. The notice and
 * the caption each carry a countdown; TickHudNotice takes down the first, and drawing the caption
 * takes down the second. Voice lines bypass the block: they build a key, look up its text and go
 * straight to the chat hook.
 */
#include "hud/quest_counters.h"

#include <cstdio>
#include <cstring>

#include "gamedata/achievements.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "stage/quest_state.h"
#include "ui/ui_text.h"

namespace {

constexpr int kActVoiceTextTable = 15;

struct Counters {
  std::int32_t hitCount = 0;
  std::int32_t comboDamage = 0;
  std::int32_t targetsDone = 0;
  std::int32_t localSlot = 0;
  HudGaugeRecord players[kHudPlayerRecords];
  HudGaugeRecord members[kHudMemberRecords];
  // Kept apart from the targeted field of the member records: SetMemberGaugeRecord leaves this
  // mark alone, and SetTargetedMark leaves the record alone.
  bool targeted[kHudMemberRecords] = {};
  StatusIconSlot icons[kHudStatusIcons];
  std::int32_t charge = 0;
  char caption[kVoiceCaptionBytes] = {};
  float captionTime = 0.0f;
  // Stored for the stage; nothing shows them.
  std::int32_t goalId = -1;
  std::int32_t remainGoal = 0;
  const void* stageObject = nullptr;
  std::int32_t partyCount = 0;
  std::int32_t noticeId = -1;
  float noticeFrames = 0.0f;
};

constexpr std::int32_t kQuestNoticeId = 12;
constexpr float kQuestNoticeFrames = 240.0f;

Counters g_counters;
ActVoiceChatHooks g_chat;
// The record getters return references, so an out-of-range index needs an object that outlives the
// call; a temporary would leave the caller with a dangling reference.
const HudGaugeRecord kEmptyRecord{};

bool InRange(int i, int n) { return i >= 0 && i < n; }

}  // namespace

void ResetQuestCounters() {
  Counters& c = g_counters;
  c.hitCount = c.comboDamage = c.targetsDone = 0;
  for (HudGaugeRecord& r : c.players) r = HudGaugeRecord{};
  for (HudGaugeRecord& r : c.members) r = HudGaugeRecord{};
  for (bool& t : c.targeted) t = false;
  for (StatusIconSlot& s : c.icons) s.active = false;
  c.charge = 0;
  ClearHudNotice();
}

void ClearPlayerGaugeRecords() {
  ClearPlayerGaugeRecord(0);
  ClearPlayerGaugeRecord(1);
}

// Zeroes the gauge figures, downWait and flag0 but keeps position, nameKey, isLocal and targeted.
// ResetQuestCounters replaces the whole record instead.
void ClearPlayerGaugeRecord(int i) {
  if (!InRange(i, kHudPlayerRecords)) return;
  HudGaugeRecord& r = g_counters.players[i];
  r.hp = r.maxHp = r.corner = r.cornerMax = r.special = r.specialMax = 0;
  r.downWait = 0;
  r.flag0 = false;
}

void SetPlayerGaugeRecord(int i, const HudGaugeRecord& record) {
  if (InRange(i, kHudPlayerRecords)) g_counters.players[i] = record;
}
const HudGaugeRecord& GetPlayerGaugeRecord(int i) {
  return InRange(i, kHudPlayerRecords) ? g_counters.players[i] : kEmptyRecord;
}
void SetMemberGaugeRecord(int i, const HudGaugeRecord& record) {
  if (InRange(i, kHudMemberRecords)) g_counters.members[i] = record;
}
const HudGaugeRecord& GetMemberGaugeRecord(int i) {
  return InRange(i, kHudMemberRecords) ? g_counters.members[i] : kEmptyRecord;
}
void SetLocalGaugeSlot(std::int32_t slot) { g_counters.localSlot = slot; }
std::int32_t GetLocalGaugeSlot() { return g_counters.localSlot; }
void SetTargetedMark(int i, bool on) {
  if (InRange(i, kHudMemberRecords)) g_counters.targeted[i] = on;
}
bool IsTargetedMark(int i) { return InRange(i, kHudMemberRecords) && g_counters.targeted[i]; }
// A false flag stores zero whatever the value, so readers need no separate flag.
void SetChargeValue(bool flag, std::int32_t value) { g_counters.charge = flag ? value : 0; }
std::int32_t GetChargeValue() { return g_counters.charge; }
void ClearStatusIcons() {
  for (StatusIconSlot& s : g_counters.icons) s.active = false;
}
// Can switch an icon on but not off: the slot stays active until ClearStatusIcons or
// ResetQuestCounters. Both leave blink as it was, so blink has meaning only while active is set.
void SetStatusIcon(int i, bool blink) {
  if (!InRange(i, kHudStatusIcons)) return;
  g_counters.icons[i].active = true;
  g_counters.icons[i].blink = blink;
}
StatusIconSlot GetStatusIcon(int i) { return InRange(i, kHudStatusIcons) ? g_counters.icons[i] : StatusIconSlot{}; }
void SetQuestHitCount(std::int32_t count) { g_counters.hitCount = count; }
std::int32_t GetQuestHitCount() { return g_counters.hitCount; }

// Compares with the stored count before overwriting it, so a threshold fires on the report that
// crosses it: 990 then 1005 unlocks 35, 1005 then 1010 does not, and a jump from 900 to 5200
// unlocks both. SetQuestHitCount stores without this test.
void ReportQuestHitCount(std::int32_t count) {
  const std::int32_t old = g_counters.hitCount;
  if (old < 1000 && count >= 1000) UnlockAchievement(35);
  if (old < 5000 && count >= 5000) UnlockAchievement(6);
  g_counters.hitCount = count;
}

void SetQuestComboDamage(std::int32_t value) { g_counters.comboDamage = value; }
std::int32_t GetQuestComboDamage() { return g_counters.comboDamage; }
void SetQuestTargetDone(std::int32_t count) { g_counters.targetsDone = count; }
std::int32_t GetQuestTargetDone() { return g_counters.targetsDone; }
bool IsFieldMapShown() { return GetDisplayOptionB() != 0; }

void SetHudGoal(std::int32_t goalId) { g_counters.goalId = goalId; }
void ClearHudGoalText() {}
void ClearHudNotice() {
  g_counters.noticeId = -1;
  g_counters.noticeFrames = 0.0f;
}
void ShowHudQuestNotice() {
  g_counters.noticeId = kQuestNoticeId;
  g_counters.noticeFrames = kQuestNoticeFrames;
}
// With a step of 1 the notice lasts 240 calls; the call that brings the frames to zero also sets
// the id back to -1.
void TickHudNotice(float step) {
  if (g_counters.noticeId < 0) return;
  g_counters.noticeFrames -= step;
  if (g_counters.noticeFrames <= 0.0f) ClearHudNotice();
}
std::int32_t GetHudNoticeId() { return g_counters.noticeId; }
float GetHudNoticeFrames() { return g_counters.noticeFrames; }
void SetHudRemainGoalCount(std::int32_t count) { g_counters.remainGoal = count; }
void SetHudStageObject(const void* object) { g_counters.stageObject = object; }
void SetHudPartyCount(std::int32_t count) { g_counters.partyCount = count; }

// ---- text services ----

void SetActVoiceChatHooks(const ActVoiceChatHooks& hooks) { g_chat = hooks; }

void FormatActVoiceKey(char* out, int size, int voiceKind, bool partner) {
  // 22 becomes 8, 23 becomes 9 and 27 becomes 13, so kind 22 yields ACT_VOICE_08, the same key as
  // kind 8.
  const int kind = voiceKind == 22 || voiceKind == 23 || voiceKind == 27 ? voiceKind - 14 : voiceKind;
  std::snprintf(out, static_cast<std::size_t>(size), partner ? "ACT_VOICE_P_%02d" : "ACT_VOICE_%02d", kind);
}

namespace {
// The remapped kind goes into the key alone; the hook receives voiceKind as it was passed in.
void PostVoiceLine(int voiceIndex, const void* speaker, int voiceKind, bool partner) {
  char key[32];
  FormatActVoiceKey(key, sizeof key, voiceKind, partner);
  const char* text = GameTextFind(kActVoiceTextTable, key, voiceIndex);
  if (g_chat.showPlain) g_chat.showPlain(speaker, text, voiceKind);
}
}  // namespace

void PostActVoiceLine(int voiceIndex, const void* speaker, int voiceKind) {
  PostVoiceLine(voiceIndex, speaker, voiceKind, false);
}
void PostPartnerVoiceLine(int voiceIndex, const void* speaker, int voiceKind) {
  PostVoiceLine(voiceIndex, speaker, voiceKind, true);
}

void ShowVoiceCaption(const char* text, float frames) {
  if (!GetShowChatText() || !text) return;
  Counters& c = g_counters;
  // Copy whole characters only: a two-byte character that would not fit
  // with the terminator is left out rather than split.
  int n = 0;
  while (text[n]) {
    // A lead byte directly before the terminator counts as one byte, so the loop cannot step over
    // the end of the text.
    const int width = IsLeadByte(static_cast<std::uint8_t>(text[n])) && text[n + 1] ? 2 : 1;
    // With 510 bytes taken, a two-byte character would make 512, above the limit of 511, so the
    // copy ends at 510.
    if (n + width > kVoiceCaptionBytes - 1) break;
    n += width;
  }
  std::memcpy(c.caption, text, static_cast<std::size_t>(n));
  c.caption[n] = '\0';
  c.captionTime = frames;
}

// Time runs down here rather than in an update, so a caption that is not drawn does not age. The
// text stays in the buffer after the time has run out; captionTime tells whether it is still
// showing.
void DrawVoiceCaption() {
  Counters& c = g_counters;
  if (c.captionTime <= 0.0f) return;
  BeginFontText(0);
  DrawUiText(c.caption, 480.0f, 480.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 10, 0.0f, -64.0f, -64.0f);
  c.captionTime -= GetStageFrameTime();
}

const char* GetVoiceCaption() { return g_counters.caption; }
float GetVoiceCaptionTime() { return g_counters.captionTime; }
