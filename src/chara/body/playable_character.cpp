// The body of every fighter: its own bookkeeping (voices cut at motion
// frames, partner, ground kind, event mode), the stats of its parameter row,
// its bone and world matrices, and the overrides of the character's
// operations that a body answers differently.
#include "chara/body/playable_character.h"

#include <cmath>
#include <cstring>

#include "chara/body/facial_controller.h"
#include "chara/chara_data.h"
#include "core/timer.h"
#include "gamedata/achievements.h"
#include "gamedata/equip_tables.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ctexture.h"
#include "graphics/field_effects.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_selection.h"
#include "graphics/model_object.h"
#include "sound/action_voice.h"
#include "sound/sound_layer.h"
#include "stage/cast_list.h"
#include "stage/field_collision.h"
#include "stage/quest_state.h"

namespace {

// Ground attribute masks, index 1 to 7 (index 0 always matches).
constexpr std::uint32_t kGroundMasks[8] = {0, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000};

// Both hooks may be unset; the code then uses factors of 1 and reports no low hit points.
BodyScalingSource g_bodyScaling = nullptr;
void (*g_lowHitPoints)(CPlayableCharacter*, int) = nullptr;

// Row fields are copied out byte by byte, so their offsets need no alignment.
std::int16_t RowI16(const std::uint8_t* row, int at) {
  std::int16_t v;
  std::memcpy(&v, row + at, 2);
  return v;
}
std::int32_t RowI32(const std::uint8_t* row, int at) {
  std::int32_t v;
  std::memcpy(&v, row + at, 4);
  return v;
}
float RowF32(const std::uint8_t* row, int at) {
  float v;
  std::memcpy(&v, row + at, 4);
  return v;
}

}  // namespace

// The highest matching index wins: 0x50000 holds the masks of 1 and 3 and gives 3. An attribute
// with none of the masks gives 0.
int ReduceGroundKind(std::uint32_t attribute) {
  for (int i = 7; i > 0; --i)
    if ((attribute & kGroundMasks[i]) == kGroundMasks[i]) return i;
  return 0;
}

void SetBodyScalingSource(BodyScalingSource source) { g_bodyScaling = source; }

CPlayableCharacter::CPlayableCharacter() {
  ClearOwnBlock();
  // Clearing leaves 0 here, so the idle value of -1 has to be set afterwards.
  own_.pendingPhase = -1;
  textureHolderPtr_ = &textureHolder_;
}

CPlayableCharacter::~CPlayableCharacter() { ClearOwnBlock(); }

// Raw zeroing demands that own_ hold plain data. Fields whose idle value is not 0, such as the
// voice handles and pendingPhase, must be set again by the caller.
void CPlayableCharacter::ClearOwnBlock() { std::memset(static_cast<void*>(&own_), 0, sizeof own_); }

void CPlayableCharacter::ReturnToNeutral() { ChangeState(0, 0, nullptr, -1, 0); }
void CPlayableCharacter::ReturnToNeutralAlt() { ChangeState(0, 0, nullptr, -1, 0); }

// The alternative update set here makes UpdateWorldMatrix place the body by its aim points.
// EndEventMode switches it back.
void CPlayableCharacter::BeginEventMode() {
  StopAllCharacterEffects(1);
  ResetKeepGauges();
  SetAltUpdate(1);
  SetNeutral();
}

void CPlayableCharacter::TryEnterModeTwo() {
  // This bit is the one FindFirstModeBit reports as mode 2.
  if (HasActionMotion(42)) work_.modeBits |= 1u << 4;
}

void CPlayableCharacter::EndEventMode(int modeBit, int, int, bool stopVoices, bool force) {
  // Without a loaded model in slot 2 the call does nothing, and the alternative update stays on.
  if (!LoadedModel(2, -1)) return;
  if (modeBit >= 0) ClearModeBit(modeBit);
  for (int s : {2, 1, 0})
    if (ModelObject* m = LoadedModel(s, -1)) m->StopMotion();
  SetAltUpdate(0);
  ResumeSounds();
  if (stopVoices) {
    for (auto& v : own_.voices) {
      if (v.handle == -1) continue;
      // Without force a voice marked keep plays on, but its handle is dropped, so this body can no
      // longer stop it through the list.
      if (force || !v.keep) StopVoiceIndex(v.handle, 0);
      v.handle = -1;
      v.keep = 0;
    }
  }
  if (force && voicePlayer_) voicePlayer_->StopLine();
  if (CameraManager* camera = GetCameraManager()) {
    camera->StopStream();
    camera->AutoSelectMode(false);
    // The event's pause of the effects ends with it.
    ResumeStageEffects();
    if (IsCameraTarget()) camera->ResetActiveCamera();
  }
}

Mat44* CPlayableCharacter::GetFirstAttachMatrix() { return GetAttachMatrix(0); }

const Mat44* CPlayableCharacter::GetBoneMatrixByName(int slot, const char* bone) const {
  const ModelObject* m = LoadedModel(slot, -1);
  if (!m) return nullptr;
  return m->GetNodeWorldMatrix(FindBoneByName(slot, bone));
}

bool CPlayableCharacter::EnterEventState(int action, const Vec4* position, const Vec4* rotation) {
  // Entry needs mode 0 or 1, and the mode found becomes the second argument of state 9. With no
  // mode bit set the result is -1 and the call is refused.
  const int m = FindFirstModeBit();
  if (m != 0 && m != 1) return false;
  if (!CanChangeState(9, -1)) return false;
  ChangeState(9, m, nullptr, action, 0);
  SetAltUpdate(1);
  // With neither vector the body stays where it stands. If just one is given, the other is taken
  // as zero and not as the body's current value.
  if (!position && !rotation)
    SetAimPoints(*GetPosition(), *GetRotation());
  else
    SetAimPoints(position ? *position : Vec4(0, 0, 0, 0), rotation ? *rotation : Vec4(0, 0, 0, 0));
  return true;
}

// Stops the voices whose stop frame lies in the window from `from` up to but not including `to`.
// Between 10 and 12 a stop frame of 10 matches, while 12 is left to the next window, so adjoining
// windows do not both claim it. Equal ends match that exact frame.
void CPlayableCharacter::StopVoicesInWindow(float from, float to) {
  if (TestBodyFlag(3)) return;
  for (auto& v : own_.voices) {
    if (v.handle == -1) continue;
    // A voice that has ended by itself gives up its handle first, so no stop is sent for it.
    if (!IsVoiceIndexActive(v.handle)) {
      v.handle = -1;
      continue;
    }
    bool inWindow = from == to && to == v.stopFrame;
    if (!inWindow && from < to) {
      const float f = (v.stopFrame - from) / (to - from);
      inWindow = f >= 0.0f && f < 1.0f;
    }
    if (!inWindow) continue;
    StopVoiceIndex(v.handle, 0);
    v.handle = -1;
  }
}

// Sweeps from 50 above the first aim point to 50 below it and keeps the kind of ground found. A
// stage without ground leaves the previous kind in place.
void CPlayableCharacter::ProbeGround() {
  if (!StageHasGround()) return;
  const Vec4& p = work_.aimPoints[0];
  SweepQuery query;
  InitSweepQuery(&query);
  query.start = Vec4(p.x, p.y + 50.0f, p.z, p.w);
  query.end = Vec4(p.x, p.y - 50.0f, p.z, p.w);
  Vec4 point, normal;
  // Starting at 0 means a sweep that fills in no attribute yields ground kind 0.
  std::uint32_t attribute = 0;
  StageSweepAgainstStage(query, &point, &normal, &attribute, true, false);
  own_.groundKind = ReduceGroundKind(attribute);
}

// Word 0 of the pair is the weapon's key; the body keeps its record of the
// game database (the table's default record for a key it does not hold).
void CPlayableCharacter::SetEquipRecord(const std::int32_t* pair, const std::int32_t*) {
  if (!pair) return;
  own_.equipmentWord = pair[1];
  equipmentRecord_ = FindEquipRecord(static_cast<NameKey>(pair[0]));
}

void CPlayableCharacter::Init() {
  // The block is cleared before the voice handles and the pending phase get their -1; clearing
  // later would wipe those values.
  ClearOwnBlock();
  CCharacter::Init();
  SetBodyRadius(70.0f);
  textureHolderPtr_ = &textureHolder_;
  textureHolder_.effectData = nullptr;
  drawAttachments_ = 1;
  for (auto& v : own_.voices) {
    // Handle 0 counts as a voice, so an empty entry needs -1.
    v.handle = -1;
    v.keep = 0;
    v.stopFrame = -1.0f;
  }
  own_.bodyFlags = 0;
  headDirection_ = Vec4(0, 0, 1, 0);
  // IsDrawable and DrawPass3 both need this bit, so neither shows the body until it is set again.
  ClearStateBit(kCastActive);
  own_.phaseIndex = 0;
  own_.pendingPhase = -1;
}

void CPlayableCharacter::Release() {
  CCharacter::Release();
  for (CTexture& t : textureHolder_.textures) t.Release();
}
void CPlayableCharacter::Update(float step) { CCharacter::Update(step); }

void CPlayableCharacter::Animate() {
  // On a change of model the old one stops, and the new one is posed and has that pose stored as
  // its previous frame before the base class animates. The displayed slot follows even when a
  // model is not loaded.
  if (work_.requestedModelSlot != work_.displayedModelSlot) {
    if (ModelObject* shown = LoadedModel(work_.displayedModelSlot, -1)) shown->StopMotion();
    if (ModelObject* next = LoadedModel(work_.requestedModelSlot, -1)) {
      next->ApplyPose();
      next->StorePreviousFrame();
    }
    work_.displayedModelSlot = work_.requestedModelSlot;
  }
  if (work_.overlay) AnimateHook();
  CCharacter::Animate();
}

void CPlayableCharacter::Slot11() { CCharacterPlus::Slot11(); }

void CPlayableCharacter::Draw(const Mat44& view, const Mat44& projection) {
  PreDrawHook();
  DrawModels(view, projection);
  if (drawn_.spawned && !drawn_.outOfPlay && work_.overlay && !IsAltUpdate()) DrawOverlay(view, projection);
}

// Draws a flat shadow square under the body. The world matrix keeps the body's rotation and scale,
// and just its position is replaced by the point found below.
void CPlayableCharacter::DrawPass2(const Mat44& view, const Mat44& projection) {
  const CTexture* shadow = GetShadowTextures();
  if (TestFlagB(9) || !GetCastList(0) || !work_.placementWord || TestStateBit(8) || !shadow) return;
  // One strip of four white vertices (x, y, z, u, v, r, g, b, a), faded with
  // the character.
  const float r = 1.5f * shadowScale_;
  const float alpha = 1.0f - GetFadeValue();
  const float strip[4][9] = {{-r, 1.5f, -r, 0, 0, 1, 1, 1, alpha},
                             {-r, 1.5f, r, 0, 1, 1, 1, 1, alpha},
                             {r, 1.5f, -r, 1, 0, 1, 1, 1, alpha},
                             {r, 1.5f, r, 1, 1, 1, 1, 1, alpha}};
  Mat44 world = GetWorldMatrix();
  Vec4 centre(world.r[3].x, world.r[3].y, world.r[3].z, 1.0f);
  // Under this flag the shadow follows the hips in x and z, for motions that carry the body away
  // from its root. The height still comes from the root, and a missing node leaves the root
  // position.
  if (TestFlagB(8)) {
    const ModelObject* main = LoadedModel(GetMainModelSlot(), -1);
    const Mat44* hips = main ? main->GetNodeWorldMatrix(main->FindNode("hips")) : nullptr;
    if (hips) {
      Mat44 h;
      Mat44Multiply(h, *hips, GetWorldMatrix());
      centre.x = h.r[3].x;
      centre.z = h.r[3].z;
    }
  }
  // In the alternative update the shadow is not dropped to the ground and keeps the height of the
  // world matrix.
  if (!IsAltUpdate()) {
    Vec4 ground;
    if (StageGroundPoint(centre, &ground, true, false)) centre = Vec4(ground.x, ground.y, ground.z, 1.0f);
  }
  world.r[3] = centre;
  SetShaderVariant(0);
  // The square is blended over the ground without writing depth; writing is turned back on after
  // the draw for whatever follows.
  SetZWrite(0);
  SetCullMode(1);
  SetDrawViewMatrix(view);
  SetDrawProjectionMatrix(projection);
  SetDrawWorldMatrix(world);
  SetDrawShaderSlot(0);
  SetDrawPrimitiveKind(1);
  DisableAlphaTest();
  SetTextureCached(shadow->GetTexture(0), 0);
  DrawPrimitiveList(strip, 4);
  SetZWrite(1);
}

void CPlayableCharacter::DrawPass3(const Mat44& view, const Mat44& projection) {
  // The counterpart of IsDrawable: a body under a view or leave fade fails that test and is drawn
  // here instead, so the two conditions must stay opposite.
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

void CPlayableCharacter::UpdateWorldMatrix() {
  if (!IsAltUpdate()) {
    CCast::UpdateWorldMatrix();
    return;
  }
  // The aim points stand in for the cast's own placement: entry 1 is the rotation and entry 0 the
  // position. Scale still comes from the cast.
  Mat44 s, r, m;
  Mat44SetScaling(s, *GetScale());
  Mat44SetRotationXYZ(r, work_.aimPoints[1]);
  Mat44Multiply(m, s, r);
  m.r[3] = Vec4(work_.aimPoints[0].x, work_.aimPoints[0].y, work_.aimPoints[0].z, 1.0f);
  SetWorldMatrix(m);
}
void CPlayableCharacter::OnSlotEvaluated(int slot, int option) { CCast::OnSlotEvaluated(slot, option); }
// Gives a node's world matrix. The out matrix is left untouched if the main model or the slot's
// model is not loaded, so callers should not rely on it then. A negative bone gives the body's
// world matrix, and an absent node gives identity.
void CPlayableCharacter::GetModelNodeMatrix(Mat44& out, int slot, int bone) const {
  const ModelObject* main = LoadedModel(GetMainModelSlot(), -1);
  const ModelObject* m = LoadedModel(slot, -1);
  if (!main || !m) return;
  if (bone < 0) {
    out = GetWorldMatrix();
    return;
  }
  Mat44SetIdentity(out);
  const Mat44* node = m->GetNodeWorldMatrix(bone);
  if (!node) return;
  // Models in slots 0 and 1 hang from the main model's head, so their nodes go through the head
  // and then the world matrix. Without a head node the world matrix alone is used.
  if (slot == 0 || slot == 1) {
    Mat44 base = GetWorldMatrix();
    if (const Mat44* head = main->GetNodeWorldMatrix(main->FindNode("head")))
      Mat44Multiply(base, *head, GetWorldMatrix());
    Mat44Multiply(out, *node, base);
  } else if (slot == 2) {
    Mat44Multiply(out, *node, GetWorldMatrix());
  } else if (slot >= 0 && slot < kAttachSlots) {
    // No world matrix is applied here, so the attach matrices must already contain it.
    Mat44Multiply(out, *node, attachMatrices_[slot]);
  }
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
  // The event is closed while its mode bit can still be read; a result of -1 clears no bit. Voices
  // are stopped even if marked keep.
  if (IsAltUpdate()) EndEventMode(FindFirstModeBit(), 0, 0, true, true);
  CCharacter::ClearRuntimeState();
  SetSpawned(1);
  // Repeated because EndEventMode returns early, with the update still switched, when the model in
  // slot 2 is not loaded.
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
  // Bodies with this flag start with 100, enough for one special at the base cost.
  if (TestFlagB(4)) specialGauge_ = 100.0f;
}

void CPlayableCharacter::StartScriptedWalk() {
  EnterState(1, 0);
  // While this flag is set, Think requests the stored step vector instead of running the base
  // class's thinking.
  SetBodyFlag(2);
}

void CPlayableCharacter::StopScriptedWalk() {
  EnterState(0, 0);
  ClearBodyFlag(2);
}

void CPlayableCharacter::OnAttackHit(CCast* target, CAtkObj* attack) { CCharacter::OnAttackHit(target, attack); }

void CPlayableCharacter::Despawn(int argument) {
  CCharacter::Despawn(argument);
  // RefillGauges and ReviveFull clear this mark again.
  own_.despawned = 1;
}

// The flag makes the special free and outranks the counter, which halves the cost from 100 to 50.
// GetSpecialCostBase ignores the counter.
float CPlayableCharacter::GetSpecialCost() const {
  if (TestFlagB(5)) return 0.0f;
  return statusCounters_[5] ? 50.0f : 100.0f;
}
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

// Loads the stats from the parameter row of this variant. Without a row everything stays as it
// was. Current hit points and skill gauge are cut to their limits but not raised, so a body that
// should start full needs its gauges refilled separately.
void CPlayableCharacter::ResetStats(int useScaling) {
  const CharaData* data = GetCharaData();
  const std::uint8_t* row = data ? FindCharaParamRow(*data, variant_) : nullptr;
  if (!row) return;
  // The factors start at 1, so without a source the row's own numbers count. A row of 2000 hit
  // points with a factor of 1.5 gives 3000.
  BodyScaling scaling{1.0f, 1.0f, 1.0f};
  bool scaled = false;
  if (useScaling && g_bodyScaling) scaled = g_bodyScaling(&scaling);
  if (useScaling && scaled) {
    reactionWords_[0] = RowI16(row, 40);
    reactionWords_[1] = RowI16(row, 42);
  } else {
    reactionWords_[0] = reactionWords_[1] = -1;
  }
  maxHitPoints_ = static_cast<float>(RowI32(row, 0)) * scaling.hitPoints;
  // Every part gets the full maximum of the body, not a share of it.
  for (int p = 0; p < kPartCount; ++p) SetPartMaximum(p, maxHitPoints_);
  skillGaugeMax_ = 0.0f;
  attack_ = static_cast<float>(RowI16(row, 6)) * scaling.attack;
  defence_ = static_cast<float>(RowI16(row, 8)) * scaling.defence;
  const std::int16_t resistance = RowI16(row, 20);
  // A row value of 0 is stored as -1, and the same number goes into each status threshold.
  statusResistance_ = resistance == 0 ? -1.0f : static_cast<float>(resistance);
  for (float& t : work_.statusThresholds) t = statusResistance_;
  poiseMax_ = poise_ = static_cast<float>(RowI16(row, 22));
  moveSpeed_ = RowF32(row, 28);
  enemyWord_ = RowI32(row, 32);
  const float sx = GetScale()->x;
  // These two sizes grow with the body's x scale; the radius below is used as the row gives it.
  sizeValueB_ = static_cast<float>(RowI16(row, 12)) * sx;
  sizeValueA_ = static_cast<float>(RowI16(row, 14)) * sx;
  const float radius = static_cast<float>(RowI16(row, 16));
  SetBodyRadius(radius);
  shadowScale_ = radius;
  // With scaling on, a radius of 70 gives a fade distance of 120 and the height comes from the
  // row. Otherwise both are fixed.
  if (useScaling) {
    work_.fadeDistance = work_.fadeDistanceState6 = radius + 50.0f;
    SetBodyHeight(static_cast<float>(RowI16(row, 18)));
  } else {
    work_.fadeDistance = work_.fadeDistanceState6 = 5.0f;
    SetBodyHeight(160.0f);
  }
  for (std::int8_t& b : statusCounters_) b = 0;
  const std::int32_t ability = RowI32(row, 36);
  // An index outside the 18 bytes sets none.
  if (ability >= 0 && ability < kStatusCounters) ++statusCounters_[ability];
  // Ability 0 brings ability 1 with it. This has to follow the reset and the count above.
  if (statusCounters_[0]) ++statusCounters_[1];
  phaseGauge_ = phaseGaugeMax_ = 0.0f;
  if (GetHitPoints() > maxHitPoints_) SetPartGauge(0, maxHitPoints_);
  if (skillGauge_ > 100.0f) skillGauge_ = 100.0f;
}

void CPlayableCharacter::RequestMove(const Vec4& direction) { CCharacterPlus::RequestMove(direction); }

bool CPlayableCharacter::CanStartPairSpecial() const {
  // Of the low mode bits, just bit 0 blocks the pair special: no bit gives -1, which passes. The
  // gauge of 30 is waived under query flag A.
  return IsOfflineAlt() && TestFlagB(7) && CanAct() && FindFirstLowModeBit() != 0 &&
         (IsQueryFlagA() || specialGauge_ >= 30.0f);
}
bool CPlayableCharacter::CanRequestBitOne() const { return IsOffline() && CanAct(); }

void CPlayableCharacter::OnStateEntered(int state, int) {
  if (state == 5) SpawnCharacterEffect(5);
}

void CPlayableCharacter::ApplyPendingDamage() {
  CheckPhaseChange();
  // Taken after the phase check and before the damage, so the drop compared below is the damage's
  // own. From 0.5 to 0.35 calls the hook, from 0.35 to 0.2 does not; a body healed to 40% or more
  // can call it again.
  const float before = HitPointRatio();
  CCharacter::ApplyPendingDamage();
  // Falling under 40% of the hit points tells the party once.
  if (before >= 0.4f && HitPointRatio() < 0.4f && g_lowHitPoints) g_lowHitPoints(this, GetSetupFlag());
}

// A body without a maximum counts as 0 and avoids a division by zero.
float CPlayableCharacter::HitPointRatio() const { return maxHitPoints_ > 0.0f ? GetHitPoints() / maxHitPoints_ : 0.0f; }

void SetBodyLowHitPointsHook(void (*hook)(CPlayableCharacter* body, int setupFlag)) { g_lowHitPoints = hook; }

// The events of state 9 (form change, returning to neutral, table actions).
int CPlayableCharacter::UpdateStateNine() { return UpdateEventState(); }
void CPlayableCharacter::AltUpdate() { CCharacter::AltUpdate(); }

void CPlayableCharacter::UpdateHoldInputs() {
  CCharacter::UpdateHoldInputs();
  AfterTimersHook();
}

bool CPlayableCharacter::IsNotHittable(int attackKind) const {
  // A downed body lying on the ground, or down for three seconds, takes no
  // more hits.
  if (IsDefeated()) {
    if (work_.stance == 1 && IsInState(7, 2)) return true;
    if (work_.defeatTime > 3.0f * GetTargetFpsF()) return true;
  }
  return CCharacter::IsNotHittable(attackKind);
}

// The doublings multiply: status bit 6 together with counter 13 on an attack of kind 5 turns 100
// into 400. Timed effects act on a factor that starts at 1.
float CPlayableCharacter::GetAttackPower(int attackKind) const {
  float f = 1.0f;
  if (TestStatusBit(6)) f *= 2.0f;
  if (attackKind == 5 && statusCounters_[13]) f *= 2.0f;
  if (statusCounters_[14] && IsQueryFlagA()) f *= 2.0f;
  // Attack-up timed effects (a stage event's "ATKUP", items).
  float up = 1.0f;
  SumTimedEffect(2, &up);
  return f * up * attack_;
}

int CPlayableCharacter::GetAttachedModelSlot(int attachment) const {
  // Attachments 0 to 8 are model slots 4 to 12; anything else gives -1, which ResolveBoneRef takes
  // as no model.
  return attachment >= 0 && attachment <= 8 ? attachment + 4 : -1;
}

bool CPlayableCharacter::IsFacialActive() const { return own_.facial && own_.facial->IsActive(); }

void CPlayableCharacter::ApplyPendingPhase() {
  // Phases of 0 and below are not applied. The request is reset afterwards so that it takes effect
  // once.
  if (own_.pendingPhase > 0) {
    SetPhase(own_.pendingPhase);
    own_.pendingPhase = -1;
  }
}

void CPlayableCharacter::SetPartOption(int part, int option) { CCharacterPlus::SetPartOption(part, option); }
int CPlayableCharacter::GetPartOption(int part) const { return CCharacterPlus::GetPartOption(part); }
// The body's effects by kind: heals, flashes, pickups, buffs and the parry
// mark. Those on a bone follow the main model; a body without that bone shows
// nothing.
void CPlayableCharacter::SpawnCharacterEffect(int kind) {
  struct Kind {
    int effect;
    const char* bone;
  };
  static constexpr Kind kKinds[13] = {{2, "uback"},  {18, nullptr}, {19, nullptr}, {4, "lback"}, {5, "lback"},
                                      {43, "lback"}, {3, "uback"},  {7, "ido"},    {8, "ido"},   {9, "ido"},
                                      {10, "ido"},   {11, "ido"},   {13, "ido"}};
  if (kind < 0 || kind >= 13) return;
  const Kind& k = kKinds[kind];
  // Kinds without a bone are placed at the body's position and rotation and name no model node.
  if (!k.bone) {
    SpawnEffect(k.effect, *GetPosition(), GetRotation(), nullptr);
    return;
  }
  SpawnCastEffect(k.effect, this, GetMainModelSlot(), k.bone);
}

// Modes 0 to 2 sit in bits 2 to 4, and the lowest one set wins: modeBits of 0x14 has bits 2 and 4
// and gives 0. None set gives -1.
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

// Clears bits 0 and 1 and leaves the event modes in bits 2 to 4 alone.
void CPlayableCharacter::ClearLowModeBits() { work_.modeBits &= ~3u; }

bool CPlayableCharacter::CanAct() const {
  // The body must be in stance 1 with its think block run out, and outside states 4 and 8 and the
  // two listed parts of state 3.
  return work_.stance == 1 && work_.thinkBlockTimer <= 0.0f && !IsInState(3, 5) && !IsInState(3, 4) &&
         !IsInState(8, -1) && !IsInState(4, -1);
}

void CPlayableCharacter::ReviveFull() {
  // Just part 0, the gauge that HitPointRatio's hit points are capped through, is refilled; the
  // other parts keep their values.
  SetPartGauge(0, GetMaxHitPoints());
  own_.despawned = 0;
  SetSpawned(1);
  ChangeState(7, 6, nullptr, -1, 0);
}

// The kind is marked as defeated in the game record; the enemy-kind
// achievements follow their lists.
void CPlayableCharacter::RecordDefeat() { RecordEnemyDefeat(static_cast<NameKey>(GetCharaHash())); }
