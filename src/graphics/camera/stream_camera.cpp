/*
 * Steps a camera motion and copies its eye, target, up and lens values into the base camera. Start
 * binds the motion and shows its first frame; after that each Step stores a new placement, and the
 * inherited Update turns it into matrices. The work block has to be set before Start, which hands
 * it to the motion as output, and Step does nothing without it. Release drops both pointers and
 * frees neither.
 */
#include "graphics/camera/stream_camera.h"

#include <cmath>

#include "core/geometry.h"
#include "core/timer.h"
#include "graphics/kmd/ckcm.h"

CStreamCamera::CStreamCamera() { CStreamCamera::SetDefaults(kViewLookAt, kPerspective); }

void CStreamCamera::SetDefaults(int viewType, int projectionType) {
  CCamera::SetDefaults(viewType, projectionType);
  SetFov(0.8975979f);
  follow_ = nullptr;
  syncMode_ = kOwnClock;
  motion_ = nullptr;
}

void CStreamCamera::Release() {
  motion_ = nullptr;
  workBlock_ = nullptr;
}

bool CStreamCamera::Playable() const { return motion_ && motion_->IsLoaded(); }

void CStreamCamera::SetStartTime(float t) {
  if (Playable()) motion_->SetStartTime(t);
}
void CStreamCamera::SetEndTime(float t) {
  if (Playable()) motion_->SetEndTime(t);
}
void CStreamCamera::SetLoop(unsigned char loop) {
  if (Playable()) motion_->SetLoop(loop != 0);
}

void CStreamCamera::Start(CKcm* motion, unsigned char loop, float startTime, float endTime) {
  if (!motion) return;
  motion_ = motion;
  motion->SetFinished(false);
  motion->SetTime(startTime);
  motion->SetOutput(static_cast<Mat44*>(workBlock_));
  motion->SetLoop(loop != 0);
  motion->SetStartTime(startTime);
  motion->SetEndTime(endTime);
  // The first step places the camera at the first frame without moving the clock.
  speedFactor_ = 0;
  Update();
  Step();
  speedFactor_ = 1.0f;
}

void CStreamCamera::Step() {
  if (!workBlock_ || !Playable()) return;
  // Locked mode sets the time outright from the whole frame number of the character's motion, so
  // speed is 0 and Update adds nothing to it.
  if (syncMode_ == kMotionLocked) {
    const float frame = follow_ ? std::trunc(camworld::MainMotionFrame(follow_)) : 0.0f;
    motion_->SetTime(frame);
    motion_->SetSpeed(0);
  } else {
    motion_->SetSpeed(speedFactor_ * GetFrameStep());
  }
  motion_->Update();
  Vec4 eye, up, target;
  motion_->GetEye(eye);
  motion_->GetUp(up);
  motion_->GetTarget(target);
  if (follow_) {
    Vec4 position, rotation;
    camworld::ScenePlacement(follow_, position, rotation);
    Mat44 r;
    Mat44RotationFromVec(r, rotation);
    // Eye and target are offsets from the character, so they are rotated with w 0 before the
    // position is added. Up is a direction and is only rotated.
    Vec3TransformNormal(eye, Vec4(eye.x, eye.y, eye.z, 0), r);
    Vec3TransformNormal(target, Vec4(target.x, target.y, target.z, 0), r);
    Vec3TransformNormal(up, Vec4(up.x, up.y, up.z, 0), r);
    eye = Vec4(eye.x + position.x, eye.y + position.y, eye.z + position.z, 1);
    target = Vec4(target.x + position.x, target.y + position.y, target.z + position.z, 1);
  }
  Vec4 angles;
  GetAngles(angles);
  SetAngles(angles);
  SetTarget(target);
  SetEye(eye);
  SetUp(up);
  SetFov(motion_->GetFov());
  SetAspect(motion_->GetAspect());
  SetNearFar(motion_->GetNear(), motion_->GetFar());
}

bool CStreamCamera::IsFinished() const {
  if (!Playable()) return true;
  if (syncMode_ == kMotionLocked) {
    // A locked cut ends on whichever comes first: no character, the character's main motion
    // ending, or the camera motion finishing.
    return !(follow_ && !camworld::IsMainMotionEnding(follow_) && !motion_->IsFinished());
  }
  return motion_->IsFinished();
}
