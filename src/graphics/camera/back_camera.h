#pragma once
// The default follow camera of a quest: behind and above the focus character,
// trailing it with an automatic yaw, orbited by the right stick (camera speed
// and the two inversion options), pulled out when enemies crowd in, and able
// to swing behind the character on request.
#include "graphics/camera/game_camera.h"

// The right stick's turn of pitch and yaw shared by the follow and view
// cameras: dead zones by camera speed, the inversion options, rates per frame
// step. False (nothing changed) while the stick is idle.
bool CameraStickTurn(float& pitch, float& yaw);
// One frame of a recenter: the yaw turns towards `goal` by at most 75 degrees
// per frame step.
float CameraRecenterYaw(float yaw, float goal);

class CBackCamera : public CGameCamera {
 public:
  static constexpr float kPitchMin = -0.1f;
  static constexpr float kPitchMax = 0.48332196f;
  static constexpr float kInputHoldFrames = 70.0f;

  CBackCamera();
  void SetDefaults(int viewType, int projectionType) override;
  void Release() override {}
  void Update() override;
  void Reset() override;
  float DesiredDistance() override;
  void ComputeSmoothing(float& f1, float& f2, float& f3, float& f4, const Vec4& eye, const Vec4& target) override;
  void UpdateAngles(Vec4& angles, float& change, const Vec4& current, const Vec4& eye, const Vec4& target) override;
  void ComputeUp(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change) override;

  virtual void HandleInput();
  virtual void StartRecenter(const Vec4& angles);
  virtual void StepRecenter();

  // The player's recenter button; served once the stick is idle.
  void RequestRecenter() { recenterRequested_ = 1; }
  bool IsRecenterRequested() const { return recenterRequested_ != 0; }
  float GetInputHold() const { return inputHold_; }
  float GetRecenterFrames() const { return recenterFrames_; }

 private:
  void SetDefaultOffsets();

  int inputActive_ = 0;
  float inputHold_ = 0;
  int facingArmed_ = 0;
  float recenterFrames_ = 0;
  unsigned char recenterRequested_ = 0;
  Vec4 recenterAngles_{0, 0, 0, 0};
};
