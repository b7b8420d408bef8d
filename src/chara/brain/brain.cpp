// The brains' frame steps as far as a character standing on a stage needs
// them: the pad brain counts its input lockout down, the computer brains keep
// their target; reading the pad and running scripts come with their own parts.
#include "chara/brain/brain.h"

void CBrainPad::Init() {
  CBrainBase::Init();
  camera_ = nullptr;
  cameraYaw_ = 0.0f;
  stickLatch_ = 0;
  mode_ = kPadNormal;
  previousRightStick_ = previousLeftStick_ = Vec4(0, 0, 1, 0);
  previousHeldAction_ = -1;
  holdRecord_[0] = holdRecord_[1] = holdRecord_[2] = 0;
  longPressLock_ = 0;
  inputLockout_ = 0;
}

void CBrainPad::Reset() { inputLockout_ = kInputLockoutFrames; }

void CBrainPad::Update(float) {
  if (remote_) return;
  if (inputLockout_ > 0) --inputLockout_;
  switch (mode_) {
    case kPadNormal:
    case kPadNoCameraTurn: PadControl(); break;
    case kPadStruggle: StruggleControl(); break;
    case kPadConstrained: ConstrainedControl(); break;
    case kPadIdle: IdleControl(); break;
    default: break;
  }
}

void CBrainPad::PadControl() {}
void CBrainPad::StruggleControl() {}
void CBrainPad::ConstrainedControl() {}

void CBrainAI::Init() {
  CBrainBase::Init();
  target_ = nullptr;
  distanceBand_ = 0;
  threat_ = 0;
}

void CBrainAI::Reset() {
  target_ = nullptr;
  threat_ = 0;
}

void CBrainAI::Update(float step) {
  if (remote_) return;
  UpdateTarget(step);
  Sense();
  Plan(step);
  Act();
}

void CBrainAI::AddThreat(int amount, CCast*) { threat_ += amount; }
void CBrainAI::UpdateTarget(float) {}
void CBrainAI::Sense() {}
void CBrainAI::Act() {}

void CScriptAI::Init() {
  CBrainAI::Init();
  script_ = nullptr;
  level_ = 0;
  nearEngage_ = 0;
}

void CScriptAI::Reset() { CBrainAI::Reset(); }
void CScriptAI::Update(float step) { CBrainAI::Update(step); }
void CScriptAI::ScriptStep(float) {}

void CScriptAI::SetScript(const void* record, int level, bool nearEngage) {
  script_ = record;
  level_ = level;
  nearEngage_ = nearEngage ? 1 : 0;
}

void CScriptAI::Decide() {}
