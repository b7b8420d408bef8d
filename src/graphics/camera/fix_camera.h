#pragma once
// A camera that stays where the previous camera was: it takes the outgoing
// eye and target once and then only rebuilds its matrices.
#include "graphics/ccamera.h"

class CFixCamera : public CCamera {
 public:
  CFixCamera();
  void SetDefaults(int viewType, int projectionType) override;
  void Release() override;
  void Update() override { CCamera::Update(); }
  void SetView(const Vec4& target, const Vec4& eye);

 private:
  Vec4 storedTarget_{0, 0, 0, 0};
  Vec4 storedEye_{0, 0, 0, 0};
};
