#pragma once
// The brains that command a character: the pad brain of every party
// character, and the computer brains of the enemies (a scripted one built on
// an abstract planning brain). A brain acts on its character only through the
// character's brain commands and queries. The derived classes keep the order
// of the base's operations and append their own.
#include <cstdint>

#include "chara/pad_actions.h"
#include "core/math.h"

class CameraManager;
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

// The computer brain: senses, plans and acts on a target. Planning is left to
// the concrete brains.
class CBrainAI : public CBrainBase {
 public:
  void Init() override;
  void Reset() override;
  void Update(float step) override;
  int GetDistanceBand() const override { return distanceBand_; }
  void AddThreat(int amount, CCast* attacker) override;
  void SetTarget(CCast* target) override { target_ = target; }
  virtual void UpdateTarget(float step);
  virtual void Sense();
  virtual void Plan(float step) = 0;
  virtual void Act();
  virtual int GetFollowUpIndex() const { return -1; }
  virtual bool IsFollowUpOneReady() const { return false; }

  CCast* GetTarget() const { return target_; }

 protected:
  CCast* target_ = nullptr;
  std::int32_t distanceBand_ = 0;
  std::int32_t threat_ = 0;
};

// The scripted enemy brain: runs the script record of its enemy.
class CScriptAI : public CBrainAI {
 public:
  void Init() override;
  void Reset() override;
  void Update(float step) override;
  // The planning step of this brain is its script step.
  void Plan(float step) override { ScriptStep(step); }
  void ScriptStep(float step);
  int GetFollowUpIndex() const override { return -1; }
  virtual void SetScript(const void* record, int level, bool nearEngage);
  virtual void Decide();

 protected:
  const void* script_ = nullptr;
  std::int32_t level_ = 0;
  std::uint8_t nearEngage_ = 0;
};
