// The body's operations as far as a character standing on a stage needs
// them. Voices, event mode, the blob shadow, ground probing, phases and the
// body's stat rows come with their own part; until then each keeps the
// character's behaviour or does nothing.
#include "chara/body/playable_character.h"

#include <cstring>

#include "chara/body/facial_controller.h"

CPlayableCharacter::CPlayableCharacter() {
  ClearOwnBlock();
  own_.pendingPhase = -1;
  textureHolderPtr_ = &textureHolder_;
}

CPlayableCharacter::~CPlayableCharacter() { ClearOwnBlock(); }

void CPlayableCharacter::ClearOwnBlock() { std::memset(static_cast<void*>(&own_), 0, sizeof own_); }

void CPlayableCharacter::ReturnToNeutral() { ChangeState(0, 0, nullptr, -1, 0); }
void CPlayableCharacter::ReturnToNeutralAlt() { ChangeState(0, 0, nullptr, -1, 0); }

void CPlayableCharacter::BeginEventMode() {
  StopAllCharacterEffects(1);
  ResetKeepGauges();
  SetAltUpdate(1);
  SetNeutral();
}

void CPlayableCharacter::TryEnterModeTwo() {
  if (HasActionMotion(42)) work_.modeBits |= 1u << 4;
}

void CPlayableCharacter::EndEventMode(int modeBit, int, int, bool, bool) {
  if (!CCast::GetModel(2, -1)) return;
  if (modeBit >= 0) ClearModeBit(modeBit);
  SetAltUpdate(0);
}

Mat44* CPlayableCharacter::GetFirstAttachMatrix() { return GetAttachMatrix(0); }

const Mat44* CPlayableCharacter::GetBoneMatrixByName(int, const char*) const { return nullptr; }

bool CPlayableCharacter::EnterEventState(int, const Vec4*, const Vec4*) { return false; }
void CPlayableCharacter::StopVoicesInWindow(float, float) {}
void CPlayableCharacter::ProbeGround() {}

void CPlayableCharacter::SetEquipRecord(const std::int32_t* pair, const std::int32_t*) {
  if (!pair) return;
  own_.equipmentWord = pair[1];
}

void CPlayableCharacter::Init() {
  ClearOwnBlock();
  CCharacter::Init();
  SetBodyRadius(70.0f);
  textureHolderPtr_ = &textureHolder_;
  textureHolder_.effectData = nullptr;
  drawAttachments_ = 1;
  for (auto& v : own_.voices) {
    v.handle = -1;
    v.keep = 0;
    v.stopFrame = -1.0f;
  }
  own_.bodyFlags = 0;
  headDirection_ = Vec4(0, 0, 1, 0);
  ClearStateBit(kCastActive);
  own_.phaseIndex = 0;
  own_.pendingPhase = -1;
}

void CPlayableCharacter::Release() { CCharacter::Release(); }
void CPlayableCharacter::Update(float step) { CCharacter::Update(step); }

void CPlayableCharacter::Animate() {
  if (work_.overlay) AnimateHook();
  CCharacter::Animate();
}

void CPlayableCharacter::Slot11() { CCharacterPlus::Slot11(); }

void CPlayableCharacter::Draw(const Mat44& view, const Mat44& projection) {
  PreDrawHook();
  DrawModels(view, projection);
  if (work_.spawned && !IsOutOfPlay() && work_.overlay && !IsAltUpdate()) DrawOverlay(view, projection);
}

void CPlayableCharacter::DrawPass2(const Mat44&, const Mat44&) {}

void CPlayableCharacter::DrawPass3(const Mat44& view, const Mat44& projection) {
  if (!work_.shown || !TestStateBit(kCastActive) || !NeedsShadingPass()) return;
  PreDrawHook();
  DrawModels(view, projection);
}

void CPlayableCharacter::DrawOutline(const Mat44& view, const Mat44& projection) {
  CCharacterPlus::DrawOutline(view, projection);
}

void CPlayableCharacter::CallDraw(const Mat44& view, const Mat44& projection) {
  PreDrawHook();
  DrawModels(view, projection);
}

void CPlayableCharacter::UpdateWorldMatrix() { CCast::UpdateWorldMatrix(); }
void CPlayableCharacter::OnSlotEvaluated(int slot, int option) { CCast::OnSlotEvaluated(slot, option); }
void CPlayableCharacter::GetModelNodeMatrix(Mat44& out, int slot, int bone) const {
  CCast::GetModelNodeMatrix(out, slot, bone);
}

bool CPlayableCharacter::IsDrawable() const {
  return work_.shown && TestStateBit(kCastActive) && !NeedsShadingPass() && IsCountdownOver();
}

void CPlayableCharacter::DrawModels(const Mat44& view, const Mat44& projection) {
  CCharacterPlus::DrawModels(view, projection);
}

void CPlayableCharacter::Spawn() {
  CCharacter::Spawn();
  ResetHook();
  Mat44 identity;
  Mat44SetIdentity(identity);
  SetWorldMatrix(identity);
}

void CPlayableCharacter::ClearRuntimeState() {
  CCharacter::ClearRuntimeState();
  SetSpawned(1);
  SetAltUpdate(0);
  work_.thinkLock = 0;
  SetInvincibleTime(0.0f);
  ResetHook();
}

void CPlayableCharacter::RefillGauges() {
  CCharacter::RefillGauges();
  own_.phaseIndex = 0;
  own_.pendingPhase = -1;
  own_.despawned = 0;
  if (TestFlagB(4)) specialGauge_ = 100.0f;
}

void CPlayableCharacter::StartScriptedWalk() {
  EnterState(1, 0);
  SetBodyFlag(2);
}

void CPlayableCharacter::StopScriptedWalk() {
  EnterState(0, 0);
  ClearBodyFlag(2);
}

void CPlayableCharacter::OnAttackHit(CCast* target, CAtkObj* attack) { CCharacter::OnAttackHit(target, attack); }

void CPlayableCharacter::Despawn(int argument) {
  CCharacter::Despawn(argument);
  own_.despawned = 1;
}

float CPlayableCharacter::GetSpecialCost() const { return TestFlagB(5) ? 0.0f : 100.0f; }
float CPlayableCharacter::GetSpecialCostBase() const { return TestFlagB(5) ? 0.0f : 100.0f; }

void CPlayableCharacter::AddToPartGauge(int part, float amount) { CCharacter::AddToPartGauge(part, amount); }

bool CPlayableCharacter::GetShotOrigin(int entry, Vec4* origin, Vec4* direction) const {
  return CCharacterPlus::GetShotOrigin(entry, origin, direction);
}

void CPlayableCharacter::Think() {
  if (TestBodyFlag(2))
    RequestStep(own_.stepVector);
  else
    CCharacter::Think();
}

void CPlayableCharacter::ResetStats(int useScaling) { CCharacter::ResetStats(useScaling); }

void CPlayableCharacter::RequestMove(const Vec4& direction) { CCharacterPlus::RequestMove(direction); }

bool CPlayableCharacter::CanStartPairSpecial() const { return false; }
bool CPlayableCharacter::CanRequestBitOne() const { return false; }

void CPlayableCharacter::OnStateEntered(int state, int) {
  if (state == 5) SpawnCharacterEffect(5);
}

void CPlayableCharacter::ApplyPendingDamage() {
  CheckPhaseChange();
  CCharacter::ApplyPendingDamage();
}

int CPlayableCharacter::UpdateStateNine() { return -1; }
void CPlayableCharacter::AltUpdate() { CCharacter::AltUpdate(); }

void CPlayableCharacter::UpdateHoldInputs() {
  CCharacter::UpdateHoldInputs();
  AfterTimersHook();
}

bool CPlayableCharacter::IsNotHittable(int attackKind) const { return CCharacter::IsNotHittable(attackKind); }
float CPlayableCharacter::GetAttackPower(int attackKind) const { return CCharacter::GetAttackPower(attackKind); }

int CPlayableCharacter::GetAttachedModelSlot(int attachment) const {
  return attachment >= 0 && attachment <= 8 ? attachment + 4 : -1;
}

bool CPlayableCharacter::IsFacialActive() const { return own_.facial && own_.facial->IsActive(); }

void CPlayableCharacter::ApplyPendingPhase() {
  if (own_.pendingPhase > 0) {
    SetPhase(own_.pendingPhase);
    own_.pendingPhase = -1;
  }
}

void CPlayableCharacter::SetPartOption(int part, int option) { CCharacterPlus::SetPartOption(part, option); }
int CPlayableCharacter::GetPartOption(int part) const { return CCharacterPlus::GetPartOption(part); }
void CPlayableCharacter::SpawnCharacterEffect(int) {}

int CPlayableCharacter::FindFirstModeBit() const {
  for (int i = 0; i < 3; ++i)
    if (work_.modeBits >> (i + 2) & 1u) return i;
  return -1;
}

int CPlayableCharacter::FindFirstLowModeBit() const {
  for (int i = 0; i < 2; ++i)
    if (work_.modeBits >> i & 1u) return i;
  return -1;
}

void CPlayableCharacter::ClearLowModeBits() { work_.modeBits &= ~3u; }

bool CPlayableCharacter::CanAct() const {
  return work_.stance == 1 && work_.timerFloats[2] <= 0.0f && !IsInState(3, 5) && !IsInState(3, 4) &&
         !IsInState(8, -1) && !IsInState(4, -1);
}

void CPlayableCharacter::ReviveFull() {
  SetPartGauge(0, GetMaxHitPoints());
  own_.despawned = 0;
  SetSpawned(1);
  ChangeState(7, 6, nullptr, -1, 0);
}

void CPlayableCharacter::RecordDefeat() {}
