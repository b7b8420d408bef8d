/*
 * Turns a follow camera by stick, by recentering or by itself. Update runs either the stick or the
 * recenter step, then the base camera's update, and counts the timers down last. Three values tie
 * the methods together: inputActive_ marks a frame with stick input, inputHold_ fades the
 * automatic yaw back in after it, and recenterFrames_ shuts out the stick and softens the up
 * vector while it is above zero.
 */
#include "graphics/camera/back_camera.h"

#include <cmath>

#include "core/geometry.h"
#include "core/timer.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr int kCastList = 1;

float DeadZone(float s, float d) {
  if (std::fabs(s) < d) return 0.0f;
  return s - (s > 0 ? d : -d);
}
}  // namespace

bool CameraStickTurn(float& pitch, float& yaw) {
  Vec4 stick(0, 0, 0, 0);
  if (!camworld::RightStick(&stick, 0.25f)) return false;
  const float speed = static_cast<float>(camworld::CameraSpeed());
  // A higher camera speed narrows the dead zones and so also raises the output: speeds 1, 2 and 3
  // give 0.4, 0.2 and 0 across, and 0.7, 0.6 and 0.5 up and down.
  const float dx = 0.4f - (speed - 1.0f) * 0.2f;
  const float dy = 0.7f - (speed - 1.0f) * 0.1f;
  float sx = DeadZone(stick.x, dx);
  float sy = DeadZone(stick.y, dy);
  // The options name the axis turned about: x turns the pitch, y the yaw.
  if (camworld::InvertX()) sy = -sy;
  if (camworld::InvertY()) sx = -sx;
  const float step = GetFrameStep();
  pitch += sy * step * 0.11219974f;
  yaw -= sx * step * 0.12566371f;
  // Also true when both axes lie inside their dead zones, so the caller's input hold is renewed
  // without any turn.
  return true;
}

float CameraRecenterYaw(float yaw, float goal) {
  float difference = CameraWrapDegrees(CameraYawDegrees(goal) - CameraYawDegrees(yaw));
  const float limit = 75.0f * GetFrameStep();
  // At a frame step of 1, a difference of 100 degrees turns 75 now and leaves 25 for the next
  // call.
  difference = std::fmax(-limit, std::fmin(limit, difference));
  return CameraApplyYawDegrees(yaw, difference);
}

CBackCamera::CBackCamera() { CBackCamera::SetDefaults(kViewLookAt, kPerspective); }

void CBackCamera::SetDefaultOffsets() {
  focusOffset_ = Vec4(0, 0, 0, 0);
  referenceOffset_ = Vec4(0, 0, 0, 0);
  eyeOffset_ = Vec4(0, 30, -680, 0);
}

void CBackCamera::SetDefaults(int viewType, int projectionType) {
  CGameCamera::SetDefaults(viewType, projectionType);
  inputActive_ = 0;
  inputHold_ = 0;
  facingArmed_ = 0;
  recenterFrames_ = 0;
  recenterRequested_ = 0;
  recenterAngles_ = Vec4(0, 0, 0, 0);
  SetDefaultOffsets();
}

void CBackCamera::Reset() {
  CGameCamera::Reset();
  recenterFrames_ = 0;
  recenterRequested_ = 0;
  SetDefaultOffsets();
}

void CBackCamera::Update() {
  if (recenterFrames_ <= 0) {
    HandleInput();
  } else {
    StepRecenter();
  }
  CGameCamera::Update();
  const float step = GetFrameStep();
  // Counted down after the base update, so that it still sees this frame's values. Both timers run
  // on below zero, hence the tests against 0 by order, not equality.
  inputHold_ -= step;
  recenterFrames_ -= step;
  inputActive_ = 0;
}

void CBackCamera::HandleInput() {
  Vec4 angles;
  GetAngles(angles);
  float pitch = angles.x, yaw = angles.y;
  const bool turned = CameraStickTurn(pitch, yaw);
  if (turned) {
    turned_ = 1;
    inputActive_ = 1;
    inputHold_ = kInputHoldFrames;
  } else if (recenterRequested_) {
    // Cleared even without a focus character, so the request does not linger until one appears.
    recenterRequested_ = 0;
    if (follow_.cast) StartRecenter(camworld::Rotation(follow_.cast));
    return;
  }
  if (yaw < 0) yaw += kTwoPi;
  if (yaw > kTwoPi) yaw -= kTwoPi;
  pitch = std::fmax(kPitchMin, std::fmin(kPitchMax, pitch));
  // Without stick input nothing is written back, so the pitch limits alone never move the view.
  if (turned) {
    angles.x = pitch;
    angles.y = yaw;
    SetAngles(angles);
  }
  // A request made while the stick is held stays until the stick is idle.
}

void CBackCamera::StartRecenter(const Vec4& angles) {
  // Update takes off one step in this same frame, so at a frame step of 1 StepRecenter runs 14
  // times.
  recenterFrames_ = 15;
  recenterAngles_ = angles;
}

void CBackCamera::StepRecenter() {
  Vec4 angles;
  GetAngles(angles);
  angles.y = CameraRecenterYaw(angles.y, recenterAngles_.y);
  SetAngles(angles);
}

void CBackCamera::UpdateAngles(Vec4& angles, float& change, const Vec4& current, const Vec4& eye,
                               const Vec4& /*target*/) {
  Vec4 p;
  GetFollowPoint(p);
  const Vec4 home = camworld::HomePosition(follow_.cast);
  Vec4 m;
  Vec3Normalize(m, Vec4(p.x - home.x, p.y - home.y, p.z - home.z, 0));
  const float facing = camworld::Rotation(follow_.cast).y;
  const Vec4 f(SinFloat(facing), 0, CosFloat(facing), 0);
  bool held = false;
  // Compares the way from home to the follow point with the way the character faces. Below -0.3,
  // about 107 degrees apart, the yaw is held, provided a frame above that limit has armed it.
  if (Vec3Dot(m, f) >= -0.3f) {
    facingArmed_ = 1;
  } else if (facingArmed_) {
    // Walking towards the camera: the view holds still until the player turns it.
    if (!inputActive_) {
      held = true;
    } else {
      facingArmed_ = 0;
    }
  }
  float goal = current.y;
  if (!held) goal = YawFromVector(Vec4(p.x - eye.x, p.y - eye.y, p.z - eye.z, 0));
  float difference = CameraWrapDegrees(CameraYawDegrees(goal) - CameraYawDegrees(current.y));
  // The hold starts at 70: down to 35 the automatic yaw is off, then it fades in. At 17.5 half of
  // the difference is applied.
  if (inputHold_ > 35.0f) {
    difference = 0;
  } else if (inputHold_ > 0.0f) {
    difference *= (35.0f - inputHold_) / 35.0f;
  }
  angles = current;
  angles.y = CameraApplyYawDegrees(current.y, difference);
  change = difference * (3.14159265f / 180.0f);
}

float CBackCamera::DesiredDistance() {
  CCast* cast = follow_.cast;
  if (!cast) return 1.0f;
  const float s = (camworld::Scale(cast).y - 1.0f) / 2.0f;
  if (camworld::IsInState(cast, 3, 5) || camworld::IsInState(cast, 3, 4) || camworld::IsInState(cast, 8, -1))
    return 0.9f + s;
  Vec4 p;
  GetFollowPoint(p);
  const int kind = camworld::Kind(cast);
  float w = 0;
  const int count = camworld::ListCount(kCastList);
  for (int i = 0; i < count; ++i) {
    CCast* other = camworld::ListEntry(kCastList, i);
    // Characters of the focus character's own kind do not count, which leaves out that character
    // too.
    if (!other || !camworld::IsCharacter(other) || camworld::Kind(other) == kind) continue;
    if (camworld::HitPoints(other) <= 0) continue;
    if (Vec3Distance(camworld::Position(other), p) > 8000.0f) continue;
    // A class word of 2 outweighs the rest: one such character is enough to bring the crowd factor
    // to its full 1.
    w += camworld::ClassWord(other) == 2 ? 100.0f : 1.0f;
  }
  // Rises from 0.9 with nobody near: a weight of 50 gives 0.5 + 0.5 * 0.9 = 0.95.
  const float k = w < 101.0f ? w / 100.0f + (1.0f - w / 100.0f) * 0.9f : 1.0f;
  const float away = Vec3Distance(p, camworld::HomePosition(cast));
  // Adds up to 0.3 with the distance from home: 25 units add 0.15, and 50 or more add it all.
  const float h = away > 50.0f ? 0.3f : away / 50.0f * 0.3f;
  return k + h + s;
}

void CBackCamera::ComputeSmoothing(float& f1, float& f2, float& f3, float& f4, const Vec4& eye, const Vec4& target) {
  CGameCamera::ComputeSmoothing(f1, f2, f3, f4, eye, target);
  float k = 1.0f;
  if (inputActive_) {
    k = 2.0f;
  } else if (inputHold_ > 35.0f) {
    k = 1.5f;
  }
  // Capped at 1 after the boost; f2 and f4 keep the base camera's values.
  f1 = std::fmin(f1 * k, 1.0f);
  f3 = std::fmin(f3 * k, 1.0f);
}

void CBackCamera::ComputeUp(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change) {
  if (recenterFrames_ > 0) {
    up = CameraLerp(current, base, 0.1f);
    up.w = 0;
    return;
  }
  CGameCamera::ComputeUp(up, base, current, yaw, change);
}
