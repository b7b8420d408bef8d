#pragma once
// The free viewing camera: the player orbits a party member with the right
// stick, zooms with two buttons, raises, lowers and slides the framing with
// the directional buttons and steps through the party with L1 and R1. While it
// is active the field's animated textures stand still (the view-mode flag).
// The stick, the recenter and the up step are the follow camera's; framing,
// smoothing and collision are its own.
#include "graphics/camera/game_camera.h"

class CViewCamera : public CGameCamera {
 public:
  static constexpr float kZoomMin = 0.35f, kZoomMax = 2.0f;
  static constexpr float kPitchLimit = 1.2566371f;
  static constexpr float kSideLimit = 680.0f;

  CViewCamera();
  void SetDefaults(int viewType, int projectionType) override;
  void Release() override {}
  void Update() override;
  void Reset() override;
  float DesiredDistance() override { return zoom_; }
  void ComputePlacement(int smooth, Vec4* eye, Vec4* target, Vec4* up, Vec4* angles) override;
  void ComputeDesired(const Vec4& angles, Vec4& eye, Vec4& target, float distance) override;
  void ComputeSmoothing(float& f1, float& f2, float& f3, float& f4, const Vec4& eye, const Vec4& target) override;
  void BlendPlacement(Vec4& eye, Vec4& target, const Vec4& desiredEye, const Vec4& desiredTarget,
                      const Vec4& currentEye, const Vec4& currentTarget, float f1, float f2, float f3,
                      float f4) override;
  void UpdateAngles(Vec4& angles, float& change, const Vec4& current, const Vec4& eye, const Vec4& target) override;
  void ComputeUp(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change) override;
  void AnglesFromPlacement(const Vec4& eye, const Vec4& target, Vec4& angles) override;
  void Collide(const Vec4& eye, const Vec4& target, const Vec4& desiredEye, const Vec4& desiredTarget,
               const Vec4& previousEye, const Vec4& previousTarget, Vec4& outEye, Vec4& outTarget, int& hit) override;

  virtual void HandleInput();
  virtual void StartRecenter(const Vec4& angles);
  virtual void StepRecenter();

  void Enter();
  void CheckViewPoint();
  void ResetFraming();
  Vec4 GetViewPoint() const;

  float GetZoom() const { return zoom_; }
  float GetSideOffset() const { return sideOffset_; }
  bool IsSnapPending() const { return snap_ != 0; }
  Vec4 GetFramedPoint() const { return Vec4(framedPoint_.x, framedPoint_.y, framedPoint_.z, 1); }

 private:
  float zoom_ = 1.0f;
  float previousZoom_ = 1.0f;
  int inputActive_ = 0;
  float inputHold_ = 0;
  float sideOffset_ = 0;
  float sideX_ = 0, sideZ_ = 0;
  Vec3 framedPoint_{0, 0, 0};
  float recenterFrames_ = 0;
  unsigned char recenterRequested_ = 0;
  Vec4 recenterAngles_{0, 0, 0, 0};
  unsigned char snap_ = 0;
  // The eye offset height the view-point check chose (30 when the line to the
  // alternative point is blocked).
  float defaultEyeHeight_ = 0;
};
