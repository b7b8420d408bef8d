/*
 * Holds the party's player character: its saved form, parameters, accessories, voice and quest
 * counters on top of the playable body. BuildForm stores the form as raw bytes, and those bytes
 * then feed both the accessory placements and ComputeParameters, which turns them into a parameter
 * block and spreads it over the body's stats. Accessories live in parallel arrays of models and
 * display records that share one index and follow the posed bones each time Slot11 runs. The combo
 * tracker shadows the attack controller's count, so resets have to clear both.
 */
#include "chara/party/story_playable.h"

#include <cstring>

#include <algorithm>

#include "asset/cat_archive.h"
#include "chara/body/attach_points.h"
#include "chara/chara_resources.h"
#include "chara/party/party_accessors.h"
#include "gamedata/achievements.h"
#include "gamedata/chara_params.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/text_tables.h"
#include "sound/action_voice.h"
#include "sound/sound_layer.h"
#include "stage/quest_state.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;

// Copies a table row into a record; the row's flag word is not carried over. BuildLocal comes last
// because the fields it builds from must be in place.
void ApplyPlacement(DisplayModelRecord* r, const PartPlacement& p) {
  r->Clear();
  r->attachPoint = p.attachPoint;
  r->position = Vec4(p.offset[0], p.offset[1], p.offset[2], 0.0f);
  r->rotation = Vec4(p.rotation[0], p.rotation[1], p.rotation[2], 0.0f);
  r->scale = Vec4(p.scale[0], p.scale[1], p.scale[2], 0.0f);
  r->BuildLocal();
}

}  // namespace

// Rows 0 to 4 belong to the accessories and rows 5 to 10 to attachments 0 to 5. The four empty
// rows are all zeros, scale included, so attachments 2 to 5 start with scale 0.
const PartPlacement kDefaultPartPlacement[kPartRecordCount] = {
    {5, 0, {0, 0, 0}, {0, 0.7853982f, 0}, {1, 1, 1}},
    {6, 0, {-100, 100, -90}, {kQuarterTurn, kQuarterTurn, 0}, {1, 1, 1}},
    {0, 0, {100, 100, -90}, {kQuarterTurn, kQuarterTurn, 0}, {1, 1, 1}},
    {0, 0, {-50, 100, -90}, {kQuarterTurn, kQuarterTurn, 0}, {1, 1, 1}},
    {0, 0, {50, 100, -90}, {kQuarterTurn, kQuarterTurn, 0}, {1, 1, 1}},
    {0, 0, {-75, 150, -90}, {kQuarterTurn, kQuarterTurn, 0}, {1, 1, 1}},
    {0, 0, {75, 150, -90}, {kQuarterTurn, kQuarterTurn, 0}, {1, 1, 1}},
    {},
    {},
    {},
    {},
};

CStoryPlayable::CStoryPlayable() {
  SetFacialController(&facialRecord_);
  for (int i = 0; i < kAccessoryCount; ++i) ApplyPlacement(&accessoryRecords_[i], kDefaultPartPlacement[i]);
  for (int i = 0; i < DisplayModelGroup::kRecords; ++i)
    ApplyPlacement(&attachmentRecords_.records[i], kDefaultPartPlacement[kAccessoryCount + i]);
}

// Every accessory slot is released, not just the first accessoryCount_, because a model whose
// Create did not end loaded is never included in that count.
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
  // The search starts at 1 because 0 is already the answer for "not found".
  for (int p = 1; p < kAttachPointCount; ++p)
    if (std::strcmp(GetAttachPointBoneName(p), bone) == 0) return p;
  return 0;
}

constexpr float kDegrees = 3.1415927f / 180.0f;

// A record at the attach point of a "POSINFO" joint, offset in whole units,
// turned in whole degrees and scaled in hundredths.
void PlaceRecord(DisplayModelRecord& r, int joint, const Vec4& position, const Vec4& degrees, const Vec4& hundredths) {
  // The joint number becomes a bone name and the name an attach point, so a joint without a
  // matching bone lands on 0. A rotation of 90 is stored as about 1.5708 and a scale of 150 as
  // 1.5. Only the placement is written; the record's model and shown flag stay as they were.
  r.attachPoint = static_cast<std::int16_t>(AttachPointOfBone(PosInfoBoneName(joint)));
  r.position = Vec4(position.x, position.y, position.z, 0.0f);
  r.rotation = Vec4(degrees.x * kDegrees, degrees.y * kDegrees, degrees.z * kDegrees, 0.0f);
  r.scale = Vec4(hundredths.x * 0.01f, hundredths.y * 0.01f, hundredths.z * 0.01f, 0.0f);
  r.BuildLocal();
}

// A slot the editor never placed holds zeros (a form never set up) or the
// neutral placement (the editor's reset).
bool IsUnplaced(const AccessoryPlacement& p) {
  static constexpr AccessoryPlacement kZero{};
  // The comparison is bytewise over the whole slot, so one differing byte is enough to make it
  // count as placed.
  return std::memcmp(&p, &kNeutralAccessoryPlacement, sizeof p) == 0 || std::memcmp(&p, &kZero, sizeof p) == 0;
}

}  // namespace

// The form data's accessory settings (the placement the setup screen's
// editor keeps after the five key words) move each placed accessory; a slot
// never placed keeps its archive's placement. A character set up from a
// multiplayer room keeps the archives' placement.
void CStoryPlayable::ApplyAccessorySettings() {
  // Init clears this flag, so it has to be set after Init and before the accessories or the form
  // are built.
  if (setupFromRoom_) return;
  FormHalf form;
  static_assert(sizeof form == kFormHalfBytes);
  std::memcpy(&form, formHalf_, sizeof form);
  // With no models created yet the count is 0 and nothing happens. CreateAccessoryModels calls
  // this method again at its end, so the form and the models may arrive in either order.
  for (int i = 0; i < accessoryCount_; ++i) {
    AccessoryPlacement p;
    static_assert(sizeof p == sizeof form.colours[0]);
    // Accessory i keeps its placement in the bytes of colour entry i, which the assertion above
    // holds to the same size.
    std::memcpy(&p, form.colours[i], sizeof p);
    // The joint comes from stored form data, so it is range-checked before it is used to look up a
    // bone name.
    if (IsUnplaced(p) || p.joint < 0 || p.joint >= kPosInfoBones) continue;
    PlaceRecord(accessoryRecords_[i], p.joint, Vec4(p.position[0], p.position[1], p.position[2], 0.0f),
                Vec4(p.rotation[0], p.rotation[1], p.rotation[2], 0.0f),
                Vec4(p.scale[0], p.scale[1], p.scale[2], 0.0f));
  }
}

// Rebuilds the accessories from the character data; without data the old ones are still dropped
// and the count stays 0.
void CStoryPlayable::CreateAccessoryModels() {
  for (int i = 0; i < accessoryCount_; ++i) {
    accessoryRecords_[i].Clear();
    accessoryModels_[i].Release();
  }
  accessoryCount_ = 0;
  const CharaData* data = GetCharaData();
  if (!data) return;
  for (int i = 0; i < kAccessoryCount; ++i) {
    // An empty slot leaves its accessory unloaded; a loaded archive without
    // a model ends the accessories.
    const CatSlot* cat = data->archives.accessories[i];
    // Skipping keeps slot numbers aligned with the archive and attachment arrays.
    if (!cat) continue;
    CatModelObject* model = CatModelAt(cat, 0);
    if (!model) break;
    ModelObject& m = accessoryModels_[i];
    m.Create(model, CatTextureAt(cat, 0), model->GetNodeCount(), true);
    if (!m.IsLoaded()) break;
    const AccessoryAttachment& a = data->accessories[i];
    DisplayModelRecord& r = accessoryRecords_[i];
    // The record points into this object's own model array, so the model must outlive its use
    // through the record.
    r.model = &m;
    PlaceRecord(r, a.bone, a.position, a.rotation, a.scale);
    r.shown = 1;
    m.ApplyPose();
    // The count is the highest loaded index plus one, not the number of loaded models. With slots
    // 0 and 2 loaded and 1 empty it is 3, and the loops over it also visit slot 1.
    accessoryCount_ = i + 1;
  }
  // Runs after the archive placements so that the player's own settings replace them.
  ApplyAccessorySettings();
}

// After the bones are posed the accessories follow their attach points.
void CStoryPlayable::Slot11() {
  CPlayableCharacter::Slot11();
  for (int i = 0; i < accessoryCount_; ++i) accessoryRecords_[i].UpdateWorld(*this);
}

// The story player has no overlay pass.
void CStoryPlayable::Draw(const Mat44& view, const Mat44& projection) {
  PreDrawHook();
  DrawModels(view, projection);
}

// The accessories are drawn inside the body's tint and fade, after the body
// and before its outline, so that they fade and flash with it.
void CStoryPlayable::DrawModels(const Mat44& view, const Mat44& projection) {
  bool tinted = false;
  if (BeginModelDraw(&tinted)) {
    DrawBodyPass(view, projection);
    for (int i = 0; i < accessoryCount_; ++i) accessoryRecords_[i].Draw(0);
    if (TestStateBit(kCastOutline)) {
      for (int i = 0; i < accessoryCount_; ++i) accessoryRecords_[i].Draw(1);
      DrawOutline(view, projection);
    }
  }
  // Called even when BeginModelDraw refused the draw, with the tint state that call reported.
  EndModelDraw(tinted);
}

void CStoryPlayable::BeginEventMode() { CPlayableCharacter::BeginEventMode(); }

void CStoryPlayable::EndEventMode(int modeBit, int a, int b, bool stopVoices, bool force) {
  CPlayableCharacter::EndEventMode(modeBit, a, b, stopVoices, force);
}

void CStoryPlayable::SetEquipRecord(const std::int32_t* formHalf, const std::int32_t* programSlots) {
  // A null argument keeps the bytes stored earlier. A non-null one must point to at least 136
  // bytes here and 12 bytes for the program slots.
  if (formHalf) std::memcpy(formHalf_, formHalf, sizeof formHalf_);
  if (programSlots) std::memcpy(programSlots_, programSlots, sizeof programSlots_);
  CPlayableCharacter::SetEquipRecord(formHalf, programSlots);
}

// The tracker and the controller's count are cleared together. Were the controller left at 12, the
// next ApplyPendingDamage would see a rise from 0 and take up the old combo again.
void CStoryPlayable::ResetQuestCounters() {
  defeatCount_ = 0;
  comboTracker_ = 0;
  GetAtkCtrl().SetComboCount(0);
  GetAtkCtrl().SetComboTimer(0.0f);
}

std::int32_t CStoryPlayable::GetWeaponKey() const {
  std::int32_t key = 0;
  std::memcpy(&key, formHalf_, sizeof key);
  return key;
}

void CStoryPlayable::ComputeParameters(int keep, float elapsed) {
  const NameKey key = static_cast<NameKey>(GetCharaHash());
  const int id = FindCharaId(key);
  // Saved first because ApplyParamBlock overwrites all three gauges with the block's values.
  const float skill = skillGauge_, special = specialGauge_, phase = phaseGauge_;
  if (id < 0 || keep) {
    // The call names the base class on purpose: this class's ResetStats leads back to
    // ComputeParameters and would recurse without end.
    CPlayableCharacter::ResetStats(keep);
    return;
  }
  CharaCalcSetup setup{};
  setup.key = static_cast<std::int32_t>(key);
  std::memcpy(&setup.form, formHalf_, sizeof setup.form);
  setup.level = skillLevel_;
  setup.experience = 0;
  // Only the three point counts enter the calculation. The fourth byte is left at 0 here and goes
  // to levelWord_ below.
  const std::uint8_t points[4] = {levelBytes_[0], levelBytes_[1], levelBytes_[2], 0};
  std::memcpy(&setup.pointWord, points, sizeof points);
  std::memcpy(setup.programSlots, programSlots_, sizeof setup.programSlots);
  CharaParamBlock block;
  // Elapsed time is cut to whole seconds, so 12.9 counts as 12.
  CalcCharaParamBlock(&block, setup, static_cast<int>(elapsed), BondFactorCharas267(), BondFactorCharas1113(),
                      BondFactorCharas313(), BondFactorChara10(), static_cast<float>(BondValueChara12()));
  ApplyParamBlock(block);
  levelWord_ = levelBytes_[3];

  // The sizes come from the character's own parameter row, as the body's.
  const CharaData* data = GetCharaData();
  // Without a row the previous sizes stay. The 16-bit values are copied out bytewise because the
  // row is a plain byte pointer with no promised alignment.
  if (const std::uint8_t* row = data ? FindCharaParamRow(*data, variant_) : nullptr) {
    std::int16_t scaleB = 0, scaleA = 0, radius = 0;
    std::memcpy(&scaleB, row + 12, 2);
    std::memcpy(&scaleA, row + 14, 2);
    std::memcpy(&radius, row + 16, 2);
    // The X scale applies to the two size values only; the radius is used unscaled, so a radius of
    // 50 gives a shadow scale of 30.
    const float sx = GetScale()->x;
    sizeValueB_ = static_cast<float>(scaleB) * sx;
    sizeValueA_ = static_cast<float>(scaleA) * sx;
    SetBodyRadius(static_cast<float>(radius));
    shadowScale_ = static_cast<float>(radius) - 20.0f;
  }
  work_.fadeDistance = work_.fadeDistanceState6 = 5.0f;
  SetBodyHeight(160.0f);
  // Uses the level ApplyParamBlock has just written: level 50 gives 5000.
  rewardValue_ = skillLevel_ * 100;

  SetPartMaximum(0, maxHitPoints_);
  // Only a computation at time 0 refills the hit points. A later one leaves them alone unless they
  // exceed the new maximum, where the check further down lowers them.
  if (elapsed == 0.0f) RefillPartGauge(0);
  // The gauges carry over a recomputation (a program switching on mid-quest
  // keeps what the player has built up).
  skillGauge_ = std::min(skill, kSkillGaugeCap);
  specialGauge_ = std::min(special, 100.0f);
  // The limit is the maximum from the new block: a phase gauge of 80 with a new maximum of 60
  // becomes 60.
  phaseGauge_ = std::min(phase, phaseGaugeMax_);
  if (GetHitPoints() > maxHitPoints_) SetPartGauge(0, maxHitPoints_);
  for (int k = 0; k < kStatusKinds; ++k) {
    work_.statusThresholds[k] = statusResistance_;
    // Build-up already gathered is kept but cut to the new threshold, so 90 against a resistance
    // of 70 becomes 70.
    work_.statusBuildUps[k] = std::min(work_.statusBuildUps[k], statusResistance_);
  }
}

namespace {
// Reinterprets the bits instead of converting the number: 0x3F800000 gives 1.0, not 1065353216.0.
float WordFloat(std::int32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}
}  // namespace

// Word 0 is a plain integer and the other words read here are float bit patterns. Word 10 is not
// read.
void CStoryPlayable::ApplyParamBlock(const CharaParamBlock& b) {
  const std::int32_t* w = b.words;
  skillLevel_ = w[0];
  maxHitPoints_ = WordFloat(w[1]);
  skillGaugeMax_ = WordFloat(w[2]);
  skillGauge_ = WordFloat(w[3]);
  specialGauge_ = WordFloat(w[4]);
  specialGaugeStart_ = WordFloat(w[5]);
  phaseGaugeMax_ = WordFloat(w[6]);
  phaseGauge_ = WordFloat(w[7]);
  criticalRate_ = WordFloat(w[8]);
  poise_ = WordFloat(w[9]);
  attack_ = WordFloat(w[11]);
  defence_ = WordFloat(w[12]);
  statusResistance_ = WordFloat(w[13]);
  poiseMax_ = WordFloat(w[14]);
  moveSpeed_ = WordFloat(w[15]);
  damageScale_ = WordFloat(w[16]);
}

// Time 0 makes this a full reset of the hit points, while the three gauges still carry over.
void CStoryPlayable::ResetStats(int useScaling) { ComputeParameters(useScaling, 0.0f); }

void CStoryPlayable::GetVoiceEmitter(void* emitter) const {
  // The untyped pointer must really be a VoiceSource, since nothing here can check it.
  auto* source = static_cast<VoiceSource*>(emitter);
  if (!source) return;
  // A player's lines are heard plainly, wherever the character stands.
  source->speakerKey = GetSpawnSerial();
  source->positional = 0;
}

// A handle of -1 means no line started; the mouth is then closed, even if an earlier line had
// opened it.
int CStoryPlayable::PlaySituationVoice(int kind, int contextFlag, int alternate) {
  if (IsActionVoiceMuted() || !voiceFlag_ || !voicePlayer_) return 0;
  VoiceSource source{};
  GetVoiceEmitter(&source);
  lastVoiceHandle_ = alternate ? voicePlayer_->PlayVoicePlain(kind, &source, contextFlag)
                               : voicePlayer_->PlayVoice(kind, &source, contextFlag);
  if (lastVoiceHandle_ != -1)
    OpenMouth();
  else
    CloseMouth();
  return lastVoiceHandle_ != -1 ? 1 : 0;
}

// Unlike PlaySituationVoice, this ignores the action voice mute and leaves the mouth alone.
bool CStoryPlayable::SayNamed(int kind, int priority) {
  if (!voiceFlag_ || !voicePlayer_) return false;
  VoiceSource source{};
  GetVoiceEmitter(&source);
  const int id = FindCharaId(static_cast<NameKey>(GetCharaHash()));
  lastVoiceHandle_ = voicePlayer_->PlaySpecial(kind, &source, priority, GetCharaNameText(id), id);
  return lastVoiceHandle_ != -1;
}

void CStoryPlayable::GetLevelRange(int* outMax, int* outMin) const {
  if (outMax) *outMax = 99;
  if (outMin) *outMin = 1;
}

void CStoryPlayable::Init() {
  CPlayableCharacter::Init();
  SetFacialController(&facialRecord_);
  setupFromRoom_ = 0;
  expToNextLevel_ = experience_ = defeatCount_ = comboTracker_ = 0;
  // Anything set through SetCommonAttackTable before Init is lost and must be handed in again.
  commonAttackTable_ = nullptr;
  levelWord_ = -1;
}

namespace {
constexpr std::int32_t kDefeatCap = 9999;
constexpr int kAchievementSpecial = 31;
constexpr const char* kMaxComboVar = "MaxComboCnt";
bool IsFreeVoiceKind(int kind) { return kind == 0 || (kind >= 14 && kind <= 19); }
}  // namespace

void CStoryPlayable::Spawn() {
  // Reads level_, so the form has to be built before the spawn. The leading :: selects the global
  // function, which the member of the same name would otherwise hide.
  expToNextLevel_ = ::GetExpToNextLevel(static_cast<NameKey>(GetCharaHash()), level_);
  CPlayableCharacter::Spawn();
  if (FacialController* face = GetFacialController()) face->RequestExpression(0, 1);
}

void CStoryPlayable::Despawn(int argument) {
  CPlayableCharacter::Despawn(argument);
  // A member taken off the stage asks for its partner (the switch request).
  SetModeBitRaw(1);
}

void CStoryPlayable::RefillGauges() {
  CPlayableCharacter::RefillGauges();
  ResetQuestCounters();
}

void CStoryPlayable::SetUpVoice() { voiceFlag_ = 1; }

// The flag is raised even for a null player, so the line methods above test the player separately.
void CStoryPlayable::SetVoice(CCharaActVoice* player) {
  voiceFlag_ = 1;
  SetVoicePlayer(player);
}

bool CStoryPlayable::PlayVoice(int kind, int priority, int flag) {
  if (!voiceFlag_) return false;
  if (priority < 0) priority = 10;
  // Comes after the default so that kind 0 ends at 25 whatever the caller passed.
  if (kind == 0) priority = 25;
  if (IsFreeVoiceKind(kind)) {
    if (work_.voiceWord) return false;
  } else {
    if (IsActionVoiceMuted()) return false;
    // With the lock word set and no mute, kind 7 still goes through while kind 4 is dropped.
    if (work_.voiceWord && (kind == 4 || kind == 11)) return false;
  }
  return CPlayableCharacter::PlayVoice(kind, priority, flag);
}

void CStoryPlayable::ApplyPendingDamage() {
  CAtkCtrl& atk = GetAtkCtrl();
  // Taking a hit ends the running combo at the controller's next step.
  if (GetReceivedHits().hitThisFrame) atk.SetComboTimer(0.0f);
  const std::int32_t combo = static_cast<std::int32_t>(atk.GetComboCount());
  // A rise from 5 to 7 moves the tracker to 7 and lifts the stored maximum if that was lower. A
  // drop from 7 to 3 first zeroes the tracker, and the next call takes up 3. A count of 1 never
  // registers.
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

void CStoryPlayable::BuildForm(const FormHalf& half, const FormLevel& level, const std::uint8_t* programSlots) {
  std::int32_t words[kFormHalfBytes / 4];
  std::memcpy(words, &half, sizeof words);
  // Without program slots, zeros are passed instead of null, because SetEquipRecord would take
  // null as "keep the previous form's programs".
  std::int32_t slots[kProgramSlotBytes / 4] = {};
  if (programSlots) std::memcpy(slots, programSlots, sizeof slots);
  SetEquipRecord(words, slots);
  level_ = level.level;
  SetSkillLevel(level.level);
  experience_ = level.experience;
  std::memcpy(levelBytes_, level.bytes, sizeof levelBytes_);
  ApplyAccessorySettings();
  // Must come last: the calculation reads the stored form, program slots, level and point counts
  // set above.
  ResetStats(0);
}

void CStoryPlayable::TakeOverFrom(CStoryPlayable& from) {
  SetPosition(*from.GetPosition());
  SetRotation(*from.GetRotation());
  // The desired facing gets the same rotation, so no older target facing is left to differ from
  // the one taken over.
  SetDesiredFacing(*from.GetRotation());
  work_.stance = from.GetStance();
  ApplyComboRecord(GetAtkCtrl(), TakeComboRecord(from.GetAtkCtrl()));
  SetRunningClock(from.GetSpawnClock());
}

// Negative counts add nothing, and 9990 plus 20 stops at 9999.
void CStoryPlayable::CreditDefeats(int n) { defeatCount_ = std::min(defeatCount_ + std::max(n, 0), kDefeatCap); }
