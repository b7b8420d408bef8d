#include "chara/character.h"

namespace {
CCast* g_partyFocus = nullptr;
int g_viewedSlot = 0;
int g_viewPointFlag = 0;

}  // namespace

int CCharacter::FindGauge(std::uint32_t) const { return -1; }
int CCharacter::FindJoint(const char*) const { return -1; }
float CCharacter::GetGauge(int) const { return 0.0f; }
void CCharacter::GetJointMatrix(Mat44&, int) const {}
bool CCharacter::GetLockOn(CCast**, int*) const { return false; }
bool CCharacter::GetPointGaugeKey(int, std::uint32_t*) const { return false; }
void CCharacter::GetScenePlacement(Vec4& position, Vec4& rotation) const {
  position = *GetPosition();
  rotation = *GetRotation();
}
void CCharacter::GetTargetPoint(int, Vec4& out) const { out = *GetPosition(); }
bool CCharacter::IsInState(int, int) const { return false; }
void CCharacter::PublishLockTarget(const Vec4&, std::uint32_t) {}

CCharacter* FilterCharacterCast(CCast* cast) {
  if (!cast || !IsCharacterKind(cast->GetKind())) return nullptr;
  return dynamic_cast<CCharacter*>(cast);
}
const CCharacter* FilterCharacterCast(const CCast* cast) {
  if (!cast || !IsCharacterKind(cast->GetKind())) return nullptr;
  return dynamic_cast<const CCharacter*>(cast);
}

int CountEnemiesNear(const Vec4&, float, bool* classOne) {
  if (classOne) *classOne = false;
  return 0;
}
void* GetEnemyManager() { return nullptr; }
CCharacter* GetLocalPlayerCharacter() { return nullptr; }

void SetPartyFocusCast(CCast* cast) { g_partyFocus = cast; }
void ResetViewedMember() { g_viewedSlot = 0; }
void SelectViewedMember(int) { g_viewedSlot = 0; }
int GetViewedMemberSlot() { return g_viewedSlot; }
void GetViewedMemberPosition(Vec4& out) { out = g_partyFocus ? *g_partyFocus->GetPosition() : Vec4(0, 0, 0, 1); }
void GetViewedMemberFocus(Vec4& out) { GetViewedMemberPosition(out); }
void GetViewedMemberPoint(Vec4& out) {
  if (g_viewPointFlag) {
    GetViewedMemberFocus(out);
  } else {
    GetViewedMemberPosition(out);
  }
}
void SetViewPointFlag(int flag) { g_viewPointFlag = flag; }
int GetViewPointFlag() { return g_viewPointFlag; }

bool IsCharacterAltUpdate(const void*) { return false; }
