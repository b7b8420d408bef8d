#pragma once
// The base of every fighter on a stage, player or enemy: a stage cast with a
// model set, a state machine, a brain that issues commands, part gauges (part
// 0 is the hit points), statuses, lock-on, movement sources and its own time
// step, owning the attack objects it spawns and the record of the hits it
// received.
//
// Everything a character does is one of its virtual operations, in one fixed
// order that the bodies deriving from it keep: first the cast's own table,
// then the character's. Operations that a later part of the character code
// fills are declared here with the least body that keeps a character alive on
// a stage.
#include <cstdint>
#include <vector>

#include "chara/chara_tables.h"
#include "chara/character_records.h"
#include "chara/combat_words.h"
#include "core/math.h"
#include "graphics/cvo3_ctrl.h"
#include "stage/attack.h"
#include "stage/cast.h"
#include "stage/damage_ctrl.h"
#include "stage/field_collision.h"

class CameraManager;
class CKcm;
class CKmo;
class CCharaActVoice;
struct VoiceSource;
class CBrainBase;
struct MotionPlayParams;
class CCamera;
class FacialController;
struct CharaData;
struct ModelSetup;

// A bone named for an effect: the model it is looked for in (type 1 to 4 and
// 6 to 8 an attached model, -1 the whole body, else the main model) and, once
// resolved, the model slot and bone that hold it (-1 when none does).
struct BoneRef {
  std::int32_t type = 0;
  std::uint32_t bone = 0;
  std::int32_t slot = -1;
  std::int32_t index = -1;
  std::uint8_t resolved = 0;
  std::uint8_t wholeBody = 0;
};

// The words of the state machine besides the work block's state, sub-state,
// times and counts: attack bookkeeping, hold inputs, air counts and the flags
// the entry and exit actions of the states set.
struct StateMachineWords {
  std::int32_t attackStartCount = 0;
  std::int32_t attackEntryCount = 0;
  std::int32_t chainStep = 0, savedChainStep = 0;
  std::int32_t holdFlags[2] = {};
  float holdAccumulators[2] = {};
  float holdThreshold = 80.0f;
  std::int32_t attackRoll = 0;
  std::int32_t airSpecialCount = 0;
  std::int32_t airJumpsLeft = 0;
  std::int32_t airJumpAllowance = 0;
  // Velocity blends toward the target speed, by stance.
  float accelBlend = 0.325f, decelBlend = 0.15f;
  // Per attack button: the step a held button adds this frame (-1 none) and
  // whether holding counts outside attacks.
  float holdSteps[2] = {-1.0f, -1.0f};
  std::int32_t holdEnabled[2] = {};
  float dashCharge = 0.0f;
  float verticalOffset = 0.0f;
  Vec4 hitPush = Vec4(0, 0, 0, 0);
  float hitPushScale = 1.0f;
  std::uint8_t airScaled = 0;
  std::uint8_t pullFlag = 0;
  std::uint8_t transformDrain = 0;
  std::uint8_t conditionFourteen = 0;
  std::uint8_t secondaryHold = 0;
  std::uint8_t motionEnded = 0;
  float driftRetention = 0.9f, pushRetention = 0.9f;
  float motionSpeedFactor = 1.0f;
  // The charge word the HUD and results read, and the charge levels.
  std::uint32_t chargeWord = 0;
  std::int32_t requestedChargeLevel = 0, releasedChargeLevel = 0;
  float keptChargeValue = 0.0f;
};

// What one action plays: a motion per model slot (slot 2 the body, slot 1 the
// secondary model, slots 4 to 16 the parts), its camera motion, its row and
// event record, and the row's flag and play words.
struct ActionMotionSet {
  const CKmo* slots[17] = {};
  const CKcm* camera = nullptr;
  const ActionRow* row = nullptr;
  const ActionEventRecord* events = nullptr;
  std::int32_t words[7] = {};
};

class CCharacter : public CCast {
 public:
  static constexpr int kPartCount = 8;
  static constexpr int kStatusCount = 10;
  static constexpr int kStatusKinds = 6;
  static constexpr int kTimedEffects = 96;
  static constexpr int kVoiceRecords = 16;
  static constexpr int kAttachSlots = 17;
  static constexpr int kStickHistory = 20;
  static constexpr int kStatusCounters = 18;
  static constexpr int kTimedStatusRecords = 32;
  static constexpr int kAttackCapacity = 20;
  static constexpr int kDamageCapacity = 64;
  static constexpr float kNoStickAngle = -100.0f;

  using DespawnCallback = void (*)(std::intptr_t user, int argument);

  CCharacter();
  ~CCharacter() override;

  // ---- the cast's table, kept or overridden (order 0 to 62) ----
  void Init() override;
  void Release() override;
  void Update(float step) override;
  void EvaluateMotions(int frameOption) override;  // the model motion step (UpdateModels)
  void ApplyPoses() override;                      // PoseModels
  void Animate() override;
  void Slot9(int skipCameraTest) override;  // UpdateVisibility
  void OnListRefresh() override;            // ResetPose
  void Draw(const Mat44& view, const Mat44& projection) override;
  void DrawPass3(const Mat44& view, const Mat44& projection) override;  // DrawAgain
  void DrawPass4(const Mat44& view, const Mat44& projection) override;  // DrawExtra
  void SetPositionWithCollision(const Vec4& position) override;         // MoveWithCollision
  void MoveTo(const Vec4& position) override;
  bool ReceiveHit(CCast* attack, const Vec4& point, std::int32_t hitBits) override;
  float GetLastDamage() const override;  // GetPendingDamage
  void PostPass() override;
  void TestInView(const CCamera& camera, float range, bool* hidden, bool* side, float* distance) const override;
  bool IsCountdownOver() const override;  // IsDrawable: false while the hide timer runs
  int GetHitPartCount() const override;   // GetPartCount
  int GetHitShapeCount(int part) const override;
  int GetHitShapeKind(int part, int n) const override;
  const HitPartTable* GetHitPartTable() const override;  // GetPartsBlock
  bool IsGaugePositive(int part) const override;         // IsPartAlive
  const void* GetTargetPointTable() const override;
  const void* GetTargetPointEntry(int i) const override;
  int GetTargetPointCount() const override;
  float GetGauge(int part) const override;  // GetPartGauge

  // ---- the character's own table (order 63 to 217) ----
  virtual void AnimateAgain();  // the animate pass a second time in the table
  virtual void ReapplyMotion();
  virtual void DrawModels(const Mat44& view, const Mat44& projection);
  virtual void DrawOverlay(const Mat44&, const Mat44&) {}
  virtual void Spawn();
  virtual void Reset();
  virtual void ResetKeepGauges();
  virtual void ClearRuntimeState();
  virtual void RefillGauges();
  virtual void StopAllCharacterEffects(int kill);
  virtual void EnterState(int state, int subState);
  virtual void StartScriptedWalk() {}
  virtual void StopScriptedWalk() {}
  virtual void OnEventCue(int, int, int, int, int, int) {}
  virtual void SetUpVoice();
  // The voice player speaks the cue; once it started, the caption of the
  // text key (game text table 5) shows for 150 frames.
  virtual bool PlayVoiceWithCaption(int cue, int priority, const char* textKey);
  virtual bool PlayVoice(int kind, int priority, int flag);
  virtual bool PlayVoiceOfSet(int set, int priority);
  virtual void OnAttackHit(CCast* target, CAtkObj* attack);
  virtual int GetMainModelSlot() const { return 2; }
  virtual int GetModelSlotB() const;
  virtual int GetModelSlotA() const;
  virtual int GetExtraModelSlot() const { return -1; }
  virtual void SetDisplayedModelSlot(int slot) { work_.displayedModelSlot = slot; }
  virtual void SpareHook(int, int, int) {}
  virtual void Despawn(int argument);
  virtual void SetShown(int shown);
  virtual void SpareHookB(int, int) {}
  virtual bool IsOutOfPlay() const;
  virtual float GetSpecialCost() const { return 0.0f; }
  virtual float GetSpecialCostBase() const { return 0.0f; }
  virtual void AddToPartGauge(int part, float amount);
  virtual void AddSkillGauge(float amount);
  virtual void AddSpecialGauge(float amount);
  virtual void AddPoise(float amount);
  virtual void AddPhaseGauge(float amount);
  virtual bool IsQueryFlagA() const { return false; }
  virtual bool IsQueryFlagB() const { return false; }
  virtual bool IsQueryFlagC() const { return false; }
  virtual void SetAltUpdate(int on);
  virtual int GetDefeatRecordRank() const { return -1; }
  // A positional sound (merged requests) and one started at once whose voice
  // index can be stopped; the character the camera follows is heard without
  // a position.
  virtual int PlaySound3D(int cue, int mode, const Vec4* position, const Vec4* second);
  virtual int PlaySound3DAlt(int cue, int mode, const Vec4* position, const Vec4* second);
  // An effect bound to the main model slot, on node `bone` (-1 the model's
  // place); `keep` keeps it through a stage-wide effect stop.
  virtual EffectHandle SpawnModelEffect(int effect, int bone, int keep);
  virtual EffectHandle SpawnEffect(int effect, const Vec4& position, const Vec4* rotation, const Vec4* scale);
  virtual void StopEffect(EffectHandle handle, int kill);
  virtual bool CmdSetPosition(const Vec4& position);
  virtual bool CmdGetPosition(Vec4* out) const;
  virtual bool CmdSetRotation(const Vec4& rotation);
  virtual bool CmdGetRotation(Vec4* out) const;
  virtual bool CmdSetScale(const Vec4& scale);
  virtual bool CmdGetScale(Vec4* out) const;
  virtual void Think();
  virtual CCharacter* FindAttackTarget(float range, float angle, bool flag);
  virtual void ResetStats(int useScaling);
  virtual void OnShown() {}
  virtual CCharacter* GetPartnerCharacter() const { return nullptr; }
  virtual const void* GetCommonAttackTable() const { return nullptr; }
  virtual bool ClearState();
  virtual bool SetNeutral();
  virtual bool RequestStateNine();
  virtual bool RequestBitOne();
  virtual void RequestMove(const Vec4& direction);
  virtual bool RequestStrafe(int subState);
  virtual bool RequestTurn(const Vec4& direction);
  virtual bool LockOn(CCharacter* target);
  virtual bool ReleaseLockOn();
  virtual bool RequestDash();
  virtual bool RequestJump();
  virtual bool RequestHold(int button);
  virtual bool RequestAttack(int input);
  virtual bool ForceState(int state, int subState);
  virtual bool RequestStateEight();
  virtual bool RequestStateTen(int subState);
  virtual bool RequestStateEleven(int subState);
  virtual void RequestPush(const Vec4& direction, float speed);
  virtual void RequestStep(const Vec4& direction);
  virtual bool Struggle();
  virtual void RequestRemoval();
  virtual bool GetHomingSpeed(float* speed) const;
  virtual bool GetAirCarryFactor(float* factor) const;
  // May the character turn now; an attack's window may give a limited step.
  virtual bool CanTurn(float* step, int* limited) const;
  virtual bool CanChangeState(int state, int subState) const;
  virtual bool FindNextAttack(int code, int* table, int* row, int* column, int* chain, float* cost = nullptr) const;
  virtual bool CanStartStateEight() const;
  virtual bool CanStartPairSpecial() const { return false; }
  virtual bool CanRequestBitOne() const { return false; }
  virtual void SetIdle();
  virtual void SetIdleAlt();
  virtual void ChangeState(int state, int subState, CameraManager* camera, int cause, int keep);
  virtual void OnStateEntered(int, int) {}
  virtual void SetStance(int stance);
  virtual void LeaveState(int oldState, int newState, int keep);
  virtual void ResetMotionEffects(int actionChanged);
  virtual bool HasActionMotion(int row) const;
  virtual bool HasActionCamera(int row) const;
  virtual bool HasStateMotion(int state, int subState) const;
  virtual bool HasStateCamera(int state, int subState) const;
  virtual void PlayStateAction(int state, int subState, int keep, CameraManager* camera);
  virtual void UpdateTimers();
  virtual void UpdateStatusEffects();
  virtual void ApplyPendingDamage();
  virtual void UpdateGauges();
  virtual void UpdateTurning(float step);
  virtual void IntegrateVelocity();
  virtual void UpdateLockOn();
  virtual void UpdateState();
  virtual int UpdateStateNine() { return -1; }
  virtual void OnSpecialAttackStart() {}
  virtual void UpdateMotionEffects();
  virtual void ClearExtraMove();
  virtual void UpdateMotionEvents();
  virtual void UpdateLocomotion();
  virtual void UpdateFallSpeed();
  virtual void RecoverFallOut();
  virtual void AltUpdate();
  virtual void UpdateHoldInputs();
  virtual bool ContinueCombo(int finishCurrent);
  virtual float GetHoldEndFrame(float motionStep) const;
  // Spawns melee entry `index` of the running attack as an attack object of
  // `kind` living `life` frames; `out` receives it.
  virtual void SpawnMeleeAttack(int kind, int index, float life, int source, CAtkObj** out);
  // Fires shot entry `index`; `value` goes to the shot pool.
  virtual void FireShot(int index, int value);
  virtual bool IsNotHittable(int attackKind) const;
  virtual float GetDamageTakenRate() const;
  virtual float GetAttackDownFactor() const;
  virtual float GetAttackPower(int attackKind) const;
  virtual float GetDefencePower() const;
  virtual float GetStepTimes4() const { return 4.0f * effectiveStep_; }
  virtual bool GetShotOrigin(int entry, Vec4* origin, Vec4* direction) const;
  // The attachment count (the cast's own slot count is CCast::GetModelSlotCount).
  virtual int GetModelSlotCount() const { return 8; }
  virtual int GetAttachedModelSlot(int attachment) const;
  virtual bool IsAttachmentShown(int attachment) const;
  virtual Mat44* GetAttachMatrix(int attachment);
  virtual int GetKindConstant() const { return 5; }
  virtual void* GetSpareObject() const { return nullptr; }
  virtual void* GetSpareObjectB() const { return nullptr; }
  virtual void BindDataTables();
  virtual void ApplyScaleEntries(std::uint32_t key);
  virtual int GetPendingLinkValue() const;
  virtual void CheckLinkTriggers();
  // Takes ready entry `entry` once (its parameter to `parameter`); false
  // when the entry is not ready.
  virtual bool UseLinkEntry(int entry, int* parameter);
  virtual FacialController* GetFacialController() const { return nullptr; }
  virtual bool IsFacialActive() const { return false; }
  virtual void SetAimPoints(const Vec4& a, const Vec4& b);
  virtual void UpdateGlow();
  virtual void UpdateViewFade(int visible, int flag, float eyeDistance);
  virtual float GetCriticalRate() const { return criticalRate_; }
  virtual void ApplyPendingPhase() {}
  virtual void SetPhase(int) {}
  virtual void StepPhaseBack() {}
  virtual void GetVoiceEmitter(void* emitter) const;
  virtual bool GetAttachPointMatrix(int point, Mat44* out) const;
  virtual void SetPartOption(int, int) {}
  virtual int GetPartOption(int) const { return 0; }
  virtual bool IsReactionSuppressed() const { return TestStatusBit(9); }
  virtual void SpawnCharacterEffect(int) {}
  // Resolves a bone reference to the model slot and bone that hold it.
  void ResolveBoneRef(BoneRef* ref) const;
  // An effect of `cast` (null: this character) bound to `node` of its model
  // `slot`, or at the character's place without a node; -1 for a negative
  // effect, without the effect host or when the node is missing.
  EffectHandle SpawnCastEffect(int effect, CCast* cast, int slot, const char* node);

  // ---- what the cameras ask of a character ----
  // After the table: the cameras' scripted characters in the camera tests
  // answer these themselves.
  virtual float GetHitPoints() const { return parts_[0].current.Get(); }
  virtual int GetClassWord() const { return 0; }
  virtual bool IsInState(int state, int subState) const;
  virtual bool GetLockOn(CCast** target, int* point) const;
  virtual void GetTargetPoint(int index, Vec4& out) const;
  virtual float GetMainMotionFrame() const { return currentMotionFrame_; }
  virtual bool IsMainMotionEnding() const;
  // Index of the part whose id is `key`; -1 when no part has it.
  virtual int FindGauge(std::uint32_t key) const;
  // Index of the named bone of the main model; -1 when absent.
  virtual int FindJoint(const char* name) const;
  // World matrix of a bone of the main model; nothing below index 0.
  virtual void GetJointMatrix(Mat44& out, int joint) const;
  // The part id target point i is linked to; false when it has none.
  virtual bool GetPointGaugeKey(int index, std::uint32_t* key) const;
  // Position and rotation of the character's scene placement.
  virtual void GetScenePlacement(Vec4& position, Vec4& rotation) const;
  virtual void PublishLockTarget(const Vec4& point, std::uint32_t gaugeKey);

  // ---- the collision sweep of a move ----
  // Resolves the move from query.start toward query.end: the corrected
  // position and the contact bits (kFieldHitGround, kFieldHitWall,
  // kFieldHitCeiling); optionally the floor and wall attributes and the last
  // wall's normal and surface point (outWall[0], outWall[1]).
  std::uint32_t SweepMove(const SweepQuery& query, Vec4* outPosition, int* outGroundAttribute,
                          std::uint32_t* outWallAttribute, std::uint32_t wallFilter, Vec4* outWall,
                          bool withGimmicks) const;
  // kFieldHitGround when the segment reaches the floor. With a normal wanted
  // the floors are swept; without, the floor height is read under its ends.
  std::uint32_t SweepGroundContact(const SweepQuery& query, Vec4* outPoint, Vec4* outNormal,
                                   std::uint32_t* outAttribute, bool withGimmicks) const;
  std::uint32_t SweepWalls(const SweepQuery& query, Vec4* outPoint, Vec4* outNormal, std::uint32_t* outAttribute,
                           std::uint32_t wallFilter, bool withGimmicks) const;
  // The floor height under a point; the lowest float without a floor.
  float GroundHeightBelow(const Vec4& point, int* outAttribute, bool withGimmicks) const;
  // 0 none yet this frame, 1 ground, 2 air: written by the move, made the
  // stance by the post pass.
  int GetPendingStance() const { return work_.pendingStance; }

  // ---- gauges, buffs and status switches ----
  static constexpr float kSkillGaugeCap = 100.0f;
  // What an item use or a form change gives: four (value, time) buffs
  // (attack, defence, speed, pending-damage step) and a guard time.
  struct BuffRecord {
    float buffs[4][2];
    float guardTime;
  };
  void RefillPartGauge(int part);
  void SetAllPartGaugeMax(float value);
  void SetPartGaugeFraction(int part, float fraction);
  void AddPartGaugeFraction(int part, float fraction);
  void SetHitPoints(float value);
  void SetMaxHitPoints(float value) { maxHitPoints_ = value; }
  float GetHitPointPercent() const;
  float GetHitPointRatio() const;
  bool IsHitPointsFull() const;
  void SetSkillGauge(float value);
  float GetSkillGaugeMax() const { return skillGaugeMax_; }
  bool IsSkillGaugeFull() const;
  void SetSpecialGauge(float value);
  float GetPhaseGaugeMax() const { return phaseGaugeMax_; }
  float GetPoise() const { return poise_; }
  void SetPoise(float value) { poise_ = value; }
  float GetPoiseMax() const { return poiseMax_; }
  float GetMoveSpeed() const { return moveSpeed_; }
  void SetUndying(int on) { work_.undying = on; }
  void ApplyBuffs(const BuffRecord& record);
  void ClearBuffs();
  float GetBuffValue(int n) const { return n >= 0 && n < 4 ? buffs_[n].value : 0.0f; }
  float GetBuffTime(int n) const { return n >= 0 && n < 4 ? buffs_[n].time : 0.0f; }
  // Switches status n on for its fixed duration (statuses 0, 1, 3 and 5 are
  // not switched on here); ClearStatus switches it off.
  void ApplyStatus(int n);
  void ClearStatus(int n);
  void ClearStatusBitOnly(int n);
  float GetStatusTimer(int n) const { return n >= 0 && n < kStatusCount ? statusTimers_[n] : 0.0f; }
  void SetStatusTimer(int n, float t) {
    if (n >= 0 && n < kStatusCount) statusTimers_[n] = t;
  }
  float GetStatusImmunity(int n) const { return n >= 0 && n < kStatusKinds ? work_.statusImmunity[n] : 0.0f; }
  // The periodic status damage of the frame, applied with the pending hits.
  float GetStatusDamage() const { return work_.statusDamage; }
  // The ability bytes that the parameter row sets (`ResetStats`) are the
  // status counters: every hit, gauge and drain rule reads this one store.
  bool TestAbilityFlag(int n) const { return GetStatusCounter(n) > 0; }
  int GetChargeState() const { return chargeState_; }
  // Clocks of the frame.
  float GetSpawnClock() const { return work_.timerFloats[0]; }
  // The running clock counts up from the spawn; a hand-over carries it and a
  // partner switch starts it over.
  void SetRunningClock(float frames) { work_.timerFloats[0] = frames; }
  float GetThinkBlockTimer() const { return work_.thinkBlockTimer; }
  void SetThinkBlockTimer(float frames) { work_.thinkBlockTimer = frames; }
  float GetDefeatTime() const { return work_.defeatTime; }
  float GetElapsedEffective() const { return work_.elapsedEffective; }
  float GetElapsedStage() const { return work_.elapsedStage; }
  void SetPoiseDelays(float regen1, float regen2, float refill) {
    work_.poiseRegenDelay[0] = regen1;
    work_.poiseRegenDelay[1] = regen2;
    work_.poiseRefillDelay = refill;
  }
  float GetPoiseBreakTimer() const { return work_.poiseBreakTimer; }
  void SetPoiseBreakTimer(float t) { work_.poiseBreakTimer = t; }
  int GetHitSeriesCount() const { return work_.hitSeriesCount; }
  // Frames since the last hit that counted toward the hit series.
  float GetTimeSinceHit() const { return work_.timerFloats[1]; }
  void SetHitSeries(int count, float timer) {
    work_.hitSeriesCount = count;
    work_.timerFloats[1] = timer;
  }

  // ---- the per-frame state logic ----
  bool IsActionMotionFinished(float lookahead) const;
  // Sub-states 0 to 6 of the defeated state; `ended` is this frame's
  // motion-ended value. The next sub-state or -1.
  int UpdateDefeatState(bool ended);
  // State 3: the attack's frame passes, holds, combos and its end.
  void UpdateAttackState(bool ended, bool ground);
  // The form change of the event state (sub-states 6 and 7) that the
  // playable bodies run as their state-nine step; always -1.
  int UpdateEventState();
  float GetFacingAlignment() const { return facingAlignment_; }
  // The running attack's frame passes and queries the state logic asks
  // (hit-stop, melee, shot and impulse events, facing the lock-on target,
  // whether the combo is at its end), the revival reset and the paired
  // special.
  void StartHitStopEvents();
  void SpawnMeleeAttacks();
  void FollowMeleeAttacks();
  void FireDueShots();
  void ApplyImpulseEvents();
  void FaceLockOnTarget();
  bool IsComboAtEnd() const;
  void OnRevived();
  // State 8: the special two partners play together. The side the camera
  // follows leads it and places and steps its partner; `ended` is the
  // latched motion-ended flag.
  void UpdatePairedSpecial(bool ended);
  // The stage's focus blur centred on this character, ended with a state
  // change or when its effects stop.
  void StartFocusBlur();
  void EndFocusBlur();
  bool IsFocusBlurOn() const { return focusBlur_ != 0; }
  // The stage's scenery tinted toward a colour while this character's
  // special runs; restored (over 10 frames) by a state change or when its
  // effects stop.
  void SetStageTint(const Vec4& colour, float frames);
  void RestoreStageTint();
  bool IsStageTinted() const { return stageTint_ != 0; }
  EffectHandle GetPairedSpecialEffect() const { return pairedSpecialEffect_; }

  // ---- movement, gravity, links and scale entries ----
  // The jump and fall velocity (x, z and the vertical velocity) and the
  // vertical offset gravity lowers.
  Vec4 GetFallVelocity() const;
  void SetFallVelocity(const Vec4& v);
  float GetVerticalOffset() const;
  void SetVerticalOffset(float v);
  const Vec4& GetLastGroundedPosition() const { return work_.lastGroundedPosition; }
  bool HasFallenOut() const { return work_.fallOut != 0; }
  void SetReleaseFlag(int on) { work_.releaseFlag = on; }
  float GetStateSpeedScale(int state, int subState) const;
  void UpdateAttackSpeedWindows();
  // The factor of the action's speed-factor window (1.0 without one) and
  // whether a window of `kind` of the running attack applies now.
  float GetSpeedFactorWindow() const;
  // A timed window of `kind` of the running attack that applies (with
  // `containing`: holds the current frame), optionally of one second value
  // and key; its value and second value.
  bool FindWindow(int kind, float* value = nullptr, int* second = nullptr, bool containing = true, int secondFilter = 0,
                  bool useSecond = false, std::uint32_t key = 0, bool useKey = false) const;
  bool FindArmourWindow(float* codeAndLevel) const;
  // A move-to-point window whose start the motion reached this frame: the
  // anchor's point (snapped to the ground below when asked) and the offset.
  bool GetMoveToPointWindow(Vec4* point, Vec4* offset) const;
  // The threshold (frames) of the first hold record of the running attack
  // that applies; 99999 without one.
  float GetHoldRecordValue() const;
  void ApplyArmour(int code, float level);
  void CheckLinkWindow(const CCharacter* other);
  // The shake of the drawn model: offset v, flipping and shrinking over
  // `time` frames.
  void SetPushVector(const Vec4& v, float time);
  const Vec4& GetHitShakeOffset() const { return work_.hitShakeOffset; }
  float GetHitShakeTimer() const { return work_.hitShakeTimer; }
  void ApplyBodyScale(bool on);
  void ResetScaleEntries();
  bool IsBodyScaled() const { return bodyScaled_ != 0; }
  void LoadLinkDefs();
  void ClearLinks();
  void MarkLinkTriggered(int entry);
  void ClearLinkTriggers();
  bool IsLinkTriggered(int entry) const;
  const LinkBlock& GetLinks() const { return links_; }
  // The character whose link entries an enemy's triggers look at.
  CCharacter* GetLinkPartner() const;
  // The two chain-code flags: whether the first entry of either button
  // class's attack chain group holds a record of kind 14 (first) or 15
  // (second).
  void ScanChainCodes();
  bool GetChainCodeFlag(int i) const { return i >= 0 && i < 2 && chainCodeFlags_[i] != 0; }
  struct AttackQueue {
    std::int32_t queued[2];
    const AttackChainRecord* current;
  };
  void GetAttackQueue(AttackQueue* out) const;
  // The last hit taken came from a player character.
  bool IsAttackerPlayer() const;
  // The root samples of the main model.
  void SampleRootMotion();
  Mat44 ResampleRootMotion();
  void ApplyActionPlacement(const ActionEventRecord* record);
  const Vec4& GetRootPosition() const { return work_.rootPosition; }
  const Vec4& GetRootFacing() const { return work_.rootFacing; }

  // ---- lifecycle and frame helpers (not in the table) ----
  // The model motion step of the frame: the motion step from the time scales,
  // slow-down and hold window, then the pose slots' motions.
  void UpdateModels(float step);
  // Steps of the frame update that the later parts of the character fill.
  void RunStanceEvents();
  void RunFadeAndFlagEvents();
  // Keeps the last gauge snapshot event reached this frame with the special
  // gauge of that moment (none: null and 0).
  void TakeGaugeSnapshot();
  const void* GetGaugeSnapshot(float* gauge) const {
    if (gauge) *gauge = combat_.gaugeSnapshotValue;
    return combat_.gaugeSnapshotEvent;
  }
  void UpdateTimedEffects(float step);
  void UpdateCharge(float step);
  void UpdateBuffs(float step);
  void UpdateNoKnockUpWindow();
  void RunPartRestoreEvents();
  void RunMaterialEvents();
  void RunWarpEvents();
  void RunPartVisibilityEvents();
  void SetPartBroken(int part, bool broken);
  Vec4 GetCarrierFollowMove() const;
  void StepMotions(float motionStep);
  void UpdateLeaveFade();
  void StepRimRamp();
  void StepFade();
  void ComposeShading();
  void ClearShading();
  bool NeedsShadingPass() const;
  // Copies what the draw reads of the update-pass words (taken in the late
  // update, which never runs beside the draw).
  void TakeDrawnState();
  void StopVoiceNow(int handle);
  void ResetBlocks();
  void InitMembers();
  void Setup(const BodySetupRecord* record);
  void SetBrain(CBrainBase* brain);
  CBrainBase* GetBrain() const { return work_.brain; }
  void StartSlowDown(float time, float factor, bool local);
  void EndSlowDown(bool local);
  void SetImpulse(const Vec4& velocity, float decay);
  void ClearMotionVectors();
  void KeepMotionFrame();
  void SetFrameWrapRule(std::uint8_t rule) { work_.frameWrapRule = rule; }
  bool IsCameraTarget() const;
  bool HasModels() const { return CCast::GetModelSlotCount() > 0; }
  void SetDespawnCallback(DespawnCallback callback, std::intptr_t user);
  static void HitCallback(CCast* owner, CCast* target, CAtkObj* attack);

  // ---- accessors every part of the character code uses ----
  bool IsAltUpdate() const { return altUpdate_ != 0; }
  float GetMaxHitPoints() const { return maxHitPoints_; }
  bool IsDefeated() const { return GetHitPoints() <= 0.0f; }
  std::uint32_t GetCharaHash() const { return work_.nameKey; }
  void SetCharaHash(std::uint32_t key) { work_.nameKey = key; }
  int GetState() const { return work_.state; }
  int GetSubState() const { return work_.subState; }
  int GetSpawnedFlag() const { return work_.spawned; }
  void SetSpawned(int spawned) { work_.spawned = spawned; }
  int GetSpawnSerial() const { return work_.spawnSerial; }
  int GetShown() const { return work_.shown; }
  bool TestStatusBit(int n) const { return n >= 0 && n < 64 && (statusBits_[n >> 5] >> (n & 31) & 1u) != 0; }
  void SetStatusBit(int n) {
    if (n >= 0 && n < 64) statusBits_[n >> 5] |= 1u << (n & 31);
  }
  std::int8_t GetStatusCounter(int n) const { return n >= 0 && n < kStatusCounters ? statusCounters_[n] : 0; }
  void SetStatusCounter(int n, std::int8_t v) {
    if (n >= 0 && n < kStatusCounters) statusCounters_[n] = v;
  }
  bool TestFlagB(int bit) const { return (work_.flagB >> bit & 1u) != 0; }
  void SetFlagB(int bit) { work_.flagB |= 1u << bit; }
  void ClearFlagB(int bit) { work_.flagB &= ~(1u << bit); }
  void ClearModeBit(int n) { work_.modeBits &= ~(1u << (n + 2)); }
  // The two request bits below the mode bits (0 a form change, 1 a partner
  // switch).
  void SetModeBitRaw(int bit) { work_.modeBits |= 1u << bit; }
  bool TestModeBit(int n) const { return (work_.modeBits >> (n + 2) & 1u) != 0; }
  float GetEffectiveStep() const { return effectiveStep_; }
  float GetStageStep() const { return stageStep_; }
  int IsFrozen() const { return frozen_; }
  void SetInvincibleTime(float frames) { work_.invulnerableTimer = frames; }
  void SetCarrier(CCharacter* carrier, float time);
  CCharacter* GetCarrier() const { return work_.carrier; }
  void SetKnockBack(const Vec4& velocity, float decay);
  const Vec4& GetKnockBack() const { return work_.knockBack; }
  const Vec4& GetImpulse() const { return work_.impulse; }
  const Vec4& GetCommandMove() const { return work_.commandMove; }
  const Vec4& GetMoveVelocity() const { return work_.moveVelocity; }
  void SetMoveVelocity(const Vec4& v) { work_.moveVelocity = v; }
  std::uint32_t GetRequestBits() const { return work_.requestBits; }
  void SetRequestBits(std::uint32_t bits) { work_.requestBits |= bits; }
  float GetMotionSpeed() const { return work_.motionSpeed; }
  void SetMotionSpeed(float speed) { work_.motionSpeed = speed; }
  float GetPreviousMotionFrame() const { return previousMotionFrame_; }
  void SetMainMotionFrames(float previous, float current);
  const Vec4& GetTint(std::uint8_t* flag) const;
  float GetHideTimer() const { return work_.hideTimer; }
  void SetHideTimer(float frames) { work_.hideTimer = frames; }
  float GetSlowDownTimer() const { return work_.slowDownTimer; }
  float GetSlowDownFactor() const { return work_.slowDownFactor; }
  CameraManager* GetCameraManager() const { return work_.cameraManager; }
  void SetCameraManager(CameraManager* manager) { work_.cameraManager = manager; }
  void SetActionRecord(const ActionEventRecord* record, const ActionImage& image);
  const ActionEventRecord* GetActionRecord() const { return actionRecord_; }
  void SetMotionYawStep(float yaw) { motionYawStep_ = yaw; }
  void SetUsesMotionYaw(int on) { work_.usesMotionYaw = on; }
  bool UsesMotionYaw() const { return work_.usesMotionYaw != 0; }
  int GetThinkLock() const { return work_.thinkLock; }
  const CharaData* GetCharaData() const { return charaData_; }
  void SetCharaData(const CharaData* data) { charaData_ = data; }
  float GetSkillGauge() const { return skillGauge_; }
  float GetSpecialGauge() const { return specialGauge_; }
  float GetPhaseGauge() const { return phaseGauge_; }
  void SetGaugeMaxima(float skill, float phase, float specialStart);
  void SetStatusResistance(float value) { statusResistance_ = value; }
  float GetStatusThreshold(int n) const { return n >= 0 && n < kStatusKinds ? work_.statusThresholds[n] : 0.0f; }
  float GetStatusBuildUp(int n) const { return n >= 0 && n < kStatusKinds ? work_.statusBuildUps[n] : 0.0f; }
  void SetPartGauge(int part, float value);
  float GetPartMaximum(int part) const;
  void SetPartMaximum(int part, float value);
  int GetStance() const { return work_.stance; }

  // ---- attacks, hits and timed effects ----
  // The reaction of the frame's hits: -1 stagger forced, 0 normal, 1 armoured.
  void ApplyHitReaction(int mode);
  float GetDamageMultiplier() const { return 1.0f; }
  // 1 - min(0.6 + the damage-scale value, 1): the share of a guarded hit taken.
  float GetDamageScale() const;
  void SetElements(int attack, int weak, int resisted) {
    combat_.attackElement = attack;
    combat_.weakElement = weak;
    combat_.resistedElement = resisted;
  }
  int GetAttackElement() const { return combat_.attackElement; }
  void SetNoDamage(std::int16_t on) { combat_.noDamage = on; }
  void SetHitLock(std::int32_t on) { combat_.hitLock = on; }
  void SetDeathCallback(void (*callback)(void*, int), void* argument) {
    combat_.deathCallback = callback;
    combat_.deathArgument = argument;
  }
  const DealtHitRecord& GetDealtHits() const { return combat_.dealtHits; }
  int GetAttackLanded() const { return combat_.attackLanded[0]; }
  void ClearAttackLanded() { combat_.attackLanded[0] = combat_.attackLanded[1] = 0; }
  float GetPendingCameraImpulse() const { return combat_.pendingCameraImpulse; }
  int GetHitDirectionClass() const { return combat_.hitDirectionClass; }
  int GetRecoveryCounterFlag() const { return combat_.recoveryCounter; }
  CCharacter* GetLastAttacker() const { return combat_.lastAttacker; }
  CCharacter* GetGuardedBy() const { return combat_.guardedBy; }
  void ClearGuardedBy() { combat_.guardedBy = nullptr; }
  void PushStickAngle(const Vec4& stick);
  // Status build-up of the frame's hits (statuses 2 and 4 only) and the
  // chance statuses 0, 3 and 5 of the received-hit record.
  void AddStatusBuildUp(int status, float amount);
  void RollHitStatuses();
  void StartStatus(int status, float frames);
  float GetStatusTime(int status) const { return GetStatusTimer(status); }
  // Starts or refreshes the timed effect of a definition key.
  void ApplyTimedEffect(std::uint32_t key);
  // True when a timed effect of the kind runs; the factor is 1 + the sum of
  // (value - 1) over them, at least 0.1.
  bool SumTimedEffect(int kind, float* factor) const;
  const TimedEffectRecord& GetTimedEffectRecord(int i) const { return combat_.timedEffects[i]; }
  void ShowBuffIcons() const;
  // The attack chain records of the running attacks (chain 0 class A, 1
  // class B) and which of them runs now (-1 none).
  AttackChainRecord& EditChainRecord(int chain) { return combat_.chains[chain & 1]; }
  void SetCurrentChain(int chain) { combat_.currentChain = chain; }
  static int AttackSkillSlot(int input) { return input >= 17 && input <= 20 ? input - 17 : -1; }
  int GetSkillLevel() const { return skillLevel_; }
  void SetSkillLevel(int level) { skillLevel_ = level; }
  std::int32_t GetLevelWord() const { return levelWord_; }
  std::int32_t GetRewardValue() const { return rewardValue_; }
  bool TestChainCondition(int type, bool skip) const;
  bool IsInCancelWindow() const;
  // The melee and shot passes' pieces: whether an entry's conditions hold,
  // the first applicable shape of a melee entry, the charge factor of the
  // power, the status build-up of the frame's windows, and where a melee
  // shape's anchor lies (false when not on a bone).
  bool EntryApplies(const std::int32_t* entry) const;
  const std::uint8_t* PickShapeRecord(const std::uint8_t* melee) const;
  float GetChargeFactor() const;
  void GetBuildUpFromWindows(int level, float* out) const;
  bool MeleeAnchor(int attach, std::uint32_t bone, const float* offset, Vec4* out, Mat44* boneMatrix) const;
  float GetMainMotionSpeed() const;
  CAtkObj* GetObjectHandle(int i) const {
    return i >= 0 && i < CombatWords::kObjectHandles ? combat_.objects[i] : nullptr;
  }
  float GetChargeGauge() const { return combat_.chargeGauge; }
  // The party's link words: the action category bits with the link group
  // and pair exclusions, and the link level it asks for this frame.
  std::uint32_t GetChargeWord() const { return sm_.chargeWord; }
  void SetChargeWord(std::uint32_t word) { sm_.chargeWord = word; }
  void SetRequestedChargeLevel(int level) { sm_.requestedChargeLevel = level; }
  int GetChargeLevel() const { return combat_.chargeLevel; }
  int GetArmourCode() const { return combat_.armourCode; }

  // ---- model-slot visibility and attach accessors ----
  // The shown byte of model slot s (0 outside the 17 slots).
  std::uint8_t IsModelSlotShown(int slot) const;
  void SetModelSlotShown(int slot, std::uint8_t shown);
  // 1 for the head, body and accessory slots; for the attachment slots the
  // default of their attach record, else 0.
  std::uint8_t GetDefaultModelSlotShown(int slot) const;
  // True for mode -1 (no attachment needed), else the shown byte of the
  // mode's model slot.
  bool IsAttachModeShown(const std::int32_t* mode) const;
  // Whether an attack of attach mode `mode` can use bone `boneKey` (0: any).
  bool CanAttach(int mode, std::uint32_t boneKey) const;
  Mat44* GetHeadMatrixPtr() { return &attachMatrices_[0]; }
  void SetYaw(float yaw) { rotation_.y = yaw; }
  // Under the alternate update the alternate placement, else the cast's.
  void GetPlacement(Vec4* position, Vec4* rotation) const;
  // Feeds of the HUD's lock-on display and target panel.
  void PublishLockOnFlag() const;
  void PublishTargetPanel(const Vec4& position, std::int32_t partId) const;

  // ---- voices ----
  // The voice bone's world position and the facing, or only the serial and a
  // positional flag of 0 for the character the camera follows.
  void FillVoiceSource(VoiceSource* out) const;
  bool IsVoicePlaying() const;
  void OpenMouth();
  void CloseMouth();
  bool IsVoiceSetUp() const { return voiceSetUp_ != 0; }
  int GetVoiceBone() const { return voiceBone_; }
  int GetLastVoiceHandle() const { return lastVoiceHandle_; }
  void SetVoicePlayer(CCharaActVoice* player) { voicePlayer_ = player; }
  CCharaActVoice* GetVoicePlayer() const { return voicePlayer_; }

  // ---- shading effects and fades ----
  // Material events of a motion: 0 reset, 1 rim ramp, 2 material effect
  // value, 3 fade out, 4 fade in; other types do nothing.
  void ApplyMaterialEffect(int type);
  void ResetMaterialEffects();
  void PushRimValue() const;
  void PushMaterialEffectValue() const;
  // True when the character is fully faded out (not drawn).
  bool PushFadeValue() const;
  void ClearRimValue() const;
  void ClearMaterialEffectValue() const;
  void ClearFadeValue() const;
  float GetFadeValue() const { return shading_.fadeValue; }
  int GetFadeMode() const { return shading_.fadeMode; }
  float GetRimRampValue() const { return shading_.rimValue; }
  float GetMaterialEffectValue() const { return shading_.materialValue; }
  void FadeOutGlow(float duration, float start, int kind, int skip);
  void FadeInGlow(float duration, float start, int kind);
  void FadeGlowFromCurrent(float duration, float start, int kind);
  void ClearGlow();
  bool IsGlowActive() const { return glow_.active != 0; }
  int GetGlowKind() const { return glow_.kind; }
  float GetGlowValue() const { return glow_.value; }
  bool IsGlowDone() const { return !glow_.active || glow_.time >= glow_.end; }
  void ClearViewFade();
  float GetViewFadeValue() const { return viewFade_.value; }
  void ClearLeaveFade();
  void StartLeaveFade();
  bool IsLeaveFadeDone() const { return leaveFade_.done != 0; }
  bool IsLeaving() const { return leaveFade_.active != 0; }

  // ---- parts and target points, from the parameter blocks of the data ----
  // Part i's definition is entry i of the parts block (at most 8 parts).
  void BindParts();
  // Links the gauges of parts that share one (kind-18 links); a link that
  // would close a loop between gauges is not made.
  void LinkParts();
  int GetPartCount() const;
  int CountPartValues(int part) const;
  std::int32_t GetPartValue(int part, int n) const;
  const std::uint8_t* GetPartsBlock() const;
  bool IsPartAlive(int part) const;
  bool GetPartPoint(int part, Vec4& out) const;
  bool IsRequiredPart(int part) const;
  bool AreRequiredPartsBroken() const;
  void RestoreBrokenParts();
  void SetPartBrokenFlag(std::uint8_t broken) { partBroken_ = broken; }
  const std::uint8_t* GetTargetBlock() const;
  const std::uint8_t* GetTargetEntry(int i) const;
  int GetTargetCount() const;
  // World position of target point i; false (out unchanged) when no point of
  // the entry could be evaluated.
  bool EvalTargetPoint(int i, Vec4& out) const;
  bool GetTargetPartId(int i, std::int32_t* out) const;
  Vec4 EvalBonePoint(const void* record) const;
  bool EvalPoint(Vec4& out, const void* record) const;
  bool TestPointCondition(const void* record) const;
  // The effects of part `part` for `event` (0 restored, 1 broken).
  void SpawnPartEffects(int part, int event);
  // Fills a request from an effect record's placement (bone, offsets, scale,
  // position); false when the record gives none.
  bool PlacePartEffect(const void* record, EffectSpawnRequest* request) const;
  CAtkCtrl& GetAtkCtrl() { return atkCtrl_; }
  CDamageCtrl& GetDamageCtrl() { return damageCtrl_; }
  const ReceivedHitRecord& GetReceivedHits() const { return receivedHits_; }
  const AttackResultRecord& GetAttackResult() const { return attackResult_; }
  EffectHandle GetStatusEffect(int i) const { return i >= 0 && i < kStatusCount ? statusEffects_[i] : -1; }
  void SetStatusEffect(int i, EffectHandle h) {
    if (i >= 0 && i < kStatusCount) statusEffects_[i] = h;
  }
  EffectHandle GetStateEffect() const { return stateEffect_; }
  void SetStateEffect(EffectHandle h) { stateEffect_ = h; }
  EffectHandle GetKnockBackEffect() const { return knockBackEffect_; }
  void SetKnockBackEffect(EffectHandle h) { knockBackEffect_ = h; }
  int GetActionNumber() const { return actionNumber_; }
  // The group the action conditions compare (a name key, 0 none).
  std::uint32_t GetGroupId() const { return static_cast<std::uint32_t>(work_.groupId); }
  void SetGroupId(std::uint32_t id) { work_.groupId = static_cast<std::int32_t>(id); }
  int GetLastActionIndex() const { return lastActionIndex_; }

  // ---- the state machine's own operations (not in the table) ----
  void ResetStateWords();
  // A status that a failed action roll sets, with its timer in frames.
  void SetStatusWithTimer(int n, float frames);
  // The action row `row` of the character's action table (0 to 223, with a
  // motion in any group), or null.
  const ActionRow* FindActionRow(int row) const;
  ActionMotionSet BuildActionMotionSet(int row) const;
  // The (state, sub-state) position of the fixed state-to-action map; false
  // when the state has no array there or the sub-state lies outside it.
  static bool LookUpStateAction(int state, int subState, int* row, int* loop);
  const ActionRow& GetCurrentActionRow() const { return currentAction_; }
  bool HasCurrentAction() const { return hasCurrentAction_; }
  int GetLoopFlag() const { return loopFlag_; }
  const CKcm* GetCurrentCameraMotion() const { return cameraMotion_; }
  int GetStateChangeCount() const { return work_.stateEntryCount; }
  int GetPreviousState() const { return work_.previousState; }
  float GetStateTime() const { return work_.stateTime; }
  float GetSubStateTime() const { return work_.subStateTime; }
  void SetStateTimes(float state, float subState) {
    work_.stateTime = state;
    work_.subStateTime = subState;
  }
  float GetVerticalVelocity() const { return work_.verticalVelocity; }
  std::uint8_t GetPartBrokenFlag() const { return partBroken_; }
  const StateMachineWords& GetStateMachineWords() const { return sm_; }
  void PlaySlotMotion(int slot, const CKmo* motion, const MotionPlayParams& params);
  void StartSecondaryMotion(const ActionMotionSet& set, const MotionPlayParams& params);
  void StartPartMotions(const ActionMotionSet& set, const MotionPlayParams& params);
  void ApplyInitialShowEntries();
  void CopyActionRow(const ActionRow* row);
  // Plays action `number` (a row below 131, attack entry number - 131 from
  // 131 on) from motion frame `frame`, writing the state words directly.
  void PlayActionByIndex(int number, int frame);
  // Whether `number` names an action row or a loaded attack entry.
  bool IsKnownActionNumber(int number) const;
  void PlayActionIfFree(int number, int frame);
  void ApplyActionNumberFlags();
  void StopCameraStream();
  bool RefuseDirectAction(int number);
  bool FindStateOfAction(int row, int* state, int* sub) const;
  // Whether action number n (131 or above) is a row of state 8 while the
  // attack entry of that number holds no action: its sub-state then.
  bool IsStateEightRowWithoutEntry(int n, int* sub) const;
  void KeepChargeValue(float value);
  StateMachineWords& EditStateMachineWords() { return sm_; }

  // ---- brain commands, stance and permissions ----
  bool TestRequestBits(std::uint32_t mask) const { return (work_.requestBits & mask) != 0; }
  const Vec4& GetMoveInput() const { return work_.moveInput; }
  const Vec4& GetDesiredFacing() const { return work_.desiredFacing; }
  void SetDesiredFacing(const Vec4& facing) { work_.desiredFacing = facing; }
  float GetStanceTime() const { return work_.stanceTime; }
  void SetLockOnTarget(CCharacter* target, int point);
  // The condition tests of action data: a condition code with its parameter,
  // a pair of codes (the second only when the first holds), a group or name
  // condition record, and the condition lists of the running attack's action
  // table (36-byte entries) and of an action record (28-byte entries).
  bool EvalConditionCode(int code, int parameter) const;
  bool EvalConditionPair(std::int32_t a, std::int32_t b) const;
  bool TestCondition(int type, const std::int32_t* record, const CCharacter* other) const;
  bool TestWindowConditions(std::int32_t value, const CCharacter* other) const;
  // The condition list of an attack object's hit data (its action event
  // table, which may no longer be the running one) at `index` against the
  // character it touches (null for none): true without a table or rows.
  bool HitConditionAccepts(const void* hitData, std::int32_t index, const CCharacter* target) const;
  // The share of the damage this character deals that heals it, in percent
  // (0 none): the running drain timed effects.
  float GetDrainPercent() const;
  bool TestWindowConditionsAlt(const ActionEventRecord* record, std::int32_t value) const;
  // Records of list `list` of the running attack's action event table (its
  // hit data); null, count 0, without a running attack or list.
  const std::uint8_t* GetActionTableList(int list, int* count) const;
  // The same of a given action event table of this character's data.
  const std::uint8_t* GetHitDataList(const void* hitData, int list, int* count) const;
  bool HasActionTable() const;
  // Origin and direction of shot entry `index` carried by a bone's matrix
  // (null: the body frame), turned onto the lock-on target inside the aim
  // cone when the shot does not home (its first homing value, or any of the
  // three with `anyHoming`).
  bool ShotOriginAt(int index, const Mat44* bone, bool anyHoming, Vec4* origin, Vec4* direction) const;
  // Whether a hold record of the running attack is open now; `entered` tells
  // whether its window begins within this frame.
  bool IsHoldWindowNow(int* entered) const;
  // Starts the attack the chain lookup selects for an input type: fills the
  // chosen attack record, takes its attack entry as the running one and
  // changes into the attack state. A refusal changes nothing.
  bool StartAttack(int input, int finishCurrent);
  // Zeroes both attack records and drops the running attack entry.
  void ClearAttackRecords();

  // ---- action effects, sound events and lock-on upkeep ----
  void SpawnBoneEffect(int index, const void* entry);
  void StopBoneEffect(int index, int kill);
  int FilterEffectPlacement(int effect, const Vec4* positionIn, Vec4* positionOut, const Vec4* colourIn,
                            Vec4* colourOut) const;
  void RunMotionEvents();
  void UpdateLastVoice();
  int GetAuraKind() const { return auraKind_; }

 protected:
  // The work block: cleared as one piece by the constructor and ResetBlocks.
  struct WorkBlock {
    std::int32_t spawned;
    std::int32_t spawnSerial;
    std::int32_t stateChangeWords[2];
    CBrainBase* brain;
    std::int32_t undying;
    std::uint32_t nameKey;
    std::int32_t groupId;
    std::int32_t keyWord;
    std::int32_t shown;
    std::int32_t overlay;
    std::int32_t notHittableWord, voiceWord;
    std::int32_t reapplyMotion;
    std::int32_t stance;
    std::int32_t state, subState, previousState;
    std::uint32_t requestBits;
    Vec4 moveInput;
    Vec4 desiredFacing;
    float stanceTime;
    std::int32_t jumpCount, landingWord;
    std::int32_t displayedModelSlot, requestedModelSlot;
    std::int32_t attackTurnWords[2];
    std::int32_t stateWords[3];
    std::int32_t damageTaken;
    std::int32_t holdWords[2];
    std::int32_t pendingStance;
    std::int32_t airWords[2];
    std::int32_t stateEntryCount;
    std::int32_t queuedAttack1, queuedAttack2;
    Vec4 drift, push;
    float verticalVelocity;
    Vec4 secondary[3];
    Vec4 spawnRotation;
    Vec4 rootMotion[2];
    Vec4 moveVelocity, smoothedVelocity, velocityMove, commandMove, extraMove4;
    Vec4 impulse;
    std::int32_t impulseWords[2];
    Vec4 savedVelocity;
    std::int32_t savedAirWord;
    float impulseDecay, moveFactor, frameMoveFactor;
    float motionSpeed;
    float timerFloats[4];
    float stateTime, subStateTime, previousStateTime, previousSubStateTime;
    float turnFloats[4];
    float reach;
    float invulnerableTimer;
    float damageTakenTimer, hideTimer, breakTimers[2];
    float poiseScale;
    CCast* lockOnTarget;
    std::int32_t lockOnPoint, lockOnFlag;
    std::uint8_t lockOnBytes[2];
    std::uint8_t noKnockUp, parryMark;
    float stickAngles[kStickHistory];
    Vec4 knockBack;
    float knockBackDecay;
    std::int32_t knockBackWords[2];
    Vec4 hitShakeOffset;
    float hitShakeTimer;
    CCharacter* carrier;
    std::int32_t carrierSerial;
    float carryTimer;
    std::uint32_t buildingUpBits;
    float statusBuildUps[kStatusKinds], statusThresholds[kStatusKinds];
    float statusImmunity[kStatusKinds];
    CameraManager* cameraManager;
    std::int32_t hitWords[2];
    float fadeDistance, fadeDistanceState6;
    float windowFloats[2];
    std::int32_t conditionWords[2], attackRoll, holdWord;
    float slowDownTimer, slowDownFactor;
    std::int32_t slowDownFlag;
    std::int32_t thinkLock;
    std::int32_t placementWord;
    Vec4 lastGroundedPosition;
    std::int32_t groundedWord;
    std::int32_t summonIndex;
    std::uint8_t linkByte;
    std::int32_t linkWords[2];
    Vec4 aimPoints[2];
    std::uint32_t modeBits;
    std::uint32_t flagB;
    std::int32_t stateLogicWords[2];
    std::uint8_t frameWrapRule;
    std::int32_t usesMotionYaw;
    Vec4 tint;
    std::uint8_t tintFlag;
    // Movement that carries over between frames: x and z of the jump and
    // fall velocity (its y is verticalVelocity), the motion-driven world move
    // of the last frame, the homing base, the root samples of the main model.
    Vec4 velocity;
    Vec4 lastWorldMove, homingBase;
    Vec4 rootPosition, rootFacing, previousRootPosition, previousRootFacing, rootDelta;
    std::uint8_t rootSampled, rootStart;
    std::int32_t fallOut, releaseFlag;
    // Clocks in frames (the spawn clock and hit-series timer are
    // timerFloats[0] and [1]).
    float thinkBlockTimer, poiseRegenDelay[2], poiseBreakTimer, poiseRefillDelay, defeatTime;
    float elapsedEffective, elapsedStage;
    std::int32_t hitSeriesCount;
    float hitShakeLength;
    float statusDamage;
  };

  WorkBlock work_;
  StateMachineWords sm_;
  // The current action: a copy of its row with the play values as played.
  ActionRow currentAction_ = {};
  bool hasCurrentAction_ = false;
  const CKcm* cameraMotion_ = nullptr;
  const CKcm* cameraStreamData_ = nullptr;
  ReceivedHitRecord receivedHits_;
  AttackResultRecord attackResult_;
  LinkBlock links_;
  CombatWords combat_;

  // Action and attack words.
  const ActionEventRecord* actionRecord_ = nullptr;
  ActionImage actionImage_;
  const void* stateActionTable_ = nullptr;
  const void* motionParams_ = nullptr;
  std::int32_t actionWords_[2] = {};
  std::int32_t lastActionIndex_ = -1;
  std::int32_t loopFlag_ = 0;
  std::int32_t cameraStreamWord_ = 0;
  const void* currentAttack_ = nullptr;
  const void* previousAttackEntry_ = nullptr;
  const void* hitData_ = nullptr;
  std::int32_t attackWords_[2] = {};
  float motionYawStep_ = 0.0f;

  // Time words.
  float effectiveStep_ = 1.0f;
  float stageStep_ = 1.0f;
  std::int32_t subframeMode_ = 0;
  std::int32_t frozen_ = 0;
  std::int32_t altUpdate_ = 0;
  // The draw runs beside the update pass, so it reads these copies of the
  // words that pass changes, never the live ones.
  struct DrawnState {
    Vec4 tint{1, 1, 1, 0};
    std::uint8_t tintFlag = 0;
    std::uint8_t hidden = 0;
    std::uint8_t spawned = 0;
    std::uint8_t outOfPlay = 0;
  };
  DrawnState drawn_;
  float previousMotionFrame_ = 0.0f;
  float currentMotionFrame_ = 0.0f;

  // Stats and gauges.
  std::int32_t skillLevel_ = 0;
  // The level the chain's level conditions compare (a party character's;
  // -1 for every other body) and the reward its defeat is worth.
  std::int32_t levelWord_ = -1;
  std::int32_t rewardValue_ = 0;
  float maxHitPoints_ = 0.0f;
  float skillGaugeMax_ = 0.0f, skillGauge_ = 0.0f;
  float specialGauge_ = 0.0f, specialGaugeStart_ = 0.0f;
  float phaseGaugeMax_ = 0.0f, phaseGauge_ = 0.0f;
  float criticalRate_ = 0.0f;
  float poise_ = 0.0f, attack_ = 0.0f, defence_ = 0.0f;
  float statusResistance_ = 0.0f;
  float poiseMax_ = 0.0f;
  float moveSpeed_ = 0.0f;
  float damageScale_ = 1.0f;
  std::int8_t statusCounters_[kStatusCounters] = {};
  struct TimedBuff {
    float value, time;
  };
  TimedBuff buffs_[4] = {};
  TimedBuff guard_ = {};

  // Statuses and effect handles.
  std::uint32_t statusBits_[2] = {};
  float statusTimers_[kStatusCount] = {};
  EffectHandle statusEffects_[kStatusCount];
  std::uint8_t attachedFlags_[kTimedEffects] = {};
  EffectHandle attachedEffects_[kTimedEffects];
  std::uint8_t timedFlags_[kTimedEffects] = {};
  EffectHandle timedEffects_[kTimedEffects];
  std::int32_t timedValues_[kTimedEffects] = {};
  std::int32_t attachedCount_ = 0, timedCount_ = 0;
  EffectHandle knockBackEffect_ = -1, lockOnMarkerEffect_ = -1;
  // An action-voice slot: its voice flag byte (cleared when the action
  // changes), voice index, keep word and the sound event it plays.
  struct VoiceRecord {
    std::uint8_t flag;
    std::int32_t handle;
    std::int32_t value;
    std::int16_t event;
  };
  VoiceRecord voices_[kVoiceRecords];
  std::int32_t voiceCount_ = 0;
  EffectHandle stateEffect_ = -1;
  EffectHandle stateAuraEffect_ = -1;
  std::int32_t auraKind_ = -1;
  // Life in frames of each bone effect (attachedEffects_; keep words in
  // timedValues_, once-flags in attachedFlags_).
  float attachedLife_[kTimedEffects] = {};
  // The once marks of the action's sound events, one per event of its list
  // (the list may hold more events than voice slots).
  std::vector<std::uint8_t> soundOnce_;
  struct TimedStatusRecord {
    std::int32_t handles[2];
    std::uint8_t rest[16];
  };
  TimedStatusRecord timedStatuses_[kTimedStatusRecords];

  // Parts.
  PartGauge parts_[kPartCount];
  std::uint8_t partBroken_ = 0;

  // Owned members.
  CAtkCtrl atkCtrl_;
  CDamageCtrl damageCtrl_;
  DespawnCallback despawnCallback_ = nullptr;
  std::intptr_t despawnUser_ = 0;
  Mat44 attachMatrices_[kAttachSlots];
  std::uint8_t attachShown_[kAttachSlots] = {};
  const CharaData* charaData_ = nullptr;
  CCharaActVoice* voicePlayer_ = nullptr;
  std::int32_t voiceSetUp_ = 0;
  std::int32_t voiceBone_ = 0;
  std::int32_t lastVoiceHandle_ = -1;
  // Shading effect state: the rim ramp, the material effect value and the
  // fade (0 shown, 1 faded out; mode 0 idle, 1 out, 2 in).
  struct ShadingState {
    float rimDelay, rimTarget, rimStep, rimValue;
    float materialValue;
    float fadeValue;
    std::uint8_t fadeMode;
  } shading_{};
  struct GlowFade {
    float time, start, end, from, to, value;
    std::int16_t active, kind;
    std::uint8_t skipFirst;
  } glow_{};
  struct ViewFade {
    std::int32_t fractionFlag;
    float value, first, second;
  } viewFade_{};
  struct LeaveFade {
    std::int32_t active, done;
    float elapsed, duration;
  } leaveFade_{};
  std::int32_t actionNumber_ = -1;
  std::int32_t actionNumberWord_ = 0;
  // Scale entries: the key last applied, whether the body scale is on and
  // the entry that gives it (-1 none).
  // The charge state of a charged attack (0 none, 1 set, 2 charging, 3
  // full).
  float facingAlignment_ = 0.0f;
  std::int32_t focusBlur_ = 0;
  std::int32_t stageTint_ = 0;
  EffectHandle pairedSpecialEffect_ = -1;
  std::int32_t chargeState_ = 0;
  std::uint32_t scaleKey_ = 0;
  std::uint8_t bodyScaled_ = 0;
  std::uint8_t chainCodeFlags_[2] = {};
  std::int32_t bodyScaleEntry_ = -1;

 private:
  void StartActionMotions(const ActionMotionSet& set, const MotionPlayParams& params, CameraManager* camera, int state,
                          int sub);
  void ClearEffectTables();
  void ClearStatusRecords();
  void ApplyTint();
  void MoveWithWindows(float scaledStep);
  // The cues locomotion fires from the running action's lists.
  void ApplyTimedEffectCues();
  void FireMotionCues();
  void FireCameraOverrides();
};

// The program-wide sub-frame mode (the camera-followed character sets it, the
// others follow it) and view mode (1: characters are not faded near the eye).
int GetGlobalSubframeMode();
void SetGlobalSubframeMode(int mode);
int GetGlobalViewMode();
void SetGlobalViewMode(int mode);
// The next spawn serial (the counter the next Spawn takes).
int PeekSpawnSerial();

// The local player's character; none until the party exists.
CCharacter* GetLocalPlayerCharacter();

// The cast as a character when it is one of the character kinds (0, 1, 6, 7,
// 8, 9) and a character object; else null.
CCharacter* FilterCharacterCast(CCast* cast);
const CCharacter* FilterCharacterCast(const CCast* cast);

// The party member the view camera looks at. Until the party exists, slot 0
// is the only valid slot and it stands at the party's focus character.
void SetPartyFocusCast(CCast* cast);
void ResetViewedMember();
// Next (1) or previous (0) valid slot.
void SelectViewedMember(int direction);
int GetViewedMemberSlot();
void GetViewedMemberPosition(Vec4& out);
void GetViewedMemberFocus(Vec4& out);
// The alternative point while the view-point flag is set, else the position.
void GetViewedMemberPoint(Vec4& out);
void SetViewPointFlag(int flag);
int GetViewPointFlag();

// Whether the object (any stage object, or null) is a character running its
// alternative update (it then ignores every time scale).
bool IsCharacterAltUpdate(const void* object);
