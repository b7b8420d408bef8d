#pragma once
// The base of the cameras that follow a character on the stage: each frame a
// desired placement from offsets and angles, a per-axis smoothing towards it,
// a yaw that keeps facing the character, a slight roll when the view turns
// fast, and a sweep against the stage that keeps the eye out of walls, floors
// and ceilings. The follow, lock-on and view cameras replace some steps.
#include <cstdint>

#include "core/math.h"
#include "graphics/camera/camera_world.h"
#include "graphics/ccamera.h"

// Yaw arithmetic in degrees, as every camera turns: a yaw in radians to
// degrees (values of 0 or below get 360 added), a difference wrapped into
// [-180, 180), and an old yaw plus a difference back to radians in [-pi, pi).
float CameraYawDegrees(float yaw);
float CameraWrapDegrees(float difference);
float CameraApplyYawDegrees(float yaw, float difference);
// Linear blend a + (b - a) t of x, y and z; w from a.
Vec4 CameraLerp(const Vec4& a, const Vec4& b, float t);
// Turns the offset target - eye by pi about y around the eye.
Vec4 CameraTurnTargetAround(const Vec4& eye, const Vec4& target);

class CGameCamera : public CCamera {
 public:
  struct FollowRecord {
    CCast* cast;
    int value;
    CCast* secondCast;
    int secondValue;
  };

  CGameCamera();
  void SetDefaults(int viewType, int projectionType) override;
  void Release() override {}
  void Update() override;

  virtual void SetFollowCast(CCast* cast, int value);
  virtual void SetSecondCast(CCast* cast, int value);
  virtual const FollowRecord* GetFollowRecord() const { return &follow_; }
  virtual void GetFollowPoint(Vec4& out) const;
  virtual void SetStage(CCasts* stage) { stage_ = stage; }
  virtual void Reset();
  virtual float DesiredDistance() { return 1.0f; }
  virtual void ComputePlacement(int smooth, Vec4* eye, Vec4* target, Vec4* up, Vec4* angles);
  virtual void ApplyCrowdFactor(Vec4& v);
  virtual void ComputeDesired(const Vec4& angles, Vec4& eye, Vec4& target, float distance);
  virtual void ComputeSmoothing(float& f1, float& f2, float& f3, float& f4, const Vec4& eye, const Vec4& target);
  virtual void BlendPlacement(Vec4& eye, Vec4& target, const Vec4& desiredEye, const Vec4& desiredTarget,
                              const Vec4& currentEye, const Vec4& currentTarget, float f1, float f2, float f3,
                              float f4);
  virtual void UpdateAngles(Vec4& angles, float& change, const Vec4& current, const Vec4& eye, const Vec4& target);
  virtual void ComputeUp(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change);
  virtual void AnglesFromPlacement(const Vec4& /*eye*/, const Vec4& /*target*/, Vec4& /*angles*/) {}
  virtual void Collide(const Vec4& eye, const Vec4& target, const Vec4& desiredEye, const Vec4& desiredTarget,
                       const Vec4& previousEye, const Vec4& previousTarget, Vec4& outEye, Vec4& outTarget, int& hit);

  float GetFocusOffsetX() const { return focusOffset_.x; }
  float GetFocusOffsetY() const { return focusOffset_.y; }
  float GetFocusOffsetZ() const { return focusOffset_.z; }
  void SetFocusOffsetX(float v) { focusOffset_.x = v; }
  void SetFocusOffsetY(float v) { focusOffset_.y = v; }
  void SetFocusOffsetZ(float v) { focusOffset_.z = v; }
  float GetReferenceOffsetX() const { return referenceOffset_.x; }
  float GetReferenceOffsetY() const { return referenceOffset_.y; }
  float GetReferenceOffsetZ() const { return referenceOffset_.z; }
  void SetReferenceOffsetX(float v) { referenceOffset_.x = v; }
  void SetReferenceOffsetY(float v) { referenceOffset_.y = v; }
  void SetReferenceOffsetZ(float v) { referenceOffset_.z = v; }
  float GetEyeOffsetX() const { return eyeOffset_.x; }
  float GetEyeOffsetY() const { return eyeOffset_.y; }
  float GetEyeOffsetZ() const { return eyeOffset_.z; }
  void SetEyeOffsetX(float v) { eyeOffset_.x = v; }
  void SetEyeOffsetY(float v) { eyeOffset_.y = v; }
  void SetEyeOffsetZ(float v) { eyeOffset_.z = v; }

  // A zoom of the distance: the factor holds, then returns to 1 over the last
  // ease frames. A weaker zoom does not interrupt a running one.
  void StartZoom(float factor, float frames, float easeFrames);
  float GetZoomFactor() const { return zoomFactor_; }
  float GetSmoothedDistance() const { return smoothedDistance_; }

  CCast* GetFollowCast() const { return follow_.cast; }
  CCasts* GetStage() const { return stage_; }
  void SetTurnedThisFrame(int v) { turned_ = v; }
  int GetTurnedThisFrame() const { return turned_; }
  void SetEyeFollows(int v) { eyeFollows_ = v; }
  // 0 while the camera manager holds the target: the camera looks at its own target.
  void SetFollowFlag(int v) { followFlag_ = v; }
  int GetFollowFlag() const { return followFlag_; }

 protected:
  // The pipeline after the distance: desired placement, smoothing, blend,
  // yaw, roll and collision (ComputePlacement without the distance step).
  void RunPlacement(int smooth, float distance, Vec4* eye, Vec4* target, Vec4* up, Vec4* angles);
  // The zoom countdown that ends every update.
  void StepZoom();
  // Places the camera around the followed cast (smoothed), when there is one.
  void PlaceAroundFollowedCast();
  // The roll step with its cap on the roll angle.
  void RollStep(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change, float cap) const;

  FollowRecord follow_{};
  CCasts* stage_ = nullptr;
  int turned_ = 0;
  int eyeFollows_ = 1;
  int followFlag_ = 1;
  Vec4 focusOffset_{0, 0, 0, 0};
  Vec4 referenceOffset_{0, 0, 0, 0};
  Vec4 eyeOffset_{0, 0, 0, 0};
  float zoomFactor_ = 1.0f;
  float zoomStart_ = 0;
  float zoomFramesLeft_ = 0;
  float zoomEaseFrames_ = 0;
  float smoothedDistance_ = 0;
};
