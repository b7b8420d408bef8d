#include "chara/party/party_switch.h"

#include "chara/party/party.h"
#include "chara/party/party_hooks.h"
#include "chara/party/party_member.h"
#include "chara/party/party_voices.h"
#include "chara/party/story_playable.h"
#include "graphics/camera/camera_manager.h"
#include "sound/positional_sound.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"

namespace {

// Mode bit 1 of the active character asks for the partner (bit 0, the form
// change, wins when both are set).
constexpr int kSwitchRequest = 1;
constexpr SoundCueId kRefusalCue = 0x3000C;
constexpr SoundCueId kHandOffCue = 0x300D0;
constexpr float kHandOffFrame = 2.0f;
constexpr float kSwapFrame = 12.0f;
constexpr float kSwitchFrames = 52.0f;
constexpr float kStartThinkBlock = 10.0f;
constexpr float kSwapThinkBlock = 5.0f;
constexpr float kHandOffGlowFrames = 10.0f;
constexpr float kSwapGlowFrames = 40.0f;
constexpr int kHandOffEffect = 2;
constexpr int kSwitchVoice = 14;
constexpr int kSwitchVoicePriority = 21;
// A member taken off the stage while down waits this long; no bond between
// the demo characters shortens it.
constexpr float kOfflineRespawnFrames = 5940.0f;

// The same test as the form change: the clock passed t in this frame's step.
bool Passes(const PartySlot& s, float t) {
  return (s.switchPrevious <= t && t < s.switchClock) || (s.switchPrevious == t && s.switchClock == t);
}

CStoryPlayable* ActiveCharacter(const PartySlot& s) { return s.active ? s.active->GetCharacter() : nullptr; }

}  // namespace

bool PartySlotCanSwitch(const PartySlot& s) { return s.memberCount > 1 && s.standby && !s.standby->IsDown(); }

void PartySlotCheckSwitch(PartySlot& s) {
  if (!IsOffline() || IsSwapCutInActive()) return;
  CStoryPlayable* c = ActiveCharacter(s);
  if (!c || c->FindFirstLowModeBit() != kSwitchRequest) return;
  if (PartySlotCanSwitch(s)) {
    PartySlotStartSwitch(s);
    return;
  }
  PlaySe3D(kRefusalCue, 0, nullptr, nullptr);
  c->ClearLowModeBits();
}

void PartySlotStartSwitch(PartySlot& s) {
  s.switchClock = s.switchPrevious = 0.0f;
  s.switching = 1;
  CStoryPlayable* c = ActiveCharacter(s);
  if (!c) return;
  BeginSupportCutIn(c);
  c->SetThinkBlockTimer(kStartThinkBlock);
  if (s.active->IsDown())
    s.active->SetRespawnLimit(kOfflineRespawnFrames);
  else
    c->PlayVoice(kSwitchVoice, kSwitchVoicePriority, 0);
}

void PartySlotSwitchStep(PartySlot& s, float step) {
  if (Passes(s, kHandOffFrame)) {
    if (CStoryPlayable* c = ActiveCharacter(s)) {
      c->FadeInGlow(kHandOffGlowFrames, 0.0f, 2);
      c->SpawnCharacterEffect(kHandOffEffect);
    }
    PlaySe3D(kHandOffCue, 2, nullptr, nullptr);
  }
  if (Passes(s, kSwapFrame)) PartySlotSwapMembers(s);
  if (s.switchClock >= kSwitchFrames) {
    s.switching = 0;
    FinishSupportCutIn();
  }
  s.switchPrevious = s.switchClock;
  s.switchClock += step;
}

void PartySlotSwapMembers(PartySlot& s) {
  if (s.memberCount < 2) return;
  PartyMember* outgoing = s.active;
  const int old = s.activeIndex;
  const int next = old + 1 >= 2 ? 0 : old + 1;
  PartyMember* incoming = s.members[next];
  if (!incoming || !outgoing) return;
  CStoryPlayable* from = outgoing->GetCharacter();
  s.standby = s.members[old];
  s.active = incoming;
  s.activeIndex = next;
  incoming->HandOver(from);
  CStoryPlayable* now = incoming->GetCharacter();
  EnemiesRetargetLockOn(from, now);
  if (CameraManager* camera = PartyGetCameraManager()) camera->SetFollowTarget(now, 0);
  if (now) {
    now->SetRunningClock(0.0f);
    now->SetThinkBlockTimer(kSwapThinkBlock);
    now->FadeOutGlow(kSwapGlowFrames, 0.0f, 2, 1);
    now->ResetStateWords();
    now->SetNeutral();
  }
  PartySetActiveEntry(0, s.active);
  PartySetActiveEntry(1, s.standby);
  PartySetCommentCooldown();
  EndSwapCutIn();
}
