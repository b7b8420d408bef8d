// A character's voice: the action-voice player of its key, the voice bone
// ("head") its voices come from, and the emitter record the player places
// them with. The character the camera follows speaks without a position.
#include <cmath>

#include "chara/body/facial_controller.h"
#include "chara/character.h"
#include "graphics/model_object.h"
#include "sound/action_voice.h"

void CCharacter::SetUpVoice() {
  voicePlayer_ = GetActionVoicePlayer(1, static_cast<NameKey>(GetCharaHash()));
  voiceSetUp_ = 1;
  const int bone = FindBoneByName(GetMainModelSlot(), "head");
  voiceBone_ = bone < 0 ? 0 : bone;
}

void CCharacter::FillVoiceSource(VoiceSource* out) const {
  if (!out) return;
  out->speakerKey = GetSpawnSerial();
  if (IsCameraTarget()) {
    out->positional = 0;
    return;
  }
  out->positional = 1;
  Mat44 bone;
  GetModelNodeMatrix(bone, GetMainModelSlot(), voiceBone_);
  out->position = Vec4(bone.r[3].x, bone.r[3].y, bone.r[3].z, 1.0f);
  const float yaw = GetRotation()->y;
  out->direction = Vec4(std::sin(yaw), 0.0f, std::cos(yaw), 0.0f);
}

void CCharacter::GetVoiceEmitter(void* emitter) const { FillVoiceSource(static_cast<VoiceSource*>(emitter)); }

bool CCharacter::PlayVoice(int kind, int priority, int flag) {
  if (!voicePlayer_) return false;
  VoiceSource source{};
  GetVoiceEmitter(&source);
  lastVoiceHandle_ = voicePlayer_->PlayAction(kind, &source, priority, flag != 0);
  return lastVoiceHandle_ != -1;
}

bool CCharacter::PlayVoiceOfSet(int set, int priority) {
  if (!voicePlayer_) return false;
  return PlayVoice(voicePlayer_->GetEventRow(set), priority, 0);
}

bool CCharacter::IsVoicePlaying() const { return voicePlayer_ && voicePlayer_->IsSpeaking(); }

void CCharacter::OpenMouth() {
  if (FacialController* face = GetFacialController()) face->SetMouthFlag();
}

void CCharacter::CloseMouth() {
  if (FacialController* face = GetFacialController()) face->ClearMouthFlag();
}
