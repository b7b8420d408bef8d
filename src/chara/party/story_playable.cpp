#include "chara/party/story_playable.h"

#include <cstring>

#include <algorithm>

#include "asset/cat_archive.h"
#include "chara/body/attach_points.h"
#include "chara/party/party_accessors.h"
#include "gamedata/achievements.h"
#include "gamedata/chara_params.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "sound/action_voice.h"
#include "sound/sound_layer.h"

CStoryPlayable::CStoryPlayable() { SetFacialController(&facialRecord_); }

CStoryPlayable::~CStoryPlayable() {
  defeatCount_ = 0;
  comboTracker_ = 0;
  for (ModelObject& m : accessoryModels_) m.Release();
}

namespace {

// The attach point whose bone is the named one (the first of the list), 0
// (the world matrix) when none is.
int AttachPointOfBone(const char* bone) {
  if (!bone) return 0;
  for (int p = 1; p < kAttachPointCount; ++p)
    if (std::strcmp(GetAttachPointBoneName(p), bone) == 0) return p;
  return 0;
}

}  // namespace

void CStoryPlayable::CreateAccessoryModels() {
  for (int i = 0; i < accessoryCount_; ++i) {
    accessoryRecords_[i].Clear();
    accessoryModels_[i].Release();
  }
  accessoryCount_ = 0;
  const CharaData* data = GetCharaData();
  if (!data) return;
  constexpr float kDegrees = 3.1415927f / 180.0f;
  for (int i = 0; i < kAccessoryCount; ++i) {
    const CatSlot* cat = data->archives.accessories[i];
    CatModelObject* model = cat ? CatModelAt(cat, 0) : nullptr;
    if (!model) break;
    ModelObject& m = accessoryModels_[i];
    m.Create(model, CatTextureAt(cat, 0), model->GetNodeCount(), true);
    if (!m.IsLoaded()) break;
    const AccessoryAttachment& a = data->accessories[i];
    DisplayModelRecord& r = accessoryRecords_[i];
    r.model = &m;
    r.attachPoint = static_cast<std::int16_t>(AttachPointOfBone(PosInfoBoneName(a.bone)));
    r.position = Vec4(a.position.x, a.position.y, a.position.z, 0.0f);
    r.rotation = Vec4(a.rotation.x * kDegrees, a.rotation.y * kDegrees, a.rotation.z * kDegrees, 0.0f);
    r.scale = Vec4(a.scale.x * 0.01f, a.scale.y * 0.01f, a.scale.z * 0.01f, 0.0f);
    r.BuildLocal();
    r.shown = 1;
    m.ApplyPose();
    accessoryCount_ = i + 1;
  }
}

// After the bones are posed the accessories follow their attach points.
void CStoryPlayable::Slot11() {
  CPlayableCharacter::Slot11();
  for (int i = 0; i < accessoryCount_; ++i) accessoryRecords_[i].UpdateWorld(*this);
}

void CStoryPlayable::Draw(const Mat44& view, const Mat44& projection) {
  CPlayableCharacter::Draw(view, projection);
  if (!GetShown() || !TestStateBit(kCastActive) || IsAltUpdate()) return;
  for (int i = 0; i < accessoryCount_; ++i) {
    accessoryRecords_[i].Draw(0);
    if (TestStateBit(kCastOutline)) accessoryRecords_[i].Draw(1);
  }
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
  GetAtkCtrl().SetComboCount(0);
  GetAtkCtrl().SetComboTimer(0.0f);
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
  setupFromRoom_ = 0;
  expToNextLevel_ = experience_ = defeatCount_ = comboTracker_ = 0;
  commonAttackTable_ = nullptr;
}

namespace {
constexpr std::int32_t kDefeatCap = 9999;
constexpr int kAchievementSpecial = 31;
constexpr const char* kMaxComboVar = "MaxComboCnt";
bool IsFreeVoiceKind(int kind) { return kind == 0 || (kind >= 14 && kind <= 19); }
}  // namespace

void CStoryPlayable::Spawn() {
  expToNextLevel_ = ::GetExpToNextLevel(static_cast<NameKey>(GetCharaHash()), level_);
  CPlayableCharacter::Spawn();
  if (FacialController* face = GetFacialController()) face->RequestExpression(0, 1);
}

void CStoryPlayable::Despawn(int argument) {
  CPlayableCharacter::Despawn(argument);
  // A member taken off the stage asks for its partner (the switch request).
  work_.modeBits |= 1u << 1;
}

void CStoryPlayable::RefillGauges() {
  CPlayableCharacter::RefillGauges();
  ResetQuestCounters();
}

void CStoryPlayable::SetUpVoice() { voiceFlag_ = 1; }

void CStoryPlayable::SetVoice(CCharaActVoice* player) {
  voiceFlag_ = 1;
  SetVoicePlayer(player);
}

bool CStoryPlayable::PlayVoice(int kind, int priority, int flag) {
  if (!voiceFlag_) return false;
  if (priority < 0) priority = 10;
  if (kind == 0) priority = 25;
  if (IsFreeVoiceKind(kind)) {
    if (work_.voiceWord) return false;
  } else {
    if (IsActionVoiceMuted()) return false;
    if (work_.voiceWord && (kind == 4 || kind == 11)) return false;
  }
  return CPlayableCharacter::PlayVoice(kind, priority, flag);
}

void CStoryPlayable::ApplyPendingDamage() {
  CAtkCtrl& atk = GetAtkCtrl();
  // Taking a hit ends the running combo at the controller's next step.
  if (GetReceivedHits().hitThisFrame) atk.SetComboTimer(0.0f);
  const std::int32_t combo = static_cast<std::int32_t>(atk.GetComboCount());
  if (combo != comboTracker_) {
    if (combo > 1 && comboTracker_ < combo) {
      comboTracker_ = combo;
      if (GetGameVar(kMaxComboVar) < combo) SetGameVar(kMaxComboVar, combo);
    } else {
      comboTracker_ = 0;
    }
  }
  CPlayableCharacter::ApplyPendingDamage();
}

void CStoryPlayable::OnSpecialAttackStart() { UnlockAchievement(kAchievementSpecial); }

void CStoryPlayable::BuildForm(const FormHalf& half, const std::int32_t levelRecord[2],
                               const std::uint8_t* programSlots) {
  std::int32_t words[kFormHalfBytes / 4];
  std::memcpy(words, &half, sizeof words);
  std::int32_t slots[kProgramSlotBytes / 4] = {};
  if (programSlots) std::memcpy(slots, programSlots, sizeof slots);
  SetEquipRecord(words, slots);
  level_ = levelRecord[0];
  experience_ = levelRecord[1];
  ResetStats(0);
}

void CStoryPlayable::TakeOverFrom(CStoryPlayable& from) {
  SetPosition(*from.GetPosition());
  SetRotation(*from.GetRotation());
  SetDesiredFacing(*from.GetRotation());
  work_.stance = from.GetStance();
  ApplyComboRecord(GetAtkCtrl(), TakeComboRecord(from.GetAtkCtrl()));
  SetRunningClock(from.GetSpawnClock());
}

void CStoryPlayable::CreditDefeats(int n) { defeatCount_ = std::min(defeatCount_ + std::max(n, 0), kDefeatCap); }
