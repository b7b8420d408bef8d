#include "chara/party/party_voices.h"

#include "chara/party/party.h"
#include "chara/party/party_hooks.h"
#include "chara/party/party_member.h"
#include "chara/party/player_net_state.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "gamedata/chara_tables.h"
#include "gamedata/play_state.h"
#include "gamedata/text_tables.h"
#include "sound/action_voice.h"
#include "sound/party_call_timers.h"
#include "sound/positional_sound.h"
#include "stage/quest_state.h"

namespace {

constexpr int kNamedPriority = 98;
constexpr int kCommentPriority = 20;
constexpr int kIdleVoice = 6;
constexpr std::int32_t kIdleVoiceDue = 900;
constexpr int kCommentHit = 3;
constexpr int kCommentHitPoints = 4;
constexpr int kCommentCombo = 5;
constexpr std::uint64_t kHitCommentAfterMs = 1000;
constexpr int kQuestStartVoice = 24;
constexpr int kQuestEndVoice1 = 18;
constexpr int kQuestEndVoice2 = 19;
constexpr int kOnlineClearVoice = 20;
constexpr int kSupportTypes = 7;
// The support slots' voice players follow the four players'.
constexpr int kSupportVoicePlayers = 4;
// Support characters 1..7 speak as character indices 28..34.
constexpr int kSupportCharaIndexBase = 27;
// Game mode 1's cues sit in the in-quest action-sound bank, the bank of the
// party's other cues.
constexpr int kModeOneBank = 3;
constexpr int kModeOneCueA = 24;
constexpr int kModeOneCueB = 9;
constexpr int kModeOneCueC = 15;

struct CommentState {
  CommentWatch current;
  CommentWatch previous;
  std::int16_t cooldown = 0;
  bool quiet = false;
} g_voice;

NameKey SupportKey(int type) {
  static const NameKey keys[kSupportTypes] = {NameHash("n99"), NameHash("n98"), NameHash("n97"), NameHash("n96"),
                                              NameHash("n95"), NameHash("n94"), NameHash("n93")};
  return type >= 1 && type <= kSupportTypes ? keys[type - 1] : 0;
}

bool IsEnemyKeyEn36(std::uint32_t key) { return key == NameHash("en36_00"); }
bool IsEnemyKeyEn41To44(std::uint32_t key) {
  for (const char* name : {"en41_00", "en42_00", "en43_00", "en44_00"})
    if (key == NameHash(name)) return true;
  return false;
}

CStoryPlayable* LocalCharacter() { return GetLocalStoryPlayer(); }

std::int32_t Whole(float v) { return static_cast<std::int32_t>(v); }

PartyHudGauges Gauges(const CStoryPlayable& c) {
  PartyHudGauges g;
  g.hitPoints = Whole(c.GetHitPoints());
  g.maxHitPoints = Whole(c.GetMaxHitPoints());
  g.skillGauge = Whole(c.GetSkillGauge());
  g.skillGaugeMax = Whole(c.GetSkillGaugeMax());
  g.specialGauge = Whole(c.GetSpecialGauge());
  g.specialGaugeMax = 100;
  return g;
}

PartyHudMemberRecord MemberRecord(int slot, CStoryPlayable* c, bool local) {
  PartyHudMemberRecord r;
  r.gauges = Gauges(*c);
  r.position = c->GetPosition();
  r.nameKey = c->GetCharaHash();
  const PlayerNetState* received = PartyReceivedNetState(slot);
  r.respawnSeconds = received ? received->respawnSeconds : 0;
  r.isLocal = local ? 1 : 0;
  r.hudSlotByte = static_cast<std::uint8_t>(HudSlotByte(slot));
  return r;
}

PartyHudPlayerRecord PlayerRecord(const PartyMember& m) {
  PartyHudPlayerRecord r;
  const CStoryPlayable* c = m.GetCharacter();
  if (!c) return r;
  r.gauges = Gauges(*c);
  r.transformActive = m.IsTransformActive() ? 1 : 0;
  r.nameKey = c->GetCharaHash();
  r.position = c->GetPosition();
  return r;
}

void FeedEnemyView(PartySlot& s, int slot, CStoryPlayable* c) {
  s.enemyView = static_cast<std::uint8_t>(EnemiesTargetingView(c));
  HudSetEnemyView(slot, s.enemyView);
}

void FeedOnlineSlots() {
  ClearPartnerList();
  for (int i = 0; i < 4; ++i) {
    PartySlot* s = PartyEditSlot(i);
    CStoryPlayable* c = PartySlotIsActive(i) && s->active ? s->active->GetCharacter() : nullptr;
    if (!c) {
      HudSetMember(i, PartyHudMemberRecord{});
      continue;
    }
    const bool local = s == PartyLocalSlot();
    HudSetMember(i, MemberRecord(i, c, local));
    HudSetMapPlayer(i, *c->GetPosition(), c->GetRotation()->y);
    FeedEnemyView(*s, i, c);
    if (!local) AddPartner(FindCharaId(static_cast<NameKey>(c->GetCharaHash())));
  }
}

void FeedCombo(CStoryPlayable* c) {
  // The HUD's report of the count unlocks the hit-count achievements.
  HudSetHitCount(static_cast<std::int32_t>(c->GetAtkCtrl().GetComboCount()));
  HudSetComboDamage(c->GetAtkCtrl().GetComboDamage());
}

void FeedLocalSlot(PartySlot& s, bool online) {
  CStoryPlayable* c = s.active ? s.active->GetCharacter() : nullptr;
  if (!c) return;
  const int slot = PartyLocalSlotIndex();
  FeedEnemyView(s, slot, c);
  // The character's own report: its charge and its running buffs' icons.
  c->ShowBuffIcons();
  if (!online) {
    int i = 0;
    for (PartyMember* m : {s.active, s.standby})
      if (m && i < s.memberCount) HudSetPlayer(i++, PlayerRecord(*m));
    HudSetActiveIndex(s.activeIndex);
  } else if (s.active) {
    // Online the gauge panel shows the local player alone: its record is the
    // panel's, or the panel's bars stay empty for the whole quest.
    HudSetPlayer(0, PlayerRecord(*s.active));
  }
  HudSetLocalSlot(slot);
  CCast* target = nullptr;
  int point = 0;
  HudSetLockOn(c->GetLockOn(&target, &point) ? 1 : 0);
  HudSetMapLocal(*c->GetPosition(), c->GetRotation()->y);
  FeedCombo(c);
  std::int32_t defeats = s.active->SumDefeats();
  if (s.memberCount > 1 && s.standby) defeats += s.standby->SumDefeats();
  HudSetTargetDone(defeats);
  if (!online) HudSetMapPlayer(slot, *c->GetPosition(), c->GetRotation()->y);
}

void SayIdleLine() {
  if (GetOnlineFlag()) {
    if (CStoryPlayable* c = LocalCharacter()) c->SayNamed(kIdleVoice, kNamedPriority);
    ResetIdleVoiceTimer();
    return;
  }
  int candidates[4] = {0};
  int n = 1;
  if (GetPartyCount() >= 2) candidates[n++] = 3;
  if (HudSupportCharaType(0) >= 1) candidates[n++] = 1;
  if (HudSupportCharaType(1) >= 1) candidates[n++] = 2;
  const int pick = candidates[GetRandomGen().RangeI(0, n - 1)];
  if (pick == 0 || pick == 3) {
    PartyMember* m = PartyActiveMemberEntry(pick == 0 ? 0 : 1);
    if (CStoryPlayable* c = m ? m->GetCharacter() : nullptr) c->SayNamed(kIdleVoice, kCommentPriority);
  } else {
    PartySupportCallVoice(pick - 1, kIdleVoice);
  }
  ResetIdleVoiceTimer();
}

void PartnerComments() {
  // A party of one has no second entry in the tables.
  CStoryPlayable* active = PartyActiveCharacterEntry(0);
  CStoryPlayable* standby = PartyActiveCharacterEntry(1);
  if (!active || !standby || active->IsOutOfPlay() || standby->IsInState(8, -1) || g_voice.quiet ||
      g_voice.cooldown > 0)
    return;
  const CommentWatch& now = g_voice.current;
  const CommentWatch& was = g_voice.previous;
  if (was.combo < now.combo && now.combo / 100 != was.combo / 100) standby->SayNamed(kCommentCombo, kCommentPriority);
  if ((now.hitPointRatio < 0.5f && was.hitPointRatio >= 0.5f) ||
      (now.hitPointRatio < 0.25f && was.hitPointRatio >= 0.25f))
    standby->SayNamed(kCommentHitPoints, kCommentPriority);
  if (g_voice.current.hitFlag) {
    if (QuestElapsedAtLeastMs(kHitCommentAfterMs)) standby->SayNamed(kCommentHit, kCommentPriority);
    g_voice.current.hitFlag = 0;
  }
}

}  // namespace

void PartyPlayLocalActionVoice(int kind) {
  if (CStoryPlayable* c = LocalCharacter()) c->PlayVoice(kind, kNamedPriority, 0);
}

void PartyResetVoiceState() { g_voice = CommentState{}; }

void PartyWatchLocal(std::int32_t combo, float hitPointRatio) {
  g_voice.current.combo = combo;
  g_voice.current.hitPointRatio = hitPointRatio;
}

const CommentWatch& PartyCurrentWatch() { return g_voice.current; }
const CommentWatch& PartyPreviousWatch() { return g_voice.previous; }
std::int16_t PartyCommentCooldown() { return g_voice.cooldown; }

void PartySetVoiceQuiet() { g_voice.quiet = true; }
void PartyClearVoiceQuiet() { g_voice.quiet = false; }

void PartyRequestVoice() {
  if (!g_voice.quiet) g_voice.current.hitFlag = 1;
}

void PartyRequestHitVoice(int kind, std::uint32_t enemyKey) {
  if (g_voice.current.hitEventKind != 0) return;
  if (kind == 2) {
    if (IsEnemyKeyEn36(enemyKey))
      kind = 3;
    else if (IsEnemyKeyEn41To44(enemyKey))
      kind = 4;
  }
  g_voice.current.hitEventKind = kind;
}

void PartySetCommentCooldown() { g_voice.cooldown = kCommentCooldownFrames; }

void PartyModeOneHook2(bool setupFlag) {
  if (GetGameMode() != 1) return;
  PlaySe3D(MakeSoundCueId(kModeOneBank, kModeOneCueA), 0, nullptr, nullptr);
  PlaySe3D(MakeSoundCueId(kModeOneBank, setupFlag ? kModeOneCueB : kModeOneCueC), 0, nullptr, nullptr);
}
void PartyQuestStartVoice() { PartyPlayLocalActionVoice(kQuestStartVoice); }
void PartyQuestEndVoice1() { PartyPlayLocalActionVoice(kQuestEndVoice1); }
void PartyQuestEndVoice2() { PartyPlayLocalActionVoice(kQuestEndVoice2); }
void PartyOnlineClearVoice() { PartyPlayLocalActionVoice(kOnlineClearVoice); }

void PartyStopLocalVoice() {
  CStoryPlayable* c = LocalCharacter();
  if (CCharaActVoice* player = c ? c->GetVoicePlayer() : nullptr) player->StopLine();
}

bool PartyIsPartnerVoiceIdle() {
  if (GetOnlineFlag()) return false;
  PartyMember* m = PartyEntryCount() >= 2 ? PartyGetMember(1) : nullptr;
  CStoryPlayable* c = m ? m->GetCharacter() : nullptr;
  return !c || !c->IsVoicePlaying();
}

void PartySupportCallVoice(int i, int kind) {
  const int type = HudSupportCharaType(i);
  if (type < 1 || type > kSupportTypes) return;
  CCharaActVoice* player = GetPartyVoicePlayer(kSupportVoicePlayers + i);
  VoiceSource source{};
  PartyMember* m = PartyActiveMemberEntry(0);
  if (CStoryPlayable* c = m ? m->GetCharacter() : nullptr) c->GetVoiceEmitter(&source);
  const NameKey key = SupportKey(type);
  player->InitPlayer(0, key);
  player->SetVoiceSet(key);
  player->PlaySpecial(kind, &source, kCommentPriority, SystemTextByHash(key, 0), type + kSupportCharaIndexBase);
}

void PartyFeedHud() {
  if (!PartyIsStarted()) return;
  const bool online = GetOnlineFlag();
  if (online) FeedOnlineSlots();
  if (PartySlot* local = PartyLocalSlot(); local && local->memberCount > 0) FeedLocalSlot(*local, online);
  // Every active slot's members, the standby ones and the remote players'
  // included, run their upgrade programs after the HUD has this frame's
  // values.
  PartyRunProgramTimers();
  PartyCommentTick();
}

void PartyCommentTick() {
  CStoryPlayable* local = LocalCharacter();
  if (const int event = g_voice.current.hitEventKind) {
    if (local) local->SayNamed(event == 3 ? 1 : (event == 4 ? 2 : 0), kNamedPriority);
    g_voice.current.hitEventKind = 0;
  }
  if (GetIdleVoiceTimer() >= kIdleVoiceDue) SayIdleLine();
  if (!GetOnlineFlag()) PartnerComments();
  g_voice.previous = g_voice.current;
  if (g_voice.cooldown > 0) {
    --g_voice.cooldown;
    g_voice.current.hitFlag = 0;
    g_voice.current.spareFlag = 0;
  }
}
