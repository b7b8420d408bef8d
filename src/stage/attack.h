#pragma once
// Attack objects: the invisible hit volumes that deal every hit of a quest.
// Each character owns an attack controller with a fixed pool of them; melee
// actions and shots spawn them from an AttackParams record. The stage's
// attack pass offers each live object to the casts of the other side, and an
// accepted hit counts the attacker's combo, damage and value.
#include <cstdint>

#include "core/math.h"
#include "stage/cast.h"

class CAtkCtrl;

// The spawn record. Its constructor zeroes only the vectors; the spawner
// writes every other field.
struct AttackParams {
  AttackParams();
  Vec4 position;
  Vec4 rotation;
  std::int32_t shapeKind;
  float radius;
  float radiusFactor;
  float fanAngle;
  float height;
  std::int32_t actionId;
  std::int32_t reserved;
  std::int32_t reactionKind;
  std::int32_t fromOwner;
  std::int32_t mode;
  std::uint32_t flags;
  float power;
  float power2;
  float power3;
  float critRate;
  float statusValues[6];
  Vec4 knockVector;
  float knockValue;
  std::int32_t knockRelative;
  std::int32_t knockKind;
  float value;
  float blurDuration;
  std::int32_t blurValue2;
  float blurStrength;
  std::int32_t blurValue4;
  float life;
  float dealtValue;
  float takenValue1;
  float takenValue2;
  std::int32_t hitsLeft;
  std::int32_t hitEffect1;
  std::int32_t hitEffect2;
  // Sound record whose first word is the hit cue (null: none).
  const std::int32_t* hitSound;
  // Per-material cue table (entry 0: no material); decides over hitSound.
  const std::int32_t* hitSoundSet;
  std::int32_t hitTag;
  std::int32_t conditionIndex;
  const void* conditionTable;
  Vec4 offsetA;
  Vec4 offsetB;
  std::int32_t boneA;
  std::int32_t boneB;
};

enum AttackMode : std::int32_t { kAttackCounted = 1, kAttackPersistent = 2 };

class CAtkObj : public CCast {
 public:
  void Init() override;
  void Release() override;
  // Only while alive: offered to the attack pass until its life is used up.
  void Update(float step) override;
  void Animate() override;
  void SetBodyRadius(float) override {}
  float GetScaledBodyRadius() const override { return scale_.y * radiusFactor_; }
  const Vec4* GetCapsuleBottom() const override { return &pointA_; }
  const Vec4* GetCapsuleTop() const override { return &pointB_; }
  // Places the volume; a capsule takes its points from the owner's bones.
  virtual void Attach(const Vec4& position);

  // The hit flow after the shape test reported a hit on `groups`.
  void OnHit(CCast& target, const Vec4& contact, std::int32_t groups);
  void AddDamageToOwner(float damage);
  std::int32_t GetHitSoundId() const;

  // Copies a spawn record (CAtkCtrl::Spawn).
  void Start(const AttackParams& p);

  bool IsAlive() const { return alive_; }
  void SetAlive(bool alive) { alive_ = alive; }
  CCast* GetOwner() const { return owner_; }
  void SetOwner(CCast* owner) { owner_ = owner; }
  CCast* GetOwnerCharacter() const { return ownerCharacter_; }
  void SetOwnerCharacter(CCast* c) { ownerCharacter_ = c; }
  CAtkCtrl* GetController() const { return controller_; }
  void SetController(CAtkCtrl* c) { controller_ = c; }
  std::uint32_t GetSerial() const { return serial_; }
  void SetSerial(std::uint32_t s) { serial_ = s; }
  void SetRadiusFactor(float f) { radiusFactor_ = f; }
  std::int32_t GetMode() const { return mode_; }
  float GetLife() const { return life_; }
  std::int32_t GetHitsLeft() const { return hitsLeft_; }
  std::int32_t GetActionId() const { return actionId_; }
  std::int32_t GetReactionKind() const { return reactionKind_; }
  std::int32_t GetFromOwner() const { return fromOwner_; }
  std::uint32_t GetFlags() const { return flags_; }
  float GetPower() const { return power_; }
  float GetPower2() const { return power2_; }
  float GetPower3() const { return power3_; }
  float GetCritRate() const { return critRate_; }
  const float* GetStatusValues() const { return statusValues_; }
  const Vec4* GetKnockVector() const { return &knockVector_; }
  float GetKnockValue() const { return knockValue_; }
  std::int32_t GetKnockRelative() const { return knockRelative_; }
  std::int32_t GetKnockKind() const { return knockKind_; }
  float GetValue() const { return value_; }
  float GetDealtValue() const { return dealtValue_; }
  float GetTakenValue1() const { return takenValue1_; }
  float GetTakenValue2() const { return takenValue2_; }
  std::int32_t GetHitEffect1() const { return hitEffect1_; }
  std::int32_t GetHitEffect2() const { return hitEffect2_; }
  std::int32_t GetHitTag() const { return hitTag_; }
  std::int32_t GetConditionIndex() const { return conditionIndex_; }
  const void* GetConditionTable() const { return conditionTable_; }
  float GetBlurDuration() const { return blurDuration_; }

 private:
  void ClearAttackPart();

  std::int32_t actionId_ = 0, reserved_ = 0, reactionKind_ = 0, fromOwner_ = 0, mode_ = 0;
  std::uint32_t flags_ = 0;
  float power_ = 0, critRate_ = 0, power2_ = 0, power3_ = 0;
  float statusValues_[6] = {};
  Vec4 knockVector_{0, 0, 0, 0};
  float knockValue_ = 0;
  std::int32_t knockRelative_ = 0, knockKind_ = 0;
  float value_ = 0, blurDuration_ = 0;
  std::int32_t blurValue2_ = 0;
  float blurStrength_ = 0;
  std::int32_t blurValue4_ = 0;
  float life_ = 0, dealtValue_ = 0, takenValue1_ = 0, takenValue2_ = 0;
  std::int32_t hitsLeft_ = 0;
  const std::int32_t* hitSound_ = nullptr;
  const std::int32_t* hitSoundSet_ = nullptr;
  std::int32_t hitEffect1_ = -1, hitEffect2_ = -1;
  std::uint32_t serial_ = 0;
  bool alive_ = false;
  std::int32_t hitTag_ = 0, conditionIndex_ = -1;
  CCast* owner_ = nullptr;
  CCast* ownerCharacter_ = nullptr;
  const void* conditionTable_ = nullptr;
  CAtkCtrl* controller_ = nullptr;
  float radiusFactor_ = 0;
  Vec4 offsetA_{0, 0, 0, 0}, offsetB_{0, 0, 0, 0};
  Vec4 pointA_{0, 0, 0, 0}, pointB_{0, 0, 0, 0};
  std::int32_t boneA_ = 0, boneB_ = 0;
};

class CAtkCtrl : public CCasts {
 public:
  using HitCallback = void (*)(CCast* owner, CCast* target, CAtkObj* attack);
  static constexpr std::uint32_t kComboCap = 9999;
  static constexpr float kDamageCap = 9999999.0f;

  ~CAtkCtrl() override;
  // Takes a pool of `capacity` attack objects from memory region 4.
  bool Init(int capacity, CCast** buffer = nullptr, int ignored = 0) override;
  void Release() override;
  // Combo timing, then the dead objects freed, then each object's update.
  void Update(float step) override;
  void Animate() override { CCasts::Animate(); }
  virtual void Reset(bool full);

  // Starts one attack object; false (and *out null) with a full pool.
  bool Spawn(const AttackParams& params, CAtkObj** out);
  std::uint32_t NextSerial();
  void AddCombo(std::uint32_t n);
  void AddDamage(float damage);
  void AddValue(float value) { valueTotal_ += value; }
  void RecordHit(CCast* target, CAtkObj* attack);

  void SetHitCallback(HitCallback cb) { hitCallback_ = cb; }
  void SetOwner(CCast* owner) { owner_ = owner; }
  CCast* GetOwner() const { return owner_; }
  void SetOwnerCharacter(CCast* c) { ownerCharacter_ = c; }
  CCast* GetOwnerCharacter() const { return ownerCharacter_; }
  void SetComboWindow(float frames) { comboWindow_ = frames; }
  std::uint32_t GetComboCount() const { return comboCount_; }
  std::uint32_t GetMaxCombo() const { return maxCombo_; }
  float GetComboDamage() const { return comboDamage_; }
  float GetLastComboDamage() const { return lastComboDamage_; }
  float GetTotalDamage() const { return totalDamage_; }
  float GetValueTotal() const { return valueTotal_; }
  void SetComboCount(std::uint32_t n) { comboCount_ = n; }
  void SetComboDamage(float d) { comboDamage_ = d; }
  void SetComboTimer(float t) { comboTimer_ = t; }
  float GetComboTimer() const { return comboTimer_; }
  void SetComboHeld(bool held) { comboHeld_ = held; }
  bool IsComboHeld() const { return comboHeld_; }
  void SetHoldTimer(float t) { holdTimer_ = t; }
  float GetHoldTimer() const { return holdTimer_; }
  CAtkObj* GetPoolEntry(int i) const { return pool_ && i >= 0 && i < capacity_ ? &pool_[i] : nullptr; }

 private:
  void ClearCounters();

  std::uint32_t serialCounter_ = 0;
  std::uint32_t comboCount_ = 0;
  std::uint32_t maxCombo_ = 0;
  float comboDamage_ = 0;
  float lastComboDamage_ = 0;
  float totalDamage_ = 0;
  float comboTimer_ = 0;
  float comboWindow_ = 0;
  float holdTimer_ = 0;
  float valueTotal_ = 0;
  bool comboHeld_ = false;
  CCast* owner_ = nullptr;
  CCast* ownerCharacter_ = nullptr;
  CAtkObj* pool_ = nullptr;
  HitCallback hitCallback_ = nullptr;
};
