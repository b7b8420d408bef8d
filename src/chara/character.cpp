/*
 * Runs a character through its time on the stage: preparing, spawning, the frame update, posing,
 * drawing and removal. Update works out the character's own time step, lets status, damage, brain
 * and state code fill the movement sources, and MoveWithWindows sums them into one translation.
 * UpdateModels then advances the motions and stores the main motion's frame, which the action's
 * timed windows are tested against. Animate poses the models and copies part of the state for
 * drawing. Init has to come before Setup, SetBrain and Spawn, because it wipes the block those
 * write to. A few program-wide values and the alternate-update table are shared by all characters.
 */
#include "chara/character.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "chara/body/facial_controller.h"
#include "chara/brain/brain.h"
#include "chara/frame_window.h"
#include "chara/hit_stop.h"
#include "chara/party/party.h"
#include "core/timer.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/model_object.h"
#include "stage/quest_state.h"
#include "stage/slow_motion.h"

namespace {

// Program-wide values of the update pass (the frame thread only).
int g_spawnCounter = 0;
// The character the camera follows writes this in its Update and the others copy it, so a mode set
// on another character lasts only until its next Update.
int g_subframeMode = 0;
int g_viewMode = 0;

// Stands in for the viewed member while the party gives no camera target point.
CCast* g_partyFocus = nullptr;
int g_viewedSlot = 0;
int g_viewPointFlag = 0;

// The characters running their alternate update. The time-scale queries are
// asked about any stage object, so a character is recognised by its address
// here rather than by looking into the object.
constexpr int kAltUpdateSlots = 64;
const void* g_altUpdate[kAltUpdateSlots] = {};

// The whole table is searched before a free slot is used, so an object already listed further on
// is not entered twice. When all slots are taken the object is left out, and IsCharacterAltUpdate
// answers false for it.
void TrackAltUpdate(const void* object, bool on) {
  const void** free = nullptr;
  for (const void*& slot : g_altUpdate) {
    if (slot == object) {
      if (!on) slot = nullptr;
      return;
    }
    if (!slot && !free) free = &slot;
  }
  if (on && free) *free = object;
}

constexpr float kTwoPi = 6.2831855f;

// Squared length, with w ignored. Callers compare it with squared limits: 25 stands for a length
// of 5, 0.01 for 0.1.
float LengthSq(const Vec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Scales w as well, while AddTo leaves w alone; MoveWithWindows therefore zeroes w before it hands
// the move on.
Vec4 Scaled(const Vec4& v, float s) { return Vec4(v.x * s, v.y * s, v.z * s, v.w * s); }

void AddTo(Vec4& a, const Vec4& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
}

// A yaw of a quarter turn takes (0, 0, 1) to (1, 0, 0). The result's w is 0 whatever came in.
Vec4 RotateByYaw(const Vec4& v, float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return Vec4(v.z * s + v.x * c, v.y, v.z * c - v.x * s, 0.0f);
}

// The stage's scaled frame step (1.0 at the target rate) and the frame time.
float StageScaledStep() { return GetStageScaledStep(); }
float StageFrameTime() { return GetStageFrameTime(); }

}  // namespace

// Giving one of these types a member that manages memory, such as a std::vector, stops the build
// here instead of letting memset overwrite it.
static_assert(std::is_trivially_copyable_v<ReceivedHitRecord> && std::is_trivially_copyable_v<AttackResultRecord> &&
                  std::is_trivially_copyable_v<LinkBlock>,
              "the blocks are cleared as one piece");

// Gives every block a defined content before Init has run. The tint and the effect handles follow
// the zero fill because their resting values are not zero.
CCharacter::CCharacter() {
  std::memset(static_cast<void*>(&work_), 0, sizeof work_);
  std::memset(static_cast<void*>(&receivedHits_), 0, sizeof receivedHits_);
  std::memset(static_cast<void*>(&attackResult_), 0, sizeof attackResult_);
  std::memset(static_cast<void*>(&links_), 0, sizeof links_);
  work_.tint = Vec4(1, 1, 1, 0);
  ClearEffectTables();
  ClearStatusRecords();
  for (Mat44& m : attachMatrices_) std::memset(static_cast<void*>(&m), 0, sizeof m);
}

CCharacter::~CCharacter() {
  // Without this a later object placed at the same address would be taken for a character in its
  // alternate update. The cast matches the one in SetAltUpdate, as the table compares plain
  // addresses.
  TrackAltUpdate(static_cast<const CCast*>(this), false);
  std::memset(static_cast<void*>(&work_), 0, sizeof work_);
  std::memset(static_cast<void*>(&receivedHits_), 0, sizeof receivedHits_);
  std::memset(static_cast<void*>(&attackResult_), 0, sizeof attackResult_);
  std::memset(static_cast<void*>(&links_), 0, sizeof links_);
}

// An empty handle is -1, not 0. A plain zero fill would make Despawn try to stop effect 0.
void CCharacter::ClearEffectTables() {
  for (int i = 0; i < kTimedEffects; ++i) {
    attachedEffects_[i] = -1;
    timedEffects_[i] = -1;
    timedValues_[i] = 0;
    attachedFlags_[i] = 0;
    timedFlags_[i] = 0;
  }
  attachedCount_ = timedCount_ = 0;
  for (VoiceRecord& v : voices_) v = VoiceRecord{0, -1, 0, 0};
  voiceCount_ = 0;
  knockBackEffect_ = lockOnMarkerEffect_ = stateEffect_ = -1;
  stateAuraEffect_ = -1;
  for (EffectHandle& h : statusEffects_) h = -1;
}

void CCharacter::ClearStatusRecords() {
  for (TimedStatusRecord& r : timedStatuses_) {
    std::memset(&r, 0, sizeof r);
    r.handles[0] = r.handles[1] = -1;
  }
}

// ---- preparing for a stage ----

void CCharacter::Init() {
  CCast::Init();
  // This zeroes the whole work block, so the -1 attack queues and the fade distances have to be
  // set after it, as does the jump count in InitMembers.
  ResetBlocks();
  InitMembers();
  SetId(0);
  work_.queuedAttack1 = work_.queuedAttack2 = -1;
  stateActionTable_ = nullptr;
  ClearEffectTables();
  work_.fadeDistance = 5.0f;
  work_.fadeDistanceState6 = 5.0f;
  // Mode 1 goes with sub-frame motion off and mode 0 with it on. Both are set here so that they
  // agree before Update first compares them.
  SetSubframeMotion(false);
  subframeMode_ = 1;
  cameraStreamWord_ = 0;
  currentAttack_ = nullptr;
  previousAttackEntry_ = nullptr;
  hitData_ = nullptr;
  attackWords_[0] = attackWords_[1] = 0;
  for (Mat44& m : attachMatrices_) std::memset(static_cast<void*>(&m), 0, sizeof m);
  charaData_ = nullptr;
  work_.frameWrapRule = 0;
}

void CCharacter::ResetBlocks() {
  // The brain and the camera manager live in this block too, so both are lost here and have to be
  // given again after Init.
  std::memset(static_cast<void*>(&work_), 0, sizeof work_);
  // Entering a state sets the lasting move factor; a character put on the
  // stage without entering one first must still move at its full speed, not
  // stand still while its walk runs.
  work_.moveFactor = 1.0f;
  std::memset(static_cast<void*>(&receivedHits_), 0, sizeof receivedHits_);
  std::memset(static_cast<void*>(&attackResult_), 0, sizeof attackResult_);
  std::memset(static_cast<void*>(&links_), 0, sizeof links_);
  combat_ = CombatWords{};
  stateAuraEffect_ = -1;
  actionNumber_ = -1;
  actionNumberWord_ = 0;
  for (std::uint8_t& f : attachShown_) f = 0;
  work_.displayedModelSlot = work_.requestedModelSlot = -1;
  work_.tint = Vec4(1, 1, 1, 0);
  receivedHits_.reactionKind = -1;
  // No state yet: Spawn takes -1 as the sign to enter state 0.
  work_.state = -1;
  SetScale(Vec4(1, 1, 1, 1));
  effectiveStep_ = stageStep_ = 1.0f;
  work_.shown = 1;
  work_.poiseScale = 1.0f;
  stateActionTable_ = nullptr;
  motionParams_ = nullptr;
  actionRecord_ = nullptr;
  actionImage_ = ActionImage{};
  actionWords_[0] = actionWords_[1] = 0;
  lastActionIndex_ = -1;
  work_.placementWord = 1;
  shading_ = ShadingState{};
  glow_ = GlowFade{};
  viewFade_ = ViewFade{};
  leaveFade_ = LeaveFade{};
  if (FacialController* facial = GetFacialController()) facial->Reset();
}

void CCharacter::InitMembers() {
  // Both controllers are released before they are set up, so Init can be called again on a
  // character that already went through it.
  atkCtrl_.Release();
  atkCtrl_.Init(kAttackCapacity);
  atkCtrl_.SetOwner(this);
  atkCtrl_.SetOwnerCharacter(this);
  atkCtrl_.SetHitCallback(HitCallback);
  // A combo goes on while hits follow within 90 frames of each other.
  atkCtrl_.SetComboWindow(90.0f);
  damageCtrl_.Release();
  damageCtrl_.Init(kDamageCapacity);
  ClearStatusRecords();
  work_.jumpCount = 1;
}

void CCharacter::Setup(const BodySetupRecord* record) {
  ResetStats(0);
  // Without a record the manager stays as it is. While it is null, IsCameraTarget is false and
  // Slot9 skips its camera test.
  if (record) work_.cameraManager = record->cameraManager;
  work_.state = -1;
}

void CCharacter::SetBrain(CBrainBase* brain) {
  // The brain replaced here is neither released nor told. Null leaves the character without one,
  // which Spawn allows for.
  work_.brain = brain;
  if (brain) brain->SetOwner(this);
}

void CCharacter::Release() {
  // Despawn returns at once when this is 0, so a character on the stage needs Despawn before
  // Release for its effects to be stopped and its callback to run.
  work_.spawned = 0;
  charaData_ = nullptr;
  CCast::Release();
  atkCtrl_.Release();
  damageCtrl_.Release();
  if (FacialController* facial = GetFacialController()) facial->Reset();
}

// ---- on and off the stage ----

void CCharacter::Spawn() {
  // A character without models is left as it was, with spawned still 0, and Update will skip it.
  if (!HasModels()) return;
  work_.spawnRotation = *GetRotation();
  work_.spawned = 1;
  SetStance(1);
  work_.timerFloats[0] = 0.0f;
  buffs_[0] = buffs_[1] = buffs_[2] = buffs_[3] = TimedBuff{};
  guard_ = TimedBuff{};
  // Each spawn takes a new number. A character carried by number 7 notices when its carrier has
  // come back as 12 and lets go.
  work_.spawnSerial = g_spawnCounter++;
  for (PartGauge& p : parts_) p.current.Set(p.maximum.Get());
  partBroken_ = 0;
  skillGauge_ = skillGaugeMax_;
  // The conditional covers the whole test: either condition alone gives 100, and only when both
  // fail does the start value apply.
  specialGauge_ = TestFlagB(4) || statusCounters_[10] != 0 ? 100.0f : specialGaugeStart_;
  phaseGauge_ = phaseGaugeMax_;
  work_.timerFloats[1] = 10000.0f;  // the hit-series timer
  work_.buildingUpBits = 0;
  for (float& b : work_.statusBuildUps) b = 0.0f;
  statusBits_[0] = statusBits_[1] = 0;
  for (float& t : statusTimers_) t = 0.0f;
  std::memset(static_cast<void*>(&receivedHits_), 0, sizeof receivedHits_);
  std::memset(static_cast<void*>(&attackResult_), 0, sizeof attackResult_);
  work_.damageTakenTimer = 0.0f;
  for (float& t : work_.statusThresholds) t = statusResistance_;
  // A body that comes back with no hit points left would be defeated again at once.
  if (GetHitPoints() <= 0.0f) parts_[0].current.Set(10.0f);
  work_.requestedModelSlot = GetMainModelSlot();
  // The body and bone scales of the character data, and its link entries
  // taken afresh (a slot already holding a value would refuse them).
  ResetScaleEntries();
  links_ = LinkBlock{};
  LoadLinkDefs();
  if (work_.brain) work_.brain->Reset();
  // State -1 means that none has been entered since the last reset, so state 0 is entered.
  // Otherwise the state already set is kept and only its action is started.
  if (work_.state == -1)
    ChangeState(0, 0, nullptr, -1, 0);
  else
    PlayStateAction(work_.state, work_.subState, 0, nullptr);
}

void CCharacter::Reset() {
  ClearRuntimeState();
  RefillGauges();
}

// Part gauges, buffs, guard and the skill, phase and special gauges stay as they are. They last
// only until the next Spawn, which refills them itself.
void CCharacter::ResetKeepGauges() { ClearRuntimeState(); }

// Takes the character off the stage without Despawn, so the despawn callback is not called. Fields
// are reset one by one rather than by clearing the block, which keeps the brain, the camera
// manager and the fade distances.
void CCharacter::ClearRuntimeState() {
  SetId(-1);
  StopAllCharacterEffects(0);
  atkCtrl_.Clear();
  damageCtrl_.Clear();
  WorkBlock& w = work_;
  w.spawned = 0;
  w.stance = 0;
  w.state = -1;
  w.subState = 0;
  w.previousState = -1;
  w.requestBits = 0;
  w.moveInput = w.drift = w.push = Vec4(0, 0, 0, 0);
  w.verticalVelocity = 0.0f;
  for (Vec4& v : w.secondary) v = Vec4(0, 0, 0, 0);
  w.spawnRotation = w.moveVelocity = w.smoothedVelocity = w.velocityMove = w.commandMove = Vec4(0, 0, 0, 0);
  w.impulse = Vec4(0, 0, 0, 0);
  w.impulseDecay = 0.0f;
  w.frameMoveFactor = 0.0f;
  w.knockBack = Vec4(0, 0, 0, 0);
  w.knockBackDecay = 0.0f;
  w.knockBackWords[0] = w.knockBackWords[1] = 0;
  for (float& f : w.turnFloats) f = 0.0f;
  w.holdWords[0] = w.holdWords[1] = 0;
  for (float& f : w.timerFloats) f = 0.0f;
  w.reach = 99999.0f;
  w.lockOnTarget = nullptr;
  w.lockOnPoint = w.lockOnFlag = 0;
  w.lockOnBytes[0] = w.lockOnBytes[1] = 0;
  for (float& a : w.stickAngles) a = kNoStickAngle;
  w.carrier = nullptr;
  w.carrierSerial = 0;
  w.carryTimer = 0.0f;
  w.summonIndex = -1;
  w.buildingUpBits = 0;
  for (float& b : w.statusBuildUps) b = 0.0f;
  statusBits_[0] = statusBits_[1] = 0;
  for (float& t : statusTimers_) t = 0.0f;
  std::memset(static_cast<void*>(&receivedHits_), 0, sizeof receivedHits_);
  std::memset(static_cast<void*>(&attackResult_), 0, sizeof attackResult_);
  combat_.dealtHits = DealtHitRecord{};
  combat_.attackLanded[0] = combat_.attackLanded[1] = 0;
  combat_.pendingCameraImpulse = -1.0f;
  combat_.lastAttacker = combat_.guardedBy = nullptr;
  combat_.chains[0] = combat_.chains[1] = AttackChainRecord{};
  combat_.currentChain = 0;
  w.modeBits = 0;
  for (float& t : w.statusThresholds) t = statusResistance_;
  w.velocity = w.lastWorldMove = w.homingBase = Vec4(0, 0, 0, 0);
  w.rootDelta = w.previousRootFacing = Vec4(0, 0, 0, 0);
  w.pendingStance = w.releaseFlag = w.fallOut = 0;
  w.thinkBlockTimer = w.poiseBreakTimer = w.poiseRefillDelay = w.defeatTime = 0.0f;
  w.poiseRegenDelay[0] = w.poiseRegenDelay[1] = 0.0f;
  w.elapsedEffective = w.elapsedStage = 0.0f;
  w.hitSeriesCount = 0;
  w.hitShakeTimer = w.hitShakeLength = w.statusDamage = 0.0f;
  effectiveStep_ = stageStep_ = 1.0f;
  for (int slot = 0; slot < CCast::GetModelSlotCount(); ++slot)
    for (int v = 0; v < GetModelVariantCount(slot); ++v)
      if (ModelObject* m = CCast::GetModel(slot, v)) m->StopMotion();
  // The stance was zeroed above; it is entered through SetStance last, when the other fields are
  // already at rest.
  SetStance(1);
}

void CCharacter::RefillGauges() {
  for (PartGauge& p : parts_) p.current.Set(p.maximum.Get());
  buffs_[0] = buffs_[1] = buffs_[2] = buffs_[3] = TimedBuff{};
  guard_ = TimedBuff{};
  skillGauge_ = skillGaugeMax_;
  phaseGauge_ = phaseGaugeMax_;
  // The start value applies here even when the conditions that make Spawn fill this gauge to 100
  // hold.
  specialGauge_ = specialGaugeStart_;
  for (float& b : work_.statusBuildUps) b = statusResistance_;
  work_.damageTakenTimer = 0.0f;
}

void CCharacter::EnterState(int state, int subState) {
  // LeaveState needs the state being left, so it runs before work_.state is overwritten. Going
  // from state 3 to 6 calls it with 3 and 6, and previousState ends up as 3.
  LeaveState(work_.state, state, 0);
  for (float& f : work_.turnFloats) f = 0.0f;
  work_.previousState = work_.state;
  work_.state = 0;
  work_.subState = 0;
  // Set back before the new action starts, so a factor left by the old state cannot slow the new
  // one.
  work_.moveFactor = 1.0f;
  PlayStateAction(state, subState, 0, nullptr);
}

void CCharacter::Despawn(int argument) {
  if (!work_.spawned) return;
  // Cleared before anything else, so a second call, even one made from the callback below, returns
  // at once and the callback runs once per spawn.
  work_.spawned = 0;
  CVo3Ctrl* effects = GetVo3Ctrl();
  for (EffectHandle& h : statusEffects_) {
    if (h == -1) continue;
    if (effects) effects->Stop(h, true);
    h = -1;
  }
  for (int i = 0; i < kTimedEffects; ++i) {
    if (timedEffects_[i] != -1) {
      StopEffect(timedEffects_[i], 0);
      timedEffects_[i] = -1;
    }
    timedValues_[i] = 0;
    if (attachedEffects_[i] != -1) {
      StopEffect(attachedEffects_[i], 0);
      attachedEffects_[i] = -1;
    }
    attachedFlags_[i] = timedFlags_[i] = 0;
  }
  // voiceCount_ is the number of live handles, and the search ends as soon as the last one has
  // been stopped.
  for (VoiceRecord& v : voices_) {
    if (voiceCount_ <= 0) break;
    if (v.handle != -1) {
      StopVoiceNow(v.handle);
      v.handle = -1;
      v.value = 0;
      --voiceCount_;
    }
  }
  // A pass of its own, because the loop above may end early and would leave the flags of later
  // records set.
  for (VoiceRecord& v : voices_) v.flag = 0;
  // A state effect may keep running until stopped; clearing its handle alone
  // would leave it playing with nobody to end it.
  if (stateEffect_ != -1 && effects) effects->Stop(stateEffect_, true);
  stateEffect_ = -1;
  if (knockBackEffect_ != -1) StopEffect(knockBackEffect_, 0);
  knockBackEffect_ = -1;
  // Called last, when the handles above have been dropped, with the user value given at
  // registration.
  if (despawnCallback_) despawnCallback_(despawnUser_, argument);
}

void CCharacter::SetDespawnCallback(DespawnCallback callback, std::intptr_t user) {
  despawnCallback_ = callback;
  despawnUser_ = user;
}

void CCharacter::SetShown(int shown) {
  // Slot9 calls this on every frame of an action with hidden windows. Only a real change may go
  // on, or the motion would be reapplied each time.
  if (work_.shown == shown) return;
  work_.shown = shown;
  CVo3Ctrl* effects = GetVo3Ctrl();
  if (shown) {
    OnShown();
    // Only a request: the next Animate or OnListRefresh restarts the motion before the models are
    // posed.
    work_.reapplyMotion = 1;
  }
  if (!effects) return;
  for (EffectHandle h : statusEffects_) {
    if (h == -1) continue;
    if (shown)
      effects->Show(h);
    else
      effects->Hide(h);
  }
}

// ---- the frame update ----

bool CCharacter::IsCameraTarget() const {
  return work_.cameraManager && work_.cameraManager->GetFollowTarget() == this;
}

void CCharacter::Update(float step) {
  if (altUpdate_) {
    // The alternate update replaces the whole stage logic below, including the spawned test. The
    // motion frame is still kept, so that previous and current stay a valid pair.
    AltUpdate();
    KeepMotionFrame();
    return;
  }
  if (!work_.spawned) return;

  // The followed character decides the mode for everyone. Characters updated before it in the same
  // frame still copy the old value and catch up one frame later.
  if (IsCameraTarget())
    g_subframeMode = subframeMode_;
  else
    subframeMode_ = g_subframeMode;
  if (subframeMode_ == 0 && !GetSubframeMotion())
    SetSubframeMotion(true);
  else if (subframeMode_ == 1 && GetSubframeMotion())
    SetSubframeMotion(false);

  StoreHome();

  const float S = StageScaledStep();
  float effective = S;
  if (work_.slowDownTimer > 0.0f) {
    work_.slowDownTimer -= StageFrameTime();
    const float factor = work_.slowDownFactor;
    if (work_.slowDownTimer >= 0.0f) {
      effective = S * factor;
    } else {
      // The slow-down ran out inside this frame: the part after it runs at
      // full speed. A stage that stands still (step 0) gives no time at all.
      effective = S * factor;
      if (S != 0.0f) effective += (1.0f - factor) * (-work_.slowDownTimer) / S;
    }
  } else {
    work_.slowDownFlag = 0;
  }
  // With a stage step of 1.0, a slow-down factor of 0.5 still running and an object time scale of
  // 0.5, the effective step is 0.25 if the second scale is 1. stageStep_ keeps the 1.0.
  effectiveStep_ = effective * (GetObjectTimeScale(this) * GetTimeScale2());
  stageStep_ = S;

  // Decided before the status effects run and used both by the branch below and by UpdateModels,
  // so that logic and motion stop together.
  frozen_ = TestStatusBit(2) || TestStatusBit(3);

  // These are gathered anew each frame and must be empty before the events, the brain and the
  // states add to them. Knock-back and impulse are left out because they fade over several frames.
  work_.requestBits = 0;
  work_.frameMoveFactor = 1.0f;
  work_.moveVelocity = work_.velocityMove = work_.commandMove = work_.extraMove4 = Vec4(0, 0, 0, 0);

  UpdateTimers();
  work_.windowFloats[0] = work_.windowFloats[1] = -1.0f;
  work_.damageTaken = 0;
  if (FacialController* facial = GetFacialController()) facial->Step();
  // While this counter is above zero, the character is put back on its spawn position every frame,
  // before this frame's movement is worked out.
  if (statusCounters_[3] > 0) SetPosition(*GetSpawnPosition());

  if (work_.usesMotionYaw && actionRecord_) {
    float yaw = GetRotation()->y + motionYawStep_;
    // Truncation goes toward zero, so the sign is kept and the result lies within one turn either
    // way: 7.0 becomes about 0.717 and -7.0 about -0.717.
    yaw -= kTwoPi * std::trunc(yaw / kTwoPi);
    Vec4 r = *GetRotation();
    r.y = yaw;
    SetRotation(r);
    SetHomeRotation(r);
  }

  RunStanceEvents();
  UpdateStatusEffects();
  UpdateTimedEffects(effectiveStep_);
  ApplyPendingDamage();
  // The brain comes after the pending damage, so it decides with this frame's hits applied, and
  // before the turning and movement that carry out its decision.
  Think();

  const float s = step * GetTimeScale2();
  // A frozen character skips turning, states, gauges and events, but its velocity is still
  // integrated. Knock-back, impulse and falling further down also go on, so it can still be
  // pushed.
  if (!frozen_) {
    UpdateGauges();
    UpdateTurning(step);
    IntegrateVelocity();
    UpdateLockOn();
    UpdateMotionEffects();
    UpdateMotionEvents();
    ClearExtraMove();
    UpdateLocomotion();
    UpdateState();
    UpdateCharge(s);
    UpdateBuffs(s);
    // At s = 1 this passes a sixth of a point per update, 10 points over 60 updates.
    AddSkillGauge(s / 6.0f);
    UpdateNoKnockUpWindow();
    RunPartRestoreEvents();
    RunMaterialEvents();
    RunWarpEvents();
    RunPartVisibilityEvents();
    for (int i = 0; i < kPartCount; ++i) SetPartBroken(i, parts_[i].current.Get() <= 0.0f);
  } else {
    IntegrateVelocity();
  }

  ApplyTint();

  const float e = effectiveStep_;
  // The decay is the share kept per full step. A knock-back of length 10 with decay 0.9 moves 10
  // and leaves 9; at half a step it moves 5 and leaves 9.5. Below a length of 0.1 the rest no
  // longer moves the character.
  if (LengthSq(work_.knockBack) > 0.01f) {
    AddTo(work_.commandMove, Scaled(work_.knockBack, e));
    work_.knockBack = Scaled(work_.knockBack, 1.0f - (1.0f - work_.knockBackDecay) * e);
  }
  // The effect ends once the knock-back is shorter than 5, well before the push itself dies out.
  if (knockBackEffect_ != -1 && LengthSq(work_.knockBack) < 25.0f) {
    StopEffect(knockBackEffect_, 0);
    knockBackEffect_ = -1;
  }
  if (LengthSq(work_.impulse) > 0.01f) {
    AddTo(work_.commandMove, Scaled(work_.impulse, e));
    work_.impulse = Scaled(work_.impulse, 1.0f - (1.0f - work_.impulseDecay) * e);
  }

  // Knock-back and impulse have to be in commandMove by now, since the frame's displacement is
  // summed and handed over once.
  MoveWithWindows(s);

  UpdateFallSpeed();
  RecoverFallOut();
  damageCtrl_.Update();
  atkCtrl_.Update(1.0f);
  StepRimRamp();
  StepFade();
  UpdateHoldInputs();
  // Comes last because code above may need the step from the previous to the current frame;
  // storing it earlier would make the two equal.
  KeepMotionFrame();
}

void CCharacter::ApplyTint() {
  // One tint at a time, the first match winning: status bit 3, then 0, then 5. With bits 0 and 5
  // both set, the tint of bit 0 shows.
  if (TestStatusBit(3)) {
    work_.tint = Vec4(-1.2f, 0.4f, 1.2f, 0.0f);
    work_.tintFlag = 1;
  } else if (TestStatusBit(0)) {
    work_.tint = Vec4(1.2f, -0.2f, -1.2f, 0.0f);
    work_.tintFlag = 1;
  } else if (TestStatusBit(5)) {
    work_.tint = Vec4(1.2f, 0.9f, -1.2f, 0.0f);
    work_.tintFlag = 1;
  } else {
    work_.tint = Vec4(1, 1, 1, 0);
    work_.tintFlag = 0;
  }
}

// The displacement of the frame from every movement source, handed to the
// cast's pending position.
void CCharacter::MoveWithWindows(float scaledStep) {
  Vec4 windowMove(0, 0, 0, 0), lockMove(0, 0, 0, 0);
  bool lockReplacesMove = false;
  int count = 0;
  const ActionMoveEntry* moves = ActionListEntries<ActionMoveEntry>(actionRecord_, actionImage_, kActionMoveList,
                                                                    &count);
  const float frame = currentMotionFrame_;
  for (int i = 0; i < count; ++i) {
    const ActionMoveEntry& m = moves[i];
    // A negative end leaves the window open. Both ends belong to it: a window from 10 to 20 acts
    // on frame 10 and on frame 20.
    const float to = m.to < 0.0f ? 100000.0f : m.to;
    if (frame < m.from || frame > to) continue;
    if (m.kind == 1) {
      AddTo(windowMove, Vec4(m.x, m.y, m.z, 0.0f));
      continue;
    }
    // Entries of other kinds move toward the locked target. Without a target, or with request bit
    // 0 set, they do nothing and the normal movement stays in force.
    if (!work_.lockOnTarget || (work_.requestBits & 0x1u)) continue;
    Vec4 target;
    // A character offers several target points, chosen by lockOnPoint; any other cast is aimed at
    // by its position.
    const CCharacter* locked = FilterCharacterCast(work_.lockOnTarget);
    if (locked)
      locked->GetTargetPoint(work_.lockOnPoint, target);
    else
      target = *work_.lockOnTarget->GetPosition();
    Vec4 d(target.x - GetPosition()->x, target.y - GetPosition()->y, target.z - GetPosition()->z, 0.0f);
    // For these entries y is a switch: below 1 in size, the height difference is dropped and the
    // move stays level.
    if (std::fabs(m.y) < 1.0f) d.y = 0.0f;
    const float len = std::sqrt(LengthSq(d));
    // Standing exactly on the target leaves a zero direction, so nothing is divided by zero and no
    // move results.
    if (len > 0.0f) d = Scaled(d, 1.0f / len);
    // With x below 1 in size the character's own speed is turned toward the target and replaces
    // its normal move: a velocity of length 12 becomes 12 toward the target. Otherwise x is the
    // speed itself, and the normal move stays on top of it.
    if (std::fabs(m.x) < 1.0f) {
      d = Scaled(d, std::sqrt(LengthSq(work_.moveVelocity)));
      lockReplacesMove = true;
    } else {
      d = Scaled(d, m.x);
    }
    AddTo(lockMove, d);
  }
  // The window offsets are in the character's own space and are turned into world space once,
  // after they have been summed.
  if (LengthSq(windowMove) > 0.0f) windowMove = Scaled(RotateByYaw(windowMove, GetRotation()->y), scaledStep);

  Vec4 move(0, 0, 0, 0);
  if (work_.carrier && work_.carryTimer > 0.0f) {
    // The pointer alone cannot show that the carrier has left and come back, so the spawn number
    // is compared. On the frame the carry is dropped, the move stays zero.
    if (work_.carrier->GetSpawnSerial() != work_.carrierSerial) {
      // The carrier was taken off and put back: it no longer carries us.
      work_.carrier = nullptr;
      work_.carryTimer = -1.0f;
    } else {
      move = GetCarrierFollowMove();
    }
    // While carried, the character's own movement sources are ignored. Clearing this keeps an old
    // speed from returning when the carry ends.
    work_.smoothedVelocity = Vec4(0, 0, 0, 0);
  } else {
    if (!lockReplacesMove) move = Scaled(work_.moveVelocity, work_.frameMoveFactor * work_.moveFactor);
    // The shake after a hit halves only the character's own move, as the other sources are added
    // afterwards. State 6 is exempt.
    if (work_.hitShakeTimer > 0.0f && work_.state != 6) move = Scaled(move, 0.5f);
    AddTo(move, work_.commandMove);
    AddTo(move, work_.velocityMove);
    AddTo(move, work_.extraMove4);
    AddTo(move, windowMove);
    AddTo(move, lockMove);
  }
  move.w = 0.0f;
  Translate(move);
}

void CCharacter::KeepMotionFrame() {
  // With rule 1, a motion that has jumped back from frame 58 to 2 keeps 1 as its previous frame
  // instead of 2.
  if (work_.frameWrapRule == 1 && previousMotionFrame_ > currentMotionFrame_)
    previousMotionFrame_ = currentMotionFrame_ - 1.0f;
  else
    previousMotionFrame_ = currentMotionFrame_;
}

void CCharacter::SetMainMotionFrames(float previous, float current) {
  previousMotionFrame_ = previous;
  currentMotionFrame_ = current;
}

// The argument is ignored; the step comes from the cast's own frame step.
void CCharacter::EvaluateMotions(int) { UpdateModels(GetFrameStep()); }

void CCharacter::UpdateModels(float step) {
  const int main = GetMainModelSlot();
  float motionStep;
  // The alternate update takes the step as given: freezing, slow-down and hold windows do not
  // apply to it.
  if (altUpdate_) {
    motionStep = step;
  } else if (frozen_ || std::fabs(StageFrameTime()) < 0.0001f || std::fabs(step) < 0.0001f) {
    motionStep = 0.0f;
  } else {
    motionStep = GetObjectTimeScale(this) * step;
    if (work_.slowDownTimer > 0.0f) motionStep *= work_.slowDownFactor;
    ModelObject* mainModel = CCast::GetModel(main, -1);
    // In state 3 a hold frame of 0 or more sets where the motion must land, and the step is worked
    // back from it. From frame 20 at speed 0.5, reaching frame 25 takes a step of 10. A negative
    // result means no hold.
    if (work_.state == 3 && mainModel) {
      const float holdEnd = GetHoldEndFrame(motionStep);
      const float speed = mainModel->GetMotionSpeed();
      // The hold window drives the frame; a stopped motion cannot be driven.
      if (holdEnd >= 0.0f) motionStep = speed != 0.0f ? (holdEnd - mainModel->GetMotionFrame()) / speed : 0.0f;
    }
    // Only the main model is compared, but every slot gets the new speed, so that the slots run in
    // time with one another.
    if (mainModel && std::fabs(mainModel->GetMotionSpeed() - work_.motionSpeed) >= 0.0001f) {
      for (int slot = 0; slot < CCast::GetModelSlotCount(); ++slot)
        if (ModelObject* m = CCast::GetModel(slot, -1)) m->SetMotionSpeed(work_.motionSpeed);
    }
  }
  StepMotions(motionStep);
  // Read after the step, so the action's windows are tested against the frame just reached.
  // Without a main model the old value stays.
  if (const ModelObject* m = CCast::GetModel(main, -1)) currentMotionFrame_ = m->GetMotionFrame();
}

// ---- animate and draw ----

void CCharacter::Animate() {
  // Visibility comes first because showing the character again can ask for its motion to be
  // reapplied, which must happen before the cast is posed.
  Slot9(0);
  if (work_.reapplyMotion == 1) ReapplyMotion();
  if (FacialController* facial = GetFacialController()) facial->ApplyPending();
  CCast::Animate();
  atkCtrl_.Animate();
  damageCtrl_.Animate();
  UpdateGlow();
  UpdateLeaveFade();
  // The shake moves the world matrix only. The character's position, and with it its movement,
  // stays put. It is left out while the character runs at less than a full step.
  if (!altUpdate_ && TestStateBit(3) && work_.hitShakeTimer > 0.0f && effectiveStep_ >= 1.0f) {
    Mat44 world = GetWorldMatrix();
    world(3, 0) += work_.hitShakeOffset.x;
    world(3, 1) += work_.hitShakeOffset.y;
    world(3, 2) += work_.hitShakeOffset.z;
    SetWorldMatrix(world);
  }
  // The models that ride on bones follow the pose of this frame.
  Slot11();
  TakeDrawnState();
}

void CCharacter::AnimateAgain() { Animate(); }

void CCharacter::TakeDrawnState() {
  // Copies taken with the pose, so that what Draw reads from them matches the models as they were
  // posed.
  drawn_.tint = work_.tint;
  drawn_.tintFlag = work_.tintFlag;
  drawn_.hidden = work_.hideTimer > 0.0f ? 1 : 0;
  drawn_.spawned = work_.spawned != 0 ? 1 : 0;
  drawn_.outOfPlay = IsOutOfPlay() ? 1 : 0;
}

void CCharacter::Slot9(int skipCameraTest) {
  int visible = 1;
  float eye = 0.0f;
  // These cases skip the camera test and count as visible. The fade is still updated for them
  // further down.
  if (!altUpdate_ && statusCounters_[2] == 0 && statusCounters_[3] == 0 && g_viewMode != 1) {
    const float fade = work_.state == 6 ? work_.fadeDistanceState6 : work_.fadeDistance;
    CameraMode mode = kCameraBack;
    const CCamera* camera = work_.cameraManager ? work_.cameraManager->GetActiveCamera(&mode) : nullptr;
    if (camera && mode == 1 && fade > 0.0f && !skipCameraTest) {
      bool hidden = false, side = false;
      TestInView(*camera, fade, &hidden, &side, &eye);
      if (hidden || side) visible = 0;
    }
  }
  UpdateViewFade(visible, 0, eye);
  // Hidden characters stop here, so the windows below can hide a character but not bring it back;
  // that takes a SetShown call from elsewhere.
  if (altUpdate_ || !work_.shown) return;
  int count = 0;
  const ActionHiddenEntry* hidden = ActionListEntries<ActionHiddenEntry>(actionRecord_, actionImage_, kActionHiddenList,
                                                                         &count);
  // An action without hidden windows leaves the shown state alone.
  if (count == 0) return;
  visible = 1;
  for (int i = 0; i < count; ++i) {
    // A negative start puts the window out of reach, while a negative end leaves it open. One
    // window holding the current frame is enough to hide the character.
    const float from = hidden[i].from < 0.0f ? 16777216.0f : hidden[i].from;
    const float to = hidden[i].to < 0.0f ? 16777216.0f : hidden[i].to;
    if (IsInFrameWindow(from, to, currentMotionFrame_)) visible = 0;
  }
  SetShown(visible);
}

void CCharacter::OnListRefresh() {
  // The argument leaves out the camera test, so the view fade is told the character is visible
  // wherever the camera stands.
  Slot9(1);
  if (work_.reapplyMotion == 1) ReapplyMotion();
  for (int slot = 0; slot < CCast::GetModelSlotCount(); ++slot)
    for (int v = 0; v < GetModelVariantCount(slot); ++v)
      if (ModelObject* m = CCast::GetModel(slot, v)) m->ResetLocalMatrices();
  Slot11();
  TakeDrawnState();
}

void CCharacter::ReapplyMotion() {
  if (!work_.reapplyMotion) return;
  ModelObject* m = CCast::GetModel(GetMainModelSlot(), -1);
  if (!altUpdate_ && m && m->GetMotion() && hasCurrentAction_) {
    // Frame and motion are both read before StopMotion, as they are needed to resume at the same
    // place.
    const float frame = m->GetMotionFrame();
    CKmo* motion = m->GetMotion();
    m->StopMotion();
    // The running action's end, speed and blend; the motion resumes where it
    // was hidden.
    MotionPlayParams params;
    params.loop = loopFlag_ != 0;
    params.startFrame = 0.0f;
    // The words hold the bits of floats, so they are reinterpreted, not converted: 0x3F800000
    // means 1.0, where a conversion would give 1065353216.
    params.endFrame = std::bit_cast<float>(currentAction_.words[2]);
    params.speed = std::bit_cast<float>(currentAction_.words[3]);
    params.blendFrames = std::bit_cast<float>(currentAction_.words[4]);
    params.initialFrame = frame;
    m->PlayMotionEx(motion, params);
    m->SetMotionFrame(frame);
  }
  // Cleared even when there was nothing to restart, so the request is not tried again each frame.
  work_.reapplyMotion = 0;
}

void CCharacter::Draw(const Mat44& view, const Mat44& projection) {
  // A character that needs the shading pass is left to DrawPass3, whose test is the opposite one,
  // so its models are not drawn twice.
  if (!work_.shown || NeedsShadingPass()) return;
  DrawModels(view, projection);
  if (drawn_.spawned && !drawn_.outOfPlay && work_.overlay && !altUpdate_) DrawOverlay(view, projection);
}

void CCharacter::DrawPass3(const Mat44& view, const Mat44& projection) {
  if (work_.shown && NeedsShadingPass()) DrawModels(view, projection);
}

void CCharacter::DrawPass4(const Mat44&, const Mat44&) {}

void CCharacter::DrawModels(const Mat44& view, const Mat44& projection) {
  ComposeShading();
  CCast::Draw(view, projection);
  // The composed shading is taken away again after drawing, so it does not stay set beyond this
  // draw.
  ClearShading();
}

// ---- slow-down, impulse and movement sources ----

void CCharacter::StartSlowDown(float time, float factor, bool local) {
  // A local slow-down touches this character alone. Any other slows the stage, and only the
  // character the camera follows may start or cancel that.
  if (local) {
    work_.slowDownTimer = time;
    work_.slowDownFactor = factor;
  } else if (IsCameraTarget()) {
    StartSlowMotion(time, factor);
  }
}

void CCharacter::EndSlowDown(bool local) {
  if (local) {
    // The rest of this frame already runs at the full stage step; the object's time scales come
    // back in with the next Update.
    effectiveStep_ = StageScaledStep();
    work_.slowDownTimer = 0.0f;
    work_.slowDownFactor = 0.0f;
  } else if (IsCameraTarget()) {
    CancelSlowMotion();
  }
}

// Replaces a running impulse instead of adding to it. The decay is the share kept per full step: 1
// keeps it going, 0 spends it in a single step.
void CCharacter::SetImpulse(const Vec4& velocity, float decay) {
  work_.impulse = velocity;
  work_.impulseDecay = decay;
}

void CCharacter::SetKnockBack(const Vec4& velocity, float decay) {
  work_.knockBack = velocity;
  work_.knockBackDecay = decay;
}

void CCharacter::SetCarrier(CCharacter* carrier, float time) {
  work_.carrier = carrier;
  // The spawn number is stored along with the pointer, so that MoveWithWindows can tell this stay
  // on the stage from a later one.
  work_.carrierSerial = carrier ? carrier->GetSpawnSerial() : 0;
  work_.carryTimer = time;
}

// The carrier and the action's move windows are not touched, so both can still move the character
// afterwards.
void CCharacter::ClearMotionVectors() {
  work_.push = Vec4(0, 0, 0, 0);
  work_.velocity = work_.lastWorldMove = work_.homingBase = Vec4(0, 0, 0, 0);
  work_.previousRootPosition = Vec4(0, 0, 0, 0);
  work_.verticalVelocity = 0.0f;
  work_.knockBack = Vec4(0, 0, 0, 0);
  work_.knockBackDecay = 0.0f;
  work_.moveVelocity = work_.savedVelocity = work_.smoothedVelocity = Vec4(0, 0, 0, 0);
  work_.velocityMove = work_.commandMove = work_.impulse = work_.drift = Vec4(0, 0, 0, 0);
  work_.impulseWords[0] = work_.impulseWords[1] = 0;
}

// The record's list offsets only make sense against the image it came from, so both are set
// together. Neither is owned: reloading the table they come from calls for a new pair.
void CCharacter::SetActionRecord(const ActionEventRecord* record, const ActionImage& image) {
  actionRecord_ = record;
  actionImage_ = image;
}

const Vec4& CCharacter::GetTint(std::uint8_t* flag) const {
  if (flag) *flag = work_.tintFlag;
  return work_.tint;
}

// Sets the limits only; the gauges themselves take them at the next Spawn or refill.
void CCharacter::SetGaugeMaxima(float skill, float phase, float specialStart) {
  skillGaugeMax_ = skill;
  phaseGaugeMax_ = phase;
  specialGaugeStart_ = specialStart;
}

void CCharacter::SetPartGauge(int part, float value) {
  // A part number out of range is ignored. Part 0 carries the hit points.
  if (part >= 0 && part < kPartCount) parts_[part].current.Set(value);
}

bool CCharacter::GetLockOn(CCast** target, int* point) const {
  if (target) *target = work_.lockOnTarget;
  if (point) *point = work_.lockOnPoint;
  return work_.lockOnTarget != nullptr;
}

bool CCharacter::IsMainMotionEnding() const { return IsMotionEnding(GetMainModelSlot(), 0.0f, 0); }

// ---- program-wide values ----

int GetGlobalSubframeMode() { return g_subframeMode; }
void SetGlobalSubframeMode(int mode) { g_subframeMode = mode; }
int GetGlobalViewMode() { return g_viewMode; }
void SetGlobalViewMode(int mode) { g_viewMode = mode; }
int PeekSpawnSerial() { return g_spawnCounter; }

CCharacter* FilterCharacterCast(CCast* cast) {
  // The kind is tested first, and the dynamic cast then confirms the type. Null comes back when
  // either fails, so callers can pass any cast or null.
  if (!cast || !IsCharacterKind(cast->GetKind())) return nullptr;
  return dynamic_cast<CCharacter*>(cast);
}
const CCharacter* FilterCharacterCast(const CCast* cast) {
  if (!cast || !IsCharacterKind(cast->GetKind())) return nullptr;
  return dynamic_cast<const CCharacter*>(cast);
}

CCharacter* GetLocalPlayerCharacter() { return GetLocalPlayerCast(); }

// The viewed member is the party's camera target once a party is on the
// stage; before that the focus cast stands for the only member.
void SetPartyFocusCast(CCast* cast) { g_partyFocus = cast; }
void ResetViewedMember() {
  g_viewedSlot = 0;
  PartyResetCameraTarget();
}
void SelectViewedMember(int direction) {
  if (!PartyIsStarted()) return;
  // Only zero or not zero counts: -1 and 1 cycle the same way. The slot is read back afterwards so
  // that it matches the party's choice.
  PartyCycleCameraTarget(direction != 0);
  g_viewedSlot = PartyGetCameraTargetIndex();
}
int GetViewedMemberSlot() { return g_viewedSlot; }
namespace {
void ViewedMemberPoint(Vec4& out, bool bone) {
  if (PartyIsStarted() && PartyGetCameraTargetPoint(&out, bone)) return;
  // Without a party point, the focus cast's position is used whatever `bone` says, and without a
  // cast the origin.
  out = g_partyFocus ? *g_partyFocus->GetPosition() : Vec4(0, 0, 0, 1);
}
}  // namespace
void GetViewedMemberPosition(Vec4& out) { ViewedMemberPoint(out, false); }
void GetViewedMemberFocus(Vec4& out) { ViewedMemberPoint(out, true); }
void GetViewedMemberPoint(Vec4& out) { ViewedMemberPoint(out, g_viewPointFlag != 0); }
void SetViewPointFlag(int flag) {
  g_viewPointFlag = flag;
  // Passed on to the party as well, so that its camera target and GetViewedMemberPoint follow the
  // same flag.
  PartySetCameraTargetMode(flag != 0);
}
int GetViewPointFlag() { return g_viewPointFlag; }

bool IsCharacterAltUpdate(const void* object) {
  // Empty slots are null, so a null object would otherwise match one. The object is only compared,
  // never looked into.
  if (!object) return false;
  for (const void* slot : g_altUpdate)
    if (slot == object) return true;
  return false;
}

void CCharacter::SetAltUpdate(int on) {
  altUpdate_ = on;
  // The address entered is that of the CCast part, so IsCharacterAltUpdate has to be asked with a
  // CCast pointer.
  TrackAltUpdate(static_cast<const CCast*>(this), on != 0);
}
