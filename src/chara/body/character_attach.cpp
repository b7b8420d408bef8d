// Model-slot visibility, attach modes and the attach points of a character:
// the shown bytes of the 17 model slots, which slot an attack's attach mode
// needs, the bones behind the attach points, and the HUD's lock-on feeds.
#include <cstdio>

#include "chara/body/attach_points.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/chara_data.h"
#include "chara/character.h"
#include "core/name_hash.h"
#include "gamedata/text_tables.h"
#include "graphics/model_object.h"

namespace {

// Indexed by attach point. Several points share a bone: 3, 4 and 12 are all "head", 10 and 20 both
// "knee_R". Entry 0 is null because that point is the world matrix.
const char* const kAttachPointBones[kAttachPointCount] = {
    nullptr,  "move",   "root",    "head",    "head",       "weapon_R",   "weapon_L", "thorax",  "elbow_R", "elbow_L",
    "knee_R", "knee_L", "head",    "neck",    "thorax",     "hips",       "bust_R",   "bust_L",  "groin_R", "groin_L",
    "knee_R", "knee_L", "ankle_R", "ankle_L", "shoulder_R", "shoulder_L", "elbow_R",  "elbow_L", "hand_R",  "hand_L"};

constexpr int kAttachModeSlots[9] = {2, 4, 5, 6, 7, 8, 9, 10, 11};

}  // namespace

const char* GetHeadBoneName() { return "head"; }
const char* GetBackBoneName() { return "lback"; }

int AttachModeModelSlot(int mode) { return mode >= 0 && mode < 9 ? kAttachModeSlots[mode] : -1; }
int AttachmentModelSlot(int index) { return index >= 0 && index < 8 ? index + 4 : -1; }

const char* GetAttachPointBoneName(int point) {
  return point > 0 && point < kAttachPointCount ? kAttachPointBones[point] : nullptr;
}

std::uint32_t GetAttachPointBoneKey(int point) {
  // The hashes are computed on the first call and kept for the program's life. The loop starts at
  // 1 because entry 0 has no name to hash; its key stays 0.
  static const auto keys = [] {
    struct Keys {
      std::uint32_t k[kAttachPointCount] = {};
    } t;
    for (int i = 1; i < kAttachPointCount; ++i) t.k[i] = NameHash(kAttachPointBones[i]);
    return t;
  }();
  return point > 0 && point < kAttachPointCount ? keys.k[point] : 0u;
}

std::uint8_t CCharacter::IsModelSlotShown(int slot) const {
  return slot >= 0 && slot < kAttachSlots ? attachShown_[slot] : 0;
}

void CCharacter::SetModelSlotShown(int slot, std::uint8_t shown) {
  if (slot >= 0 && slot < kAttachSlots) attachShown_[slot] = shown;
}

// The head, body and further slots are shown by default. Slots 4 to 11 follow the weapon records
// of the character data, so slot 6 reads weapons[2], and stay hidden without data or a present
// record.
std::uint8_t CCharacter::GetDefaultModelSlotShown(int slot) const {
  if (slot < 0) return 0;
  if (slot <= 3 || (slot >= 12 && slot <= 16)) return 1;
  if (slot > 11) return 0;
  const CharaData* data = GetCharaData();
  if (!data) return 0;
  const WeaponAttachment& w = data->weapons[slot - 4];
  return w.present ? w.shown : 0;
}

bool CCharacter::IsAttachModeShown(const std::int32_t* mode) const {
  if (!mode) return false;
  if (*mode == -1) return true;
  // A mode outside 0 to 8 maps to slot -1, which counts as not shown, so the answer is false.
  return IsModelSlotShown(AttachModeModelSlot(*mode)) != 0;
}

bool CCharacter::CanAttach(int mode, std::uint32_t boneKey) const {
  if (mode == -1) return true;
  const int s = AttachModeModelSlot(mode);
  if (s < 0) return false;
  // The body (mode 0) is exempt from the shown test; an attachment must be visible to be attached
  // to.
  if (mode != 0 && !IsModelSlotShown(s)) return false;
  if (boneKey == 0) return true;
  if (FindBone(s, boneKey) >= 0) return true;
  // A bone the mode's own slot lacks may still sit on one of the attached models. Those are
  // searched without testing whether they are shown.
  for (int i = 0; i < GetModelSlotCount(); ++i) {
    const int a = GetAttachedModelSlot(i);
    if (a >= 0 && FindBone(a, boneKey) >= 0) return true;
  }
  return false;
}

// During the alternate update the first two aim points stand in for position and rotation. Either
// output may be null.
void CCharacter::GetPlacement(Vec4* position, Vec4* rotation) const {
  if (position) *position = IsAltUpdate() ? work_.aimPoints[0] : *GetPosition();
  if (rotation) *rotation = IsAltUpdate() ? work_.aimPoints[1] : *GetRotation();
}

void CCharacter::PublishLockOnFlag() const { PublishLockOnShown(work_.lockOnTarget ? 1 : 0); }

void CCharacter::PublishTargetPanel(const Vec4& position, std::int32_t partId) const {
  const char* name = SystemTextByHash(static_cast<NameKey>(GetCharaHash()), 0);
  // No part of that id, or a gauge without a maximum, shows no ratio.
  const int part = FindGauge(static_cast<std::uint32_t>(partId));
  float ratio = 0.0f;
  bool hasRatio = false;
  if (part >= 0) {
    const float max = GetPartMaximum(part);
    if (max != 0.0f) {
      ratio = GetGauge(part) / max;
      hasRatio = true;
    }
  }
  ::PublishTargetPanel(position, name, hasRatio ? &ratio : nullptr);
}

bool CCharacter::GetAttachPointMatrix(int point, Mat44* out) const {
  if (!out) return false;
  // False is returned only for a null output. Points outside 1 to 29 give the world matrix, and a
  // bone the main model lacks gives the identity, both with true, so callers cannot detect a
  // missing bone from the result.
  if (point <= 0 || point >= kAttachPointCount) {
    *out = GetWorldMatrix();
    return true;
  }
  const int slot = GetMainModelSlot();
  const int bone = FindBone(slot, GetAttachPointBoneKey(point));
  if (bone < 0) {
    Mat44SetIdentity(*out);
    return true;
  }
  CCast::GetModelNodeMatrix(*out, slot, bone);
  return true;
}
