#include "chara/party/story_playable.h"

#include <cstring>

CStoryPlayable::CStoryPlayable() { SetFacialController(&facialRecord_); }

CStoryPlayable::~CStoryPlayable() {
  defeatCount_ = 0;
  comboTracker_ = 0;
}

void CStoryPlayable::BeginEventMode() { CPlayableCharacter::BeginEventMode(); }

void CStoryPlayable::EndEventMode(int modeBit, int a, int b, bool stopVoices, bool force) {
  CPlayableCharacter::EndEventMode(modeBit, a, b, stopVoices, force);
}

void CStoryPlayable::SetEquipRecord(const std::int32_t* formHalf, const std::int32_t* programSlots) {
  if (formHalf) std::memcpy(formHalf_, formHalf, sizeof formHalf_);
  if (programSlots) std::memcpy(programSlots_, programSlots, sizeof programSlots_);
  CPlayableCharacter::SetEquipRecord(formHalf, programSlots);
}

void CStoryPlayable::ResetQuestCounters() {
  defeatCount_ = 0;
  comboTracker_ = 0;
}

void CStoryPlayable::ComputeParameters(int, float) {}

int CStoryPlayable::PlaySituationVoice(int, int, int) { return -1; }

void CStoryPlayable::GetLevelRange(int* outMax, int* outMin) const {
  if (outMax) *outMax = 99;
  if (outMin) *outMin = 1;
}

void CStoryPlayable::Init() {
  CPlayableCharacter::Init();
  SetFacialController(&facialRecord_);
  commonAttackTable_ = nullptr;
}
