// The model side's operations as far as a character standing on a stage
// needs them: the body models are drawn through the cast; attachments, head
// light, part options and outlines come with their own part.
#include "chara/body/character_plus.h"

CCharacterPlus::CCharacterPlus() { textureHolderPtr_ = &textureHolder_; }

CCharacterPlus::~CCharacterPlus() { textureHolderPtr_ = nullptr; }

void CCharacterPlus::ComputeAttachMatrix(const void* record, Mat44* out, const Mat44& world, const Mat44* node) {
  if (!record || !out) return;
  if (node)
    Mat44Multiply(*out, *node, world);
  else
    *out = world;
}

void CCharacterPlus::UpdateHeadLight() {}
void CCharacterPlus::SetMotionFrameAll(float) {}
void CCharacterPlus::DrawModelSlot(int, const Mat44&, const Mat44&, const Mat44&, int, int, int) {}
void CCharacterPlus::DrawHeadModels(const Mat44&, const Mat44&, int, int, int) {}
void CCharacterPlus::DrawBodyModels(const Mat44&, const Mat44&, const Mat44&, int, int, int) {}
void CCharacterPlus::BeginFaceLight() {}
void CCharacterPlus::EndFaceLight() {}
void CCharacterPlus::DrawAttachedModels(const Mat44&, const Mat44&, int, int, int) {}
void CCharacterPlus::GetHeadMatrix(Mat44* out) const {
  if (out) *out = attachMatrices_[0];
}

void CCharacterPlus::Slot11() {}
void CCharacterPlus::DrawOutline(const Mat44& view, const Mat44& projection) { CCast::DrawOutline(view, projection); }
void CCharacterPlus::DrawModels(const Mat44& view, const Mat44& projection) {
  CCharacter::DrawModels(view, projection);
}
void CCharacterPlus::RequestMove(const Vec4& direction) { CCharacter::RequestMove(direction); }
bool CCharacterPlus::GetShotOrigin(int entry, Vec4* origin, Vec4* direction) const {
  return CCharacter::GetShotOrigin(entry, origin, direction);
}
void CCharacterPlus::SetPartOption(int part, int option) {
  if (part >= 0 && part < kPartOptions) currentOptions_[part] = option;
}
int CCharacterPlus::GetPartOption(int part) const {
  return part >= 0 && part < kPartOptions ? currentOptions_[part] : 0;
}

void CCharacterPlus::SetUp(std::uint32_t key, const BodySetupRecord* record, SeekAllocator*) {
  textureHolderPtr_ = &textureHolder_;
  SetCharaHash(key);
  Setup(record);
  SetStateBit(kCastActive);
  variant_ = 1;
  setupFlag_ = record ? record->flag : 0;
  ResetStats(setupFlag_);
  if (IsDefeated()) {
    if (GetMaxHitPoints() <= 0.0f) maxHitPoints_ = 1.0f;
    SetPartGauge(0, 1.0f);
  }
}

void CCharacterPlus::SetVariant(int variant) {
  variant_ = variant;
  ResetStats(setupFlag_);
}
