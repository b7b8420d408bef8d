// The character operations whose full behaviour the later parts of the
// character code bring (movement, states, attacks, hits, gauges, voices,
// effects, shading). Each does the least that keeps a character standing on a
// stage: an empty step, the constant answer of the base class, or a plain form
// (state changes write the state words, the pose applies each slot's
// evaluated pose, a move stores the position).
#include <cmath>

#include "chara/character.h"
#include "graphics/model_object.h"

// ---- cast operations ----

void CCharacter::ApplyPoses() { CCast::ApplyPoses(); }
// A character ignores the cast's forwarding move; its moves go through the
// collision move.
void CCharacter::MoveTo(const Vec4&) {}
bool CCharacter::ReceiveHit(CCast*, const Vec4&, std::int32_t) { return false; }
float CCharacter::GetLastDamage() const { return receivedHits_.damageSum; }
void CCharacter::PostPass() {}
void CCharacter::TestInView(const CCamera&, float, bool* hidden, bool* side, float* distance) const {
  if (hidden) *hidden = false;
  if (side) *side = false;
  if (distance) *distance = 0.0f;
}
bool CCharacter::IsCountdownOver() const { return work_.hideTimer > 0.0f ? false : CCast::IsCountdownOver(); }
int CCharacter::GetHitPartCount() const { return CCast::GetHitPartCount(); }
int CCharacter::GetHitShapeCount(int part) const { return CCast::GetHitShapeCount(part); }
int CCharacter::GetHitShapeKind(int part, int n) const { return CCast::GetHitShapeKind(part, n); }
const HitPartTable* CCharacter::GetHitPartTable() const { return CCast::GetHitPartTable(); }
bool CCharacter::IsGaugePositive(int part) const {
  return part >= 0 && part < kPartCount && parts_[part].current.Get() > 0.0f;
}
float CCharacter::GetGauge(int part) const {
  return part >= 0 && part < kPartCount ? parts_[part].current.Get() : 0.0f;
}

// ---- what the cameras ask ----

int CCharacter::FindJoint(const char* name) const { return FindBoneByName(GetMainModelSlot(), name); }
void CCharacter::GetJointMatrix(Mat44& out, int joint) const {
  if (joint >= 0) GetModelNodeMatrix(out, GetMainModelSlot(), joint);
}
void CCharacter::GetScenePlacement(Vec4& position, Vec4& rotation) const {
  position = *GetPosition();
  rotation = *GetRotation();
}
void CCharacter::PublishLockTarget(const Vec4&, std::uint32_t) {}

// ---- effects, voices and sounds ----

void CCharacter::StopEffect(EffectHandle handle, int kill) {
  CVo3Ctrl* effects = GetVo3Ctrl();
  if (!effects || handle == -1) return;
  if (kill)
    effects->Kill(handle, true);
  else
    effects->Stop(handle, false);
}

// ---- attacks and hits ----

void CCharacter::OnAttackHit(CCast*, CAtkObj*) {}
bool CCharacter::ContinueCombo(int) { return false; }
bool CCharacter::StartAttack(int, int) { return false; }
float CCharacter::GetHoldEndFrame(float) const { return -1.0f; }
void CCharacter::SpawnMeleeAttack(int) {}
void CCharacter::FireShot(int) {}
bool CCharacter::IsNotHittable(int) const { return false; }
float CCharacter::GetDamageTakenRate() const { return 1.0f; }
float CCharacter::GetAttackDownFactor() const { return 1.0f; }
float CCharacter::GetAttackPower(int) const { return attack_; }
float CCharacter::GetDefencePower() const { return defence_; }
bool CCharacter::GetShotOrigin(int, Vec4* origin, Vec4* direction) const {
  if (origin) *origin = *GetPosition();
  if (direction) *direction = Vec4(std::sin(GetRotation()->y), 0.0f, std::cos(GetRotation()->y), 0.0f);
  return true;
}
void CCharacter::ApplyPendingDamage() {}

// ---- model slots and attach points ----

int CCharacter::GetModelSlotA() const { return GetModelVariantCount(0) > 0 ? 0 : GetMainModelSlot(); }
int CCharacter::GetModelSlotB() const { return GetModelVariantCount(1) > 0 ? 1 : GetModelSlotA(); }
int CCharacter::GetAttachedModelSlot(int attachment) const {
  const int slot = attachment + 4;
  return attachment >= 0 && GetModelVariantCount(slot) > 0 ? slot : -1;
}
bool CCharacter::IsAttachmentShown(int attachment) const {
  const int slot = attachment + 4;
  return slot >= 4 && slot < kAttachSlots && attachShown_[slot] != 0;
}
Mat44* CCharacter::GetAttachMatrix(int attachment) {
  return GetAttachedModelSlot(attachment) < 0 ? nullptr : &attachMatrices_[attachment + 4];
}

// ---- gauges ----

bool CCharacter::IsOutOfPlay() const { return GetHitPoints() <= 0.0f; }
void CCharacter::AddToPartGauge(int part, float amount) {
  if (part < 0 || part >= kPartCount) return;
  float v = parts_[part].current.Get() + amount;
  if (v > maxHitPoints_) v = maxHitPoints_;
  if (work_.undying && v < 1.0f) v = 1.0f;
  parts_[part].current.Set(v);
}
void CCharacter::AddSkillGauge(float amount) {
  skillGauge_ += amount;
  if (skillGauge_ > skillGaugeMax_) skillGauge_ = skillGaugeMax_;
  if (skillGauge_ < 0.0f) skillGauge_ = 0.0f;
}
void CCharacter::AddSpecialGauge(float amount) {
  specialGauge_ += amount;
  if (specialGauge_ > 100.0f) specialGauge_ = 100.0f;
  if (specialGauge_ < 0.0f) specialGauge_ = 0.0f;
}
void CCharacter::AddPoise(float amount) { poise_ += amount; }
void CCharacter::AddPhaseGauge(float amount) { phaseGauge_ += amount; }
void CCharacter::ResetStats(int) {
  maxHitPoints_ = 100.0f;
  skillGaugeMax_ = 100.0f;
  phaseGaugeMax_ = 100.0f;
  attack_ = defence_ = 100.0f;
  poiseMax_ = 50.0f;
  moveSpeed_ = 24.0f;
  for (PartGauge& p : parts_) {
    p.maximum.Set(maxHitPoints_);
    if (p.current.Get() > maxHitPoints_) p.current.Set(maxHitPoints_);
  }
  if (skillGauge_ > skillGaugeMax_) skillGauge_ = skillGaugeMax_;
}
void CCharacter::UpdateGauges() {}
void CCharacter::UpdateBuffs(float) {}

// ---- position, rotation and scale commands ----

bool CCharacter::CmdSetPosition(const Vec4& position) {
  SetPosition(position);
  return true;
}
bool CCharacter::CmdGetPosition(Vec4* out) const {
  if (out) *out = *GetPosition();
  return true;
}
bool CCharacter::CmdSetRotation(const Vec4& rotation) {
  SetRotation(rotation);
  return true;
}
bool CCharacter::CmdGetRotation(Vec4* out) const {
  if (out) *out = *GetRotation();
  return true;
}
bool CCharacter::CmdSetScale(const Vec4& scale) {
  SetScale(scale);
  return true;
}
bool CCharacter::CmdGetScale(Vec4* out) const {
  if (out) *out = *GetScale();
  return true;
}

// ---- brain commands ----

void CCharacter::Think() { work_.moveInput = Vec4(0, 0, 0, 0); }
void CCharacter::RequestRemoval() {}
bool CCharacter::RequestStateNine() { return false; }
bool CCharacter::RequestBitOne() { return false; }

// ---- permissions ----

bool CCharacter::FindNextAttack(int, int*, int*, int*, int*) const { return false; }

// ---- states and actions ----

bool CCharacter::ClearState() {
  ChangeState(-1, 0, nullptr, -1, 0);
  return true;
}

// ---- per-frame steps ----

void CCharacter::UpdateTimers() {}
void CCharacter::UpdateStatusEffects() {}
void CCharacter::UpdateTurning(float) {}
void CCharacter::IntegrateVelocity() {}
void CCharacter::UpdateState() {}
void CCharacter::ClearExtraMove() { work_.extraMove4 = Vec4(0, 0, 0, 0); }
void CCharacter::UpdateLocomotion() {}
void CCharacter::UpdateFallSpeed() {}
void CCharacter::RecoverFallOut() {}
void CCharacter::AltUpdate() {}
void CCharacter::UpdateHoldInputs() {}
void CCharacter::RunStanceEvents() {}
void CCharacter::UpdateTimedEffects(float) {}
void CCharacter::UpdateCharge(float) {}
void CCharacter::UpdateNoKnockUpWindow() {}
void CCharacter::RunPartRestoreEvents() {}
void CCharacter::RunMaterialEvents() {}
void CCharacter::RunWarpEvents() {}
void CCharacter::RunPartVisibilityEvents() {}
Vec4 CCharacter::GetCarrierFollowMove() const { return Vec4(0, 0, 0, 0); }

// The pose slots' motions advance by the motion step and their slot hooks run.
void CCharacter::StepMotions(float motionStep) {
  for (int slot = 0; slot < CCast::GetModelSlotCount(); ++slot) {
    ModelObject* m = CCast::GetModel(slot, -1);
    if (!m) continue;
    m->EvaluateMotion(motionStep);
    OnSlotEvaluated(slot, 0);
  }
}

// ---- links, scale entries and small operations ----

void CCharacter::BindDataTables() { work_.queuedAttack1 = work_.queuedAttack2 = -1; }
void CCharacter::ApplyScaleEntries(std::uint32_t) {}
int CCharacter::GetPendingLinkValue() const { return 0; }
void CCharacter::CheckLinkTriggers() {}
int CCharacter::UseLinkEntry(int) { return 0; }
void CCharacter::SetAimPoints(const Vec4& a, const Vec4& b) {
  work_.aimPoints[0] = a;
  work_.aimPoints[1] = b;
}
