#pragma once
// The values the party, the characters and the stage push for the HUD every
// frame (gauge records, hit count, combo damage, status icons, charge) and the
// two text services characters call: the action-voice lines of the in-quest
// chat window and the voice caption at the screen centre.
//
// The reports run in the stage's second update pass, just before the HUD's
// update; the HUD draw reads the same slots later in the frame.
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"

struct HudGaugeRecord {
  std::int32_t hp = 0;
  std::int32_t maxHp = 0;
  std::int32_t corner = 0;
  std::int32_t cornerMax = 0;
  std::int32_t special = 0;
  std::int32_t specialMax = 0;
  const Vec4* position = nullptr;
  NameKey nameKey = 0;
  // Member records: non-zero once the member's revive wait has started.
  std::int32_t downWait = 0;
  bool flag0 = false;
  bool isLocal = false;
  bool targeted = false;
};

struct StatusIconSlot {
  bool active = false;
  bool blink = false;
};

inline constexpr int kHudPlayerRecords = 2;
inline constexpr int kHudMemberRecords = 4;
inline constexpr int kHudStatusIcons = 5;
inline constexpr int kVoiceCaptionBytes = 512;

// Everything but the local gauge slot and the status icons' blink flags.
void ResetQuestCounters();
void ClearPlayerGaugeRecords();
void ClearPlayerGaugeRecord(int i);
// Out-of-range indexes are ignored by the setters; the getters answer an
// all-zero record or slot for them.
void SetPlayerGaugeRecord(int i, const HudGaugeRecord& record);
const HudGaugeRecord& GetPlayerGaugeRecord(int i);
void SetMemberGaugeRecord(int i, const HudGaugeRecord& record);
const HudGaugeRecord& GetMemberGaugeRecord(int i);
void SetLocalGaugeSlot(std::int32_t slot);
std::int32_t GetLocalGaugeSlot();
void SetTargetedMark(int i, bool on);
bool IsTargetedMark(int i);
void SetChargeValue(bool flag, std::int32_t value);
std::int32_t GetChargeValue();
void ClearStatusIcons();
void SetStatusIcon(int i, bool blink);
StatusIconSlot GetStatusIcon(int i);
void SetQuestHitCount(std::int32_t count);
std::int32_t GetQuestHitCount();
// The local player's report of its hit count: unlocks achievement 35 when the
// count crosses 1000 and achievement 6 when it crosses 5000 since the last
// report, then stores it.
void ReportQuestHitCount(std::int32_t count);
void SetQuestComboDamage(std::int32_t value);
std::int32_t GetQuestComboDamage();
void SetQuestTargetDone(std::int32_t count);
std::int32_t GetQuestTargetDone();
bool IsFieldMapShown();

// Kept for the stage and the party; nothing on screen reads them.
void SetHudGoal(std::int32_t goalId);
void ClearHudGoalText();
void ClearHudNotice();
// The quest notice (a barrier's end): notice 12 held for 240 frames; each
// HUD tick takes its frame step off. The HUD has no notice texts or display
// yet: nothing shows it.
void ShowHudQuestNotice();
void TickHudNotice(float step);
// The notice held (-1 for none) and the frames it has left.
std::int32_t GetHudNoticeId();
float GetHudNoticeFrames();
void SetHudRemainGoalCount(std::int32_t count);
void SetHudStageObject(const void* object);
void SetHudPartyCount(std::int32_t count);

// ---- text services ----
// Where the action-voice lines go (the online layer's chat, which fills it
// at registration); unset: the lines are looked up and dropped. `speaker` is
// what the speaking character handed the voice layer: its name text.
struct ActVoiceChatHooks {
  // The line's subtitle (null when the table has no text for it) in the
  // quest's chat balloons; `voiceKind` is the speaking character's id.
  void (*showPlain)(const void* speaker, const char* text, int voiceKind) = nullptr;
};
void SetActVoiceChatHooks(const ActVoiceChatHooks& hooks);
// "ACT_VOICE_%02d" (kinds 22, 23 and 27 use kind - 14) of text table 15,
// occurrence voiceIndex.
void PostActVoiceLine(int voiceIndex, const void* speaker, int voiceKind);
// The same with "ACT_VOICE_P_%02d".
void PostPartnerVoiceLine(int voiceIndex, const void* speaker, int voiceKind);
// The key PostActVoiceLine looks up for a kind.
void FormatActVoiceKey(char* out, int size, int voiceKind, bool partner);
// Only while the text display option is on; a null text is ignored. The
// caption is cut at a character boundary to fit 511 bytes.
void ShowVoiceCaption(const char* text, float frames);
void DrawVoiceCaption();
const char* GetVoiceCaption();
float GetVoiceCaptionTime();
