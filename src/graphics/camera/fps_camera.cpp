/*
 * Puts the eye just ahead of the followed cast's head joint and turns the view by the cast's
 * rotation plus a look offset. UpdateLook changes only that offset; the next Update applies it.
 */
#include "graphics/camera/fps_camera.h"

#include <cmath>

#include "core/timer.h"

namespace {
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

CFpsCamera::CFpsCamera() { CFpsCamera::SetDefaults(kViewAngles, kPerspective); }

void CFpsCamera::SetDefaults(int viewType, int projectionType) {
  CCamera::SetDefaults(viewType, projectionType);
  SetFov(0.8975979f);
  follow_ = nullptr;
  headJoint_ = -1;
  look_ = Vec4(0, 0, 0, 0);
}

void CFpsCamera::SetFollowCast(CCast* cast) {
  follow_ = cast;
  // A null cast keeps the old index, which Update does not read without a cast.
  if (cast) headJoint_ = camworld::FindJoint(cast, "head");
}

void CFpsCamera::Update() {
  if (follow_) {
    Mat44 head;
    Mat44SetIdentity(head);
    camworld::JointMatrix(follow_, head, headJoint_);
    const Vec4 p = head.r[3];
    Vec4 angles = camworld::Rotation(follow_);
    // With yaw and look at 0, y becomes pi, its cosine is -1, and the eye lands at p.z + 20.
    angles.y += 3.14159265f;
    angles.x += look_.x;
    angles.y += look_.y;
    angles.z += look_.z;
    SetAngles(angles);
    // 20 units in front of the head along the look direction.
    const Vec4 forward(SinFloat(angles.y) * -20.0f, 0, CosFloat(angles.y) * -20.0f, 0);
    SetEye(Vec4(p.x + forward.x, p.y + forward.y, p.z + forward.z, 1));
  }
  CCamera::Update();
}

void CFpsCamera::UpdateLook() {
  Vec4 stick(0, 0, 0, 0);
  if (!camworld::ReadStick(&stick, 1, 32)) stick = Vec4(0, 0, 0, 0);
  if (std::fabs(stick.x) < 0.3f) stick.x = 0;
  if (std::fabs(stick.y) < 0.3f) stick.y = 0;
  // Three degrees per frame step: a stick value of 1 reaches the 45-degree limit after 15 steps.
  const float rate = 0.05235988f * GetFrameStep();
  look_.x = Clamp(look_.x - stick.y * rate, -kLookLimit, kLookLimit);
  look_.y = Clamp(look_.y - stick.x * rate, -kLookLimit, kLookLimit);
}
