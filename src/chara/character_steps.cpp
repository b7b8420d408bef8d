// The character operations whose full behaviour the later parts of the
// character code bring (movement, states, attacks, hits, gauges, voices,
// effects, shading). Each does the least that keeps a character standing on a
// stage: an empty step, the constant answer of the base class, or a plain form
// (state changes write the state words, the pose applies each slot's
// evaluated pose, a move stores the position).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/chara_data.h"
#include "chara/party/party.h"
#include "graphics/model_object.h"
#include "stage/hit_test.h"

// ---- cast operations ----

// A character ignores the cast's forwarding move; its moves go through the
// collision move.
void CCharacter::MoveTo(const Vec4&) {}
float CCharacter::GetLastDamage() const { return receivedHits_.damageSum; }
bool CCharacter::IsCountdownOver() const { return drawn_.hidden ? false : CCast::IsCountdownOver(); }
// The stage's hit tests read the parts of the character data (checked when
// the data was built); a character without data is one part.
int CCharacter::GetHitPartCount() const {
  return charaData_ ? std::min(HitPartCount(&charaData_->hitParts), static_cast<int>(kPartCount))
                    : CCast::GetHitPartCount();
}
int CCharacter::GetHitShapeCount(int part) const {
  return charaData_ ? HitShapeCount(&charaData_->hitParts, part) : CCast::GetHitShapeCount(part);
}
int CCharacter::GetHitShapeKind(int part, int n) const {
  return charaData_ ? HitShapeKind(&charaData_->hitParts, part, n) : CCast::GetHitShapeKind(part, n);
}
const HitPartTable* CCharacter::GetHitPartTable() const {
  return charaData_ ? &charaData_->hitParts : CCast::GetHitPartTable();
}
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
// The lock-on camera reports the locked point of this character: the HUD's
// target panel (the lock-on marker) shows it with this character's name and
// the ratio of the gauge the point carries.
void CCharacter::PublishLockTarget(const Vec4& point, std::uint32_t gaugeKey) {
  PublishTargetPanel(point, static_cast<std::int32_t>(gaugeKey));
}

// ---- effects, voices and sounds ----

void CCharacter::StopEffect(EffectHandle handle, int kill) {
  CVo3Ctrl* effects = GetVo3Ctrl();
  if (!effects || handle == -1) return;
  if (kill)
    effects->Kill(handle, true);
  else
    effects->Stop(handle, false);
}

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

void CCharacter::RequestRemoval() {
  if (!CanChangeState(7, 2)) return;
  ChangeState(7, 2, nullptr, -1, 0);
  // An enemy glows away before it leaves the field.
  if (GetKind() == kCastEnemy) FadeInGlow(20.0f, 0.0f, 4);
}
// The form-change request: the party's member update reads the raw mode bit
// and runs the change while the character plays its event sub-state 6.
bool CCharacter::RequestStateNine() {
  const bool allowed = TestFlagB(0) ? !IsQueryFlagA() : CanStartPairSpecial();
  if (!allowed) return false;
  SetModeBitRaw(0);
  ChangeState(9, 6, nullptr, -1, 0);
  return true;
}
// The partner-switch request, read by the party's slot update.
bool CCharacter::RequestBitOne() {
  if (!CanRequestBitOne()) return false;
  work_.modeBits |= 1u << 1;
  return true;
}

// ---- permissions ----

// ---- states and actions ----

bool CCharacter::ClearState() {
  ChangeState(-1, 0, nullptr, -1, 0);
  return true;
}

// ---- per-frame steps ----

void CCharacter::ClearExtraMove() { work_.extraMove4 = Vec4(0, 0, 0, 0); }

// ---- what the state logic asks of the attacks and hits ----

// The attack's timeline (hit-stop, melee, shot and impulse events, turning to
// the lock-on target) is not read yet.
void CCharacter::OnRevived() {}

// ---- links, scale entries and small operations ----

// An enemy's link triggers look at the party's first member.
CCharacter* CCharacter::GetLinkPartner() const { return GetKind() == kCastEnemy ? PartySlotGetCast(0) : nullptr; }

void CCharacter::ScanChainCodes() {
  chainCodeFlags_[0] = chainCodeFlags_[1] = 0;
  if (!charaData_) return;
  for (int kind = 0; kind < 2 && kind < kAttackKinds; ++kind)
    for (const auto& record : charaData_->attack.groups[kind][0].records) {
      std::int32_t code;
      std::memcpy(&code, record, sizeof code);
      if (code == 14) chainCodeFlags_[0] = 1;
      if (code == 15) chainCodeFlags_[1] = 1;
    }
}

void CCharacter::GetAttackQueue(AttackQueue* out) const {
  if (!out) return;
  out->queued[0] = work_.queuedAttack1;
  out->queued[1] = work_.queuedAttack2;
  out->current = &combat_.chains[combat_.currentChain & 1];
}

// The attacker kept from the last hit taken: the received-hit record itself
// is emptied once its frame's hits are applied.
bool CCharacter::IsAttackerPlayer() const {
  return combat_.lastAttacker && combat_.lastAttacker->GetKind() == kCastPlayer;
}
// The action timeline's windows are not read yet: no speed factor, no window.

void CCharacter::BindDataTables() {
  work_.queuedAttack1 = work_.queuedAttack2 = -1;
  ScanChainCodes();
}
void CCharacter::SetAimPoints(const Vec4& a, const Vec4& b) {
  work_.aimPoints[0] = a;
  work_.aimPoints[1] = b;
}
