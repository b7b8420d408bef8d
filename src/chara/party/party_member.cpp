/*
 * Drives one party member and its up to two forms, of which one is active at a time. The forms are
 * bound with SetForm and one is chosen with SelectForm; placing and quest flags then go to the
 * bound forms, while the brain and spoken lines go to the active one. Each frame StepClocks first
 * counts a respawn or moves a form change on, and UpdateActive then updates whichever form that
 * left active. A change swaps through SelectForm and then HandOver, and both work on active_, so
 * their order matters.
 */
#include "chara/party/party_member.h"

#include <cstring>

#include "chara/body/chara_body_hooks.h"
#include "chara/brain/brain.h"
#include "chara/party/party.h"
#include "chara/party/story_playable.h"
#include "gamedata/achievements.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/program_slots.h"
#include "graphics/camera/camera_manager.h"
#include "sound/action_voice.h"
#include "sound/quest_music.h"
#include "stage/cast_list.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"

namespace {

// The form-change request is the lowest mode bit of the body.
constexpr int kFormChangeRequest = 0;
constexpr int kAchievementTransformed = 30;
constexpr int kVoiceFormChange = 15;
// The flash of a respawn and of a finished change.
constexpr float kRespawnGlowFrames = 15.0f;
constexpr float kSwapGlowFrames = 40.0f;
constexpr float kChangeThinkBlock = 10.0f;
constexpr float kSwapThinkBlock = 5.0f;

// Priorities of the member's result, hit and comment lines.
constexpr int kResultPriority = 98;
constexpr int kHitPriority = 98;
constexpr int kCommentPriority = 20;

// The time a member lies down is the quest's down stopwatch (the online
// state reports it): it runs while down and stops when the member is up.
void PlayTimerElapsed() {
  ResumeDownStopwatch();
  TickDownStopwatch();
}
void PlayTimerReset() { PauseDownStopwatch(); }

FormLevel LevelOf(const CharaSaveRecord& record) {
  FormLevel level;
  level.level = record.level;
  level.experience = record.experience;
  std::memcpy(level.bytes, record.abilities, sizeof level.bytes);
  return level;
}

// Programs are looked up by the weapon of programsOf, which need not be the half the form is built
// from.
void SetUpForm(CStoryPlayable* form, const FormHalf& half, const FormLevel& level, const FormHalf& programsOf) {
  std::uint8_t programs[12];
  GetEquipProgramSlots(programs, static_cast<NameKey>(programsOf.weaponKey));
  form->BuildForm(half, level, programs);
}

}  // namespace

void TurnCameraBehind(CameraManager* camera, const Vec4& rotation) {
  if (!camera) return;
  Vec4 angles;
  camera->BackCamera().GetAngles(angles);
  angles.y = rotation.y;
  camera->BackCamera().SetAngles(angles);
}

// The voice player, start place, respawn limit and program timers stay in either case.
void PartyMember::Clear(bool clocksToo) {
  forms_[0] = forms_[1] = nullptr;
  active_ = nullptr;
  formIndex_ = 0;
  brain_ = nullptr;
  partner_ = nullptr;
  if (!clocksToo) return;
  respawnElapsed_ = 0.0f;
  formChange_ = 0;
}

// Binding does not touch active_; SelectForm has to follow before the new character is used.
void PartyMember::SetForm(int i, CStoryPlayable* character) {
  if (i != 0 && i != 1) return;
  forms_[i] = character;
  if (character) character->SetQueryFlag(0, i);
}

// An unbound form may be selected: active_ is then null and the member counts as down.
void PartyMember::SelectForm(int i) {
  if (i != 0 && i != 1) return;
  formIndex_ = i;
  active_ = forms_[i];
}

bool PartyMember::IsDown() const { return !active_ || active_->IsOutOfPlay(); }

void PartyMember::SetupFromSave(const CharaSaveRecord& record) {
  const FormLevel level = LevelOf(record);
  if (CStoryPlayable* form = forms_[0]) {
    // A member that starts transformed has only its transformed form, set up
    // from the record's second half (its programs stay the first half's).
    const bool transformed = IsTransformedCharaKey(form->GetCharaHash());
    SetUpForm(form, transformed ? record.formB : record.formA, level, record.formA);
    form->SetQueryFlag(1, record.unknown288);
    form->SetQueryFlag(2, 1);
  }
  if (CStoryPlayable* form = forms_[1]) {
    SetUpForm(form, record.formB, level, record.formB);
    form->SetQueryFlag(2, 1);
    form->SetQueryFlag(1, 1);
  }
  respawnElapsed_ = 0.0f;
}

void PartyMember::SetupFromRoom(const FormHalf& half, const FormLevel& level, const std::uint8_t* programSlots) {
  respawnElapsed_ = 0.0f;
  CStoryPlayable* form = forms_[0];
  if (!form) return;
  form->BuildForm(half, level, programSlots);
  form->SetQueryFlag(1, 1);
  form->SetQueryFlag(2, 0);
}

void PartyMember::SetRoomFlag(bool fromRoom) {
  if (forms_[0]) forms_[0]->SetSetupFromRoom(fromRoom);
}

// The forms have to be bound first: they are handed the player here, and form 0's character starts
// it.
void PartyMember::SetupVoice(int player) {
  voice_ = GetPartyVoicePlayer(player);
  for (CStoryPlayable* form : forms_)
    if (form) form->SetVoice(voice_);
  if (voice_ && forms_[0]) voice_->InitPlayer(0, static_cast<NameKey>(forms_[0]->GetCharaHash()));
}

void PartyMember::ApplyStart() {
  for (CStoryPlayable* form : forms_)
    if (form) form->Reset();
}

// Has to run again when the partner's active form changes, as SwapForms does for the other member.
// Both forms are told, so the resting one is current when it comes in.
void PartyMember::RefreshPartner() {
  CStoryPlayable* other = partner_ ? partner_->GetCharacter() : nullptr;
  if (voice_) voice_->SetPartner(other ? static_cast<NameKey>(other->GetCharaHash()) : 0);
  for (CStoryPlayable* form : forms_)
    if (form) form->SetPartner(other);
}

void PartyMember::SetBrain(CBrainPad* brain) {
  brain_ = brain;
  if (active_) active_->SetBrain(brain);
}

void PartyMember::Place(const Vec4& position, const Vec4& rotation) {
  startPosition_ = position;
  startRotation_ = rotation;
  for (CStoryPlayable* form : forms_) {
    if (!form) continue;
    form->SetPosition(position);
    form->SetRotation(rotation);
    // Placed facing a way, it also wants to face that way.
    form->SetDesiredFacing(rotation);
  }
}

void PartyMember::ApplyQuestFlag(int k, bool on) {
  for (CStoryPlayable* form : forms_) {
    if (!form) continue;
    if (on)
      form->SetFlagB(k);
    else
      form->ClearFlagB(k);
    // Flags 4 and 5 also fill a gauge when set; clearing them takes nothing back.
    if (on && k == 4) form->SetSpecialGauge(100.0f);
    if (on && k == 5) form->SetSkillGauge(CCharacter::kSkillGaugeCap);
  }
}

std::int32_t PartyMember::SumDefeats() const {
  std::int32_t sum = 0;
  for (CStoryPlayable* form : forms_)
    if (form) sum += form->GetDefeatCount();
  return sum;
}

void PartyMember::WriteBack(CharaSaveRecord* record) const {
  if (!record) return;
  for (CStoryPlayable* form : forms_) {
    if (!form) continue;
    record->level = form->GetLevel();
    record->experience = form->GetExperience();
  }
}

// The receiver is active_, so the incoming form has to be selected before the call. The brain
// passed on is this member's own, not the one the outgoing character used.
void PartyMember::HandOver(CStoryPlayable* from) {
  CStoryPlayable* to = active_;
  if (!to || !from) return;
  to->ResetKeepGauges();
  if (brain_) to->SetBrain(brain_);
  to->TakeOverFrom(*from);
  if (voice_) voice_->SetVoiceSet(static_cast<NameKey>(to->GetCharaHash()));
  from->ResetKeepGauges();
}

void PartyMember::UpdateOnStage(float step) {
  active_->Update(step);
  RegisterLiveCast(active_);
}

// Clocks go first: a form swapped in or revived by them is updated in this same frame.
void PartyMember::UpdateActive(float step) {
  if (!active_) return;
  StepClocks(step);
  UpdateOnStage(step);
}

void PartyMember::StepClocks(float step) {
  if (!active_) return;
  if (IsDown()) {
    // Online the limit is set anew every frame: a member that went down
    // before the quest went online still waits the online time.
    if (GetOnlineFlag()) respawnLimit_ = kOnlineRespawnFrames;
    RespawnStep(step);
  }
  // A change already running goes on even while the member is down, but a new one starts only when
  // it is up. The frame that starts it does not advance its clock.
  if (formChange_)
    FormChangeStep(step);
  else if (active_->FindFirstLowModeBit() == kFormChangeRequest && !IsDown())
    StartFormChange();
}

void PartyMember::UpdateStandby(float step) {
  if (!active_) return;
  // On the stage for a support action: updated like the active member.
  if (active_->IsInState(8, -1) || active_->IsAltUpdate()) {
    UpdateOnStage(step);
    return;
  }
  if (IsDown()) {
    RespawnStep(step);
    PlayTimerElapsed();
    return;
  }
  // Gauge 0 holds the hit points: with a maximum of 12000 this gives back 2 per call.
  active_->AddToPartGauge(0, active_->GetMaxHitPoints() * kRestingShare);
  PlayTimerReset();
}

void PartyMember::TimerStep() {
  if (IsDown())
    PlayTimerElapsed();
  else
    PlayTimerReset();
}

std::int32_t PartyMember::GetProgramTime(int form, int i) const {
  if ((form != 0 && form != 1) || i < 0 || i >= programTimers_[form].count) return 0;
  return programTimers_[form].times[i];
}

void PartyMember::BuildProgramTimers() {
  for (int f = 0; f < 2; ++f) {
    ProgramTimer& t = programTimers_[f];
    // Starts from zero, so a form that is not bound keeps a count of 0 and has no times to run.
    t = ProgramTimer{};
    // The six program ids open the form's twelve slot bytes.
    if (forms_[f]) ListProgramThresholdLevels(forms_[f]->GetProgramSlots(), t.times, &t.count);
  }
}

void PartyMember::ClearProgramTimers() {
  for (ProgramTimer& t : programTimers_) t.count = t.next = 0;
}

void PartyMember::RunProgramTimers() {
  for (int f = 0; f < 2; ++f) {
    ProgramTimer& t = programTimers_[f];
    if (!forms_[f] || t.next >= t.count) continue;
    // Times are in seconds and the test is in milliseconds: 90 becomes 90000, widened first so the
    // product does not overflow 32 bits. When two times have passed, the second waits for the next
    // call.
    if (!QuestElapsedAtLeastMs(static_cast<std::uint64_t>(t.times[t.next]) * 1000u)) continue;
    forms_[f]->ComputeParameters(0, static_cast<float>(GetQuestElapsed()));
    ++t.next;
  }
}

void PartyMember::FinishPrograms() {
  for (CStoryPlayable* form : forms_)
    if (form) ConsumeProgramUses(static_cast<NameKey>(form->GetWeaponKey()));
}

void PartyMember::SayResult(int kind) {
  if (active_) active_->PlayVoice(kind, kResultPriority, 0);
}
void PartyMember::SayHit(int kind) {
  if (active_) active_->SayNamed(kind, kHitPriority);
}
void PartyMember::SayComment(int kind) {
  if (active_) active_->SayNamed(kind, kCommentPriority);
}
void PartyMember::VoiceHook(void* context) const {
  if (active_) active_->GetVoiceEmitter(context);
}
// A member without an active form or voice counts as idle, so nobody waits for a line that cannot
// come.
bool PartyMember::VoiceIdle() const { return !active_ || !voice_ || !voice_->IsSpeaking(); }

void PartyMember::RespawnStep(float step) {
  // While PartyIsWiped holds, neither the countdown nor its display moves.
  if (PartyIsWiped()) return;
  respawnElapsed_ += step;
  ShowHudRespawn(true, static_cast<int>(respawnLimit_ - respawnElapsed_));
  // With a limit of 1800 and steps of 1, the 1800th step brings the member back; the display has
  // just been given 0 and is then hidden.
  if (respawnLimit_ > respawnElapsed_) return;
  Respawn();
  ShowHudRespawn(false, 0);
}

void PartyMember::Respawn() {
  OnPlayerRevived();
  CStoryPlayable* c = active_;
  c->SetPosition(startPosition_);
  c->SetRotation(startRotation_);
  c->SetDesiredFacing(startRotation_);
  c->FadeOutGlow(kRespawnGlowFrames, 0.0f, 5, 0);
  c->ReviveFull();
  respawnElapsed_ = 0.0f;
  // The camera looks the way the member faces again.
  TurnCameraBehind(c->GetCameraManager(), startRotation_);
  // A change cut short by going down does not resume after the respawn.
  formChange_ = 0;
}

void PartyMember::StartFormChange() {
  formClock_ = formClockPrevious_ = 0.0f;
  BeginSwapCutIn(active_);
  active_->SetThinkBlockTimer(kChangeThinkBlock);
  // Leaving form 0 has a line at priority 25. Leaving the other form has one, at 98, just when the
  // special gauge has run out; with gauge left the change is silent.
  if (formIndex_ == 0)
    active_->PlayVoice(kVoiceFormChange, 25, 0);
  else if (active_->GetSpecialGauge() <= 0.0f)
    active_->PlayVoice(kVoiceFormChange, 98, 0);
  formChange_ = 1;
}

void PartyMember::FormChangeStep(float step) {
  // Compares with the previous clock, so a long step cannot jump over the swap: with steps of 5
  // the clock goes from 10 to 15 and the forms swap there. The swap is tested before the end, so
  // one step past both marks still does both in order.
  if ((formClockPrevious_ <= kFormSwapFrame && kFormSwapFrame < formClock_) ||
      (formClockPrevious_ == kFormSwapFrame && formClock_ == kFormSwapFrame))
    SwapForms();
  if (formClock_ >= kFormChangeFrames) {
    formChange_ = 0;
    FinishSwapCutIn();
  }
  formClockPrevious_ = formClock_;
  formClock_ += step;
}

void PartyMember::SwapForms() {
  CStoryPlayable* old = active_;
  const int next = formIndex_ == 0 ? 1 : 0;
  // Without a second form nothing is swapped; the change just runs out its frames.
  if (!forms_[next]) return;
  SelectForm(next);
  HandOver(old);
  CStoryPlayable* now = active_;
  now->SetSpecialGauge(old->GetSpecialGauge());
  // Only the change into the transformed form heals and counts.
  if (now->IsQueryFlagA()) {
    now->AddToPartGauge(0, now->GetMaxHitPoints());
    UnlockAchievement(kAchievementTransformed);
  }
  now->ResetStateWords();
  now->ChangeState(0, 0, nullptr, -1, 0);
  // The partner was given the old form's character, so it has to look again once the new one is
  // active.
  if (partner_) partner_->RefreshPartner();
  now->FadeOutGlow(kSwapGlowFrames, 0.0f, 1, 1);
  now->SetThinkBlockTimer(kSwapThinkBlock);
  SetMusicCharacter(static_cast<NameKey>(now->GetCharaHash()));
  EndSwapCutIn();
  SetCameraFollowCast(now);
}
