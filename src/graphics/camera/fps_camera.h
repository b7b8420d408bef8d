#pragma once
// The first-person camera: out of the focus character's head in the
// direction it faces; the right stick looks around within 45 degrees to each
// side and up or down. It builds its view from angles (view type 0).
#include "graphics/camera/camera_world.h"
#include "graphics/ccamera.h"

class CFpsCamera : public CCamera {
 public:
  static constexpr float kLookLimit = 0.7853982f;

  CFpsCamera();
  void SetDefaults(int viewType, int projectionType) override;
  void Release() override { Reset(); }
  void Update() override;

  virtual void SetFollowCast(CCast* cast);
  // A word the camera keeps and never reads.
  virtual void SetWord(int word) { word_ = word; }
  virtual void Idle() {}
  virtual void UpdateLook();

  void Reset() { look_ = Vec4(0, 0, 0, 0); }
  const Vec4& GetLook() const { return look_; }
  int GetHeadJoint() const { return headJoint_; }

 private:
  CCast* follow_ = nullptr;
  int headJoint_ = -1;
  Vec4 look_{0, 0, 0, 0};
  int word_ = 0;
};
