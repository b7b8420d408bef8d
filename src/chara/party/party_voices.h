#pragma once
// The party's spoken lines beside the characters' own action voices: the
// partner's comments on the fight, the idle lines, the support characters'
// answers and the local character's quest start and end lines; and the feed
// of the in-quest HUD's party panels, minimap, combo and goal count.
#include <cstdint>

// The comment watch record: what the party update saw of the local active
// character this frame and the frame before.
struct CommentWatch {
  std::int32_t combo = 0;
  float hitPointRatio = 1.0f;
  std::int32_t hitEventKind = 0;
  std::uint8_t hitFlag = 0;
  std::uint8_t spareFlag = 0;
};
constexpr std::int16_t kCommentCooldownFrames = 20;

// Party reset: both records {0, 1.0, 0...}, cooldown and quiet flag off.
void PartyResetVoiceState();
// The party update's view of the local active character this frame.
void PartyWatchLocal(std::int32_t combo, float hitPointRatio);
const CommentWatch& PartyCurrentWatch();
const CommentWatch& PartyPreviousWatch();
std::int16_t PartyCommentCooldown();

// A stage menu open (quiet) or closed.
void PartySetVoiceQuiet();
void PartyClearVoiceQuiet();
// A hit the partner may comment on (ignored while quiet).
void PartyRequestVoice();
// A hit of an enemy: kind 2 becomes 3 for "en36_00" and 4 for "en41_00" to
// "en44_00"; only when no hit event is pending.
void PartyRequestHitVoice(int kind, std::uint32_t enemyKey);
// After a partner switch: no comments for 20 frames.
void PartySetCommentCooldown();
// A party body fell under 40% of its hit points (its set-up flag given):
// game mode 1 plays its own cues, 24 and then 9 for a flagged set-up or 15;
// the other modes nothing.
void PartyModeOneHook2(bool setupFlag);
// The local active character's action voice `kind` (the stage's start, end
// and online clear lines).
void PartyPlayLocalActionVoice(int kind);
void PartyQuestStartVoice();
void PartyQuestEndVoice1();
void PartyQuestEndVoice2();
void PartyOnlineClearVoice();
void PartyStopLocalVoice();
// Offline: no second member or its character is not speaking; online false.
bool PartyIsPartnerVoiceIdle();
// A support character's answer to the call of slot i (0 or 1): the line of
// the given kind, spoken from the active member's place.
void PartySupportCallVoice(int i, int kind);

// Update pass 2: the HUD's party records, then the members' program timers'
// turn, then the comment tick.
void PartyFeedHud();
// One frame of comments (hit lines, idle lines, the partner's comments) and
// the watch records rolled over.
void PartyCommentTick();
