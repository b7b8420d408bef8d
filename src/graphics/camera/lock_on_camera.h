#pragma once
// The camera of a lock-on: the eye behind the player on the line from the
// locked point through the player's chest, the target a little towards the
// locked point, pulling out while the two drift apart on screen and holding
// its turn once the enemy is close. The followed cast is the lock target (its
// value the locked point); the second cast is the player.
#include "graphics/camera/game_camera.h"

class CLockOnCamera : public CGameCamera {
 public:
  static constexpr int kFar = 1, kNear = 2;

  CLockOnCamera();
  void SetDefaults(int viewType, int projectionType) override;
  void Release() override {}
  void Update() override;
  float DesiredDistance() override;
  void ComputePlacement(int smooth, Vec4* eye, Vec4* target, Vec4* up, Vec4* angles) override;
  void ComputeDesired(const Vec4& angles, Vec4& eye, Vec4& target, float distance) override;
  void ComputeSmoothing(float& f1, float& f2, float& f3, float& f4, const Vec4& eye, const Vec4& target) override;
  void UpdateAngles(Vec4& angles, float& change, const Vec4& current, const Vec4& eye, const Vec4& target) override;
  void ComputeUp(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change) override;
  void Collide(const Vec4& eye, const Vec4& target, const Vec4& desiredEye, const Vec4& desiredTarget,
               const Vec4& previousEye, const Vec4& previousTarget, Vec4& outEye, Vec4& outTarget, int& hit) override;

  virtual void SetLockTarget(CCast* target, int point);
  virtual void ClampAngles();

  int GetSubMode() const { return subMode_; }
  int IsNear() const { return near_; }
  float GetExtraDistance() const { return extraDistance_; }
  float GetFramesSinceLockChange() const { return framesSinceChange_; }
  int GetFramingMode() const { return framingMode_; }

 private:
  CCast* Target() const { return follow_.cast; }
  CCast* Player() const { return follow_.secondCast; }

  float framesSinceChange_ = 0;
  int framingMode_ = 4;
  int subMode_ = 0;
  int near_ = 0;
  float yawVelocity_ = 0;
  float extraDistance_ = 0;
};
