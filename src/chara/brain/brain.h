#pragma once
// The brains that command a character: the pad brain of every party
// character, and the computer brains of the enemies (a scripted one built on
// an abstract planning brain). A brain acts on its character only through the
// character's brain commands and queries. The derived classes keep the order
// of the base's operations and append their own.
#include <cstdint>

#include "chara/chara_tables.h"
#include "chara/pad_actions.h"
#include "core/math.h"

class CameraManager;
class CCamera;
class CCast;
class CCharacter;

class CBrainBase {
 public:
  CBrainBase() = default;
  virtual ~CBrainBase() = default;
  CBrainBase(const CBrainBase&) = delete;
  CBrainBase& operator=(const CBrainBase&) = delete;

  virtual void Init() {
    owner_ = nullptr;
    remote_ = 0;
  }
  virtual void Release() {}
  virtual void Reset() {}
  virtual void SpareHookA() {}
  virtual void Update(float step) = 0;
  virtual int GetDistanceBand() const { return 0; }
  virtual void SpareHookB() {}
  virtual bool BlocksMove() const { return false; }
  virtual void AddThreat(int, CCast*) {}
  virtual void OnActionPlayed() {}
  virtual void SetTarget(CCast*) {}
  virtual bool IsAutomatic() const { return true; }

  CCharacter* GetOwner() const { return owner_; }
  void SetOwner(CCharacter* owner) { owner_ = owner; }
  // A remote brain does nothing: the character is driven from elsewhere.
  void SetRemote(int remote) { remote_ = remote; }
  int IsRemote() const { return remote_; }

 protected:
  CCharacter* owner_ = nullptr;
  std::int32_t remote_ = 0;
};

// Which handler the pad brain's update runs.
enum PadBrainMode : std::int32_t {
  kPadNormal = 0,
  kPadNoCameraTurn = 1,
  kPadStruggle = 2,
  kPadConstrained = 3,
  kPadIgnored = 4,
  kPadIdle = 5,
  kPadMenuOpen = 7,  // the stage menu is open: the pad is ignored
};

class CBrainPad : public CBrainBase {
 public:
  static constexpr std::int32_t kInputLockoutFrames = 150;

  void Init() override;
  void Reset() override;
  void Update(float step) override;
  bool BlocksMove() const override { return mode_ == kPadNoCameraTurn; }
  bool IsAutomatic() const override { return false; }
  virtual void PadControl();
  virtual void StruggleControl();
  virtual void ConstrainedControl();
  virtual void IdleControl() {}

  void SetCameraManager(CameraManager* manager) { camera_ = manager; }
  CameraManager* GetCameraManager() const { return camera_; }
  void SetMode(PadBrainMode mode) { mode_ = mode; }
  PadBrainMode GetMode() const { return mode_; }
  // Normal control and struggling follow whether the owner is held.
  void UpdateMode();
  std::int32_t GetInputLockout() const { return inputLockout_; }
  float GetCameraYaw() const { return cameraYaw_; }
  const PadActionMemory& GetActionMemory() const { return actions_; }

  // The right-stick latch every pad brain shares: the stick was out of its
  // dead zone at the last normal control step.
  static void ClearRightStickLatch();

 protected:
  // The yaw of the view the stick is read against: the active camera's,
  // or the world's without a camera.
  float ViewYaw() const;
  // Moves the lock to the point the flick points at.
  virtual void SwitchTargetPoint(const Vec4* rightStick);

  CameraManager* camera_ = nullptr;
  float cameraYaw_ = 0.0f;
  std::int32_t stickLatch_ = 0;
  PadBrainMode mode_ = kPadNormal;
  Vec4 previousRightStick_{0, 0, 1, 0};
  Vec4 previousLeftStick_{0, 0, 1, 0};
  PadActionMemory actions_;
  std::int32_t inputLockout_ = 0;
};

// What the lock-on point switching reads of a target.
class TargetPointQuery {
 public:
  virtual ~TargetPointQuery() = default;
  virtual int Count() const = 0;
  // World position of point k; false when it has none.
  virtual bool Point(int k, Vec4& out) const = 0;
  // The id of the part point k belongs to; false when it names none.
  virtual bool PartId(int k, std::int32_t* id) const = 0;
  // The gauge of the part with the id; found is false when no part has it.
  virtual float PartGauge(std::int32_t id, bool* found) const = 0;
};

// The point a flick of the right stick moves the lock to: of the target's
// other points with a live part, the one whose screen direction from the
// locked point is nearest the stick's, seen from eye; -1 when none lies that
// way.
int PickTargetPoint(const TargetPointQuery& target, int point, const Vec4& eye, const Vec4& rightStick);

// What the computer brains ask of the two sides of the stage: the party's
// slots and camera (by default the party's own queries) and the enemies
// (filled by the enemy manager; without it a player-side brain finds none).
// A null entry, like a null table, gives the default.
struct AiWorldQueries {
  bool (*partySlotIsActive)(int slot);
  CCharacter* (*partySlotCharacter)(int slot);
  CCamera* (*activeCamera)();
  // The live enemy nearest to the point; null when there is none.
  CCharacter* (*nearestEnemy)(const Vec4& point);
};
void SetAiWorldQueries(const AiWorldQueries* queries);

// What a computer brain is doing (CBrainAI::Act runs it).
enum AiBehaviour : std::int32_t {
  kAiFaceTarget = 0,
  kAiPause = 1,
  kAiChase = 6,
  kAiAttack = 8,
  kAiAirRecover = 16,
};

// The situation word CBrainAI::Sense rebuilds every frame.
enum AiSenseFlags : std::int32_t {
  kAiSenseInView = 0x1,  // in front of the active camera
  kAiSenseInRange = 0x2,
  kAiSenseBand0 = 0x4,
  kAiSenseBand1 = 0x8,
  kAiSenseBand2 = 0x10,
  kAiSenseBand3 = 0x20,
  kAiSenseTargetAbove = 0x40,
  kAiSenseTargetBelow = 0x80,
  kAiSenseAir = 0x100,
  kAiSenseReaction = 0x200,
  kAiSenseDown = 0x800,         // own knock-down reactions (6, 36), (6, 39)
  kAiSenseGettingUp = 0x1000,   // (6, 13), (6, 37), (6, 40)
  kAiSenseTargetDown = 0x2000,  // the target in (6, 36) or (6, 39)
  kAiSenseTargetDefeated = 0x4000,
  kAiSenseJumpRising = 0x8000,    // (4, 1)
  kAiSenseJumpFalling = 0x10000,  // (4, 3)
  kAiSenseCanAirDash = 0x80000,   // in a reaction that an air dash may break
};

// The computer brain: keeps a threat value per party slot, chooses and keeps
// a target, sums the situation up in sense flags and a distance band, keeps
// its body locked on within the engage distance and runs one behaviour.
// Planning is left to the concrete brains.
class CBrainAI : public CBrainBase {
 public:
  static constexpr int kThreatSlots = 4;
  static constexpr float kThreatMax = 150.0f;
  static constexpr float kThreatDecay = 0.03f;  // per call, whatever the step
  static constexpr float kTargetKeepTime = 1200.0f;

  void Init() override;
  void Reset() override;
  void Update(float step) override;
  int GetDistanceBand() const override { return distanceBand_; }
  void AddThreat(int amount, CCast* attacker) override;
  void SetTarget(CCast* target) override;
  virtual void UpdateTarget(float step);
  virtual void Sense();
  virtual void Plan(float step) = 0;
  virtual void Act();
  virtual int GetFollowUpIndex() const;
  virtual bool IsFollowUpOneReady() const { return GetFollowUpIndex() == 1; }

  void SetThreatBlock(const std::int32_t block[kThreatSlots]);
  void GetThreatBlock(std::int32_t block[kThreatSlots]) const;
  float GetThreat(int slot) const { return slot >= 0 && slot < kThreatSlots ? threat_[slot] : 0.0f; }
  bool HasSense(std::int32_t mask) const { return (sense_ & mask) == mask; }
  std::int32_t GetSenseFlags() const { return sense_; }
  CCast* GetTarget() const { return target_; }
  CCharacter* GetTargetCharacter() const { return targetCharacter_; }
  std::int32_t GetBehaviour() const { return behaviour_; }
  float GetBehaviourTime() const { return behaviourTime_; }
  float GetBehaviourLimit() const { return behaviourLimit_; }
  float GetTimeOnTarget() const { return timeOnTarget_; }
  float GetHorizontalDistance() const { return distance_; }
  const Vec4& GetDirectionToTarget() const { return direction_; }
  float GetEngageDistance() const { return engageDistance_; }
  bool IsEnabled() const { return enabled_ != 0; }

 protected:
  void EndBehaviour();
  void StartPause();
  bool FaceTarget();
  bool Pause();
  bool Chase();
  bool Attack();
  bool AirRecover();

  std::int32_t enabled_ = 0;
  float behaviourLimit_ = 0.0f, behaviourTime_ = 0.0f;
  float timeOnTarget_ = 0.0f;
  CCast* target_ = nullptr;
  CCharacter* targetCharacter_ = nullptr;
  Vec4 targetPosition_{0, 0, 0, 0};
  Vec4 toTarget_{0, 0, 0, 0};
  Vec4 direction_{0, 0, 0, 0};
  float distance_ = 0.0f;
  std::int32_t behaviour_ = kAiFaceTarget, previousBehaviour_ = kAiFaceTarget;
  std::int32_t sense_ = 0;
  std::int32_t distanceBand_ = 0;
  // Near, mid, far, very far and range.
  float bandLimits_[5] = {};
  float engageDistance_ = 0.0f;
  // The chase's stuck test measures from where the chase (re)started its
  // clock; the jump start is where its last jump toward the target began.
  Vec4 referencePosition_{0, 0, 0, 0};
  Vec4 jumpStart_{0, 0, 0, 0};
  float threat_[kThreatSlots] = {};
};

// The scripted enemy brain: runs the entries of its character's AI block.
// Each frame it picks a follow-up of the running entry or the first entry
// whose conditions hold, plays its action and takes its behaviour from the
// action's state.
class CScriptAI : public CBrainAI {
 public:
  static constexpr float kAirRecoverPeriod = 60.0f;
  static constexpr int kMaxLevel = 100;

  void Init() override;
  void Reset() override;
  void Update(float step) override;
  // The planning step of this brain is its script step.
  void Plan(float step) override { ScriptStep(step); }
  void ScriptStep(float step);
  int GetFollowUpIndex() const override { return FindFollowUp(); }
  // Binds the block; levels are kept within the block's 1 to 100 records.
  virtual void SetScript(const AiBlock* block, int level, bool nearEngage);
  virtual void Decide();

  float ThinkInterval() const;
  // The key of the first entry that may start, or -1.
  int FindFirstEntry() const;
  // The follow-up of the running entry whose triggers all pass: -1 without
  // a running entry, -2 when none fires.
  int FindFollowUp() const;
  bool CheckEntry(int index, bool testConditions, bool asFollowUp, bool testAction) const;
  void StartEntry(int key);
  void SetBehaviourFromEntry();
  bool TestCondition(const AiCondition& condition, bool asFollowUp, int distance, int levelIndex) const;
  bool CanStartAction(int action) const;
  bool ReadyToDecide() const;
  // The air recovery's try, at most once per 60 frames of its clock; true
  // when the recovery started.
  bool TryAirRecover();
  void StartAirRecover();

  const AiBlock* GetScript() const { return block_; }
  int GetLevel() const { return level_; }
  // The running entry's key and index (-1 none).
  int GetCurrentKey() const { return currentKey_; }
  int GetCurrentEntry() const { return currentEntry_; }
  float GetTriggerClock(int followUp, int trigger) const { return triggerClocks_[followUp][trigger]; }
  float GetAirRecoverClock() const { return airRecoverClock_; }

 protected:
  const AiBlock& Block() const;
  int EntryCount() const;
  int FindEntryByKey(int key) const;
  bool TestTrigger(const AiCondition& trigger, float clock) const;
  // Whether the bearing of the owner's lock-on cast lies in [a, b] degrees;
  // false without a lock-on cast.
  bool BearingWithin(int a, int b) const;
  float HeightAboveGround() const;
  void ClearTriggerClocks();

  const AiBlock* block_ = nullptr;
  std::int32_t level_ = 1;
  float airRecoverClock_ = 0.0f;
  std::int32_t currentEntry_ = -1;
  std::int32_t currentKey_ = 0;
  float triggerClocks_[3][2] = {};
};
