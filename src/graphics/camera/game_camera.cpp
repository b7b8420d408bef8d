/*
 * Places a follow camera each frame, with the eye, target, up and angles stored in CCamera as the
 * previous state. Update goes through PlaceAroundFollowedCast and ComputePlacement to
 * RunPlacement, which calls the virtual steps in a fixed order, so a subclass can replace one step
 * and keep the rest. The results go back through the setters and become the input of the next
 * update. Reset takes the same path without smoothing, for a cut.
 */
#include "graphics/camera/game_camera.h"

#include <cmath>

#include "core/geometry.h"
#include "core/timer.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kRadToDeg = 180.0f / kPi;

Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0); }
Vec4 Normalised(const Vec4& v) {
  Vec4 out;
  Vec3Normalize(out, Vec4(v.x, v.y, v.z, 0));
  return out;
}
float Length(const Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
}  // namespace

float CameraYawDegrees(float yaw) {
  float d = yaw * kRadToDeg;
  if (d <= 0.0f) d += 360.0f;
  return d;
}

// Gives the short way round: from 350 to 10 the difference is -340, fmod leaves -160, adding 360
// makes 200, and the result is 20. fmod keeps the sign of its input, hence the correction for
// negatives.
float CameraWrapDegrees(float difference) {
  float d = std::fmod(difference + 180.0f, 360.0f);
  if (d < 0.0f) d += 360.0f;
  return d - 180.0f;
}

float CameraApplyYawDegrees(float yaw, float difference) {
  float d = std::fmod(CameraYawDegrees(yaw) + difference, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d >= 180.0f) d -= 360.0f;
  return d / kRadToDeg;
}

Vec4 CameraLerp(const Vec4& a, const Vec4& b, float t) {
  return Vec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w);
}

Vec4 CameraTurnTargetAround(const Vec4& eye, const Vec4& target) {
  // A half turn about y negates x and z.
  return Vec4(eye.x - (target.x - eye.x), target.y, eye.z - (target.z - eye.z), target.w);
}

CGameCamera::CGameCamera() { CGameCamera::SetDefaults(kViewLookAt, kPerspective); }

void CGameCamera::SetDefaults(int viewType, int projectionType) {
  CCamera::SetDefaults(viewType, projectionType);
  follow_ = FollowRecord{};
  stage_ = nullptr;
  turned_ = 0;
  focusOffset_ = referenceOffset_ = eyeOffset_ = Vec4(0, 0, 0, 0);
  // From a smoothedDistance_ of 0 the first ComputePlacement reaches 0.3 of the desired distance;
  // Reset seeds the field first, which avoids that ramp.
  zoomStart_ = zoomFramesLeft_ = zoomEaseFrames_ = smoothedDistance_ = 0;
  SetFov(0.57f);
  SetNearFar(10.0f, 100000.0f);
  eyeFollows_ = 1;
  followFlag_ = 1;
  zoomFactor_ = 1.0f;
}

void CGameCamera::SetFollowCast(CCast* cast, int value) {
  follow_.cast = cast;
  follow_.value = value;
}

void CGameCamera::SetSecondCast(CCast* cast, int value) {
  follow_.secondCast = cast;
  follow_.secondValue = value;
}

void CGameCamera::GetFollowPoint(Vec4& out) const {
  if (!followFlag_) {
    GetTarget(out);
    return;
  }
  if (!follow_.cast) {
    out = Vec4(0, 0, 0, 1);
    return;
  }
  out = camworld::Position(follow_.cast);
  if (follow_.secondCast) out = CameraLerp(out, camworld::Position(follow_.secondCast), 0.5f);
}

void CGameCamera::Reset() {
  smoothedDistance_ = DesiredDistance();
  followFlag_ = 1;
  Vec4 eye, target, up, angles;
  GetEye(eye);
  GetTarget(target);
  GetUp(up);
  GetAngles(angles);
  ComputePlacement(0, &eye, &target, &up, &angles);
  eye.w = 0;
  target.w = 0;
  SetTarget(target);
  SetEye(eye);
  SetUp(up);
  SetAngles(angles);
}

void CGameCamera::ComputePlacement(int smooth, Vec4* eye, Vec4* target, Vec4* up, Vec4* angles) {
  if (!follow_.cast) return;
  smoothedDistance_ = DesiredDistance() * 0.3f + smoothedDistance_ * 0.7f;
  RunPlacement(smooth, smoothedDistance_, eye, target, up, angles);
}

// The order follows what each step needs: the yaw uses the blended eye, the roll uses the yaw
// change, and collision comes last so that a smoothed call returns its result. With smooth 0 the
// desired eye and target and an upright up vector are returned instead. A null output pointer
// skips that value.
void CGameCamera::RunPlacement(int smooth, float distance, Vec4* eye, Vec4* target, Vec4* up, Vec4* angles) {
  Vec4 a0, t0, e0, u0;
  GetAngles(a0);
  GetTarget(t0);
  GetEye(e0);
  GetUp(u0);
  Vec4 de, dt;
  ComputeDesired(a0, de, dt, distance);
  float f1 = 1, f2 = 1, f3 = 1, f4 = 1;
  if (smooth) ComputeSmoothing(f1, f2, f3, f4, e0, t0);
  Vec4 e1, t1;
  BlendPlacement(e1, t1, de, dt, e0, t0, f1, f2, f3, f4);
  Vec4 a1 = a0;
  float change = 0;
  UpdateAngles(a1, change, a0, e1, t1);
  const Vec4 base(0, 1, 0, 0);
  Vec4 u1 = base;
  if (smooth) ComputeUp(u1, base, u0, a1.y, change);
  int hit = 0;
  // e1 and t1 are input and output at once, so an override must copy what it still needs before
  // writing.
  Collide(e1, t1, de, dt, e0, t0, e1, t1, hit);
  if (hit) AnglesFromPlacement(e1, t1, a1);
  if (smooth) {
    if (eye) *eye = e1;
    if (target) *target = t1;
    if (up) *up = u1;
  } else {
    if (eye) *eye = de;
    if (target) *target = dt;
    if (up) *up = base;
  }
  if (angles) *angles = a1;
}

void CGameCamera::ApplyCrowdFactor(Vec4& v) {
  if (!follow_.cast || !camworld::HasEnemyManager()) return;
  Vec4 p;
  GetFollowPoint(p);
  bool classOne = false;
  const int n = camworld::CountEnemiesNear(p, 400.0f, &classOne);
  // Five enemies give 1.15, or 0.95 with classOne set.
  float k = 1.0f + 0.03f * static_cast<float>(n);
  if (classOne) k -= 0.2f;
  v.x *= k;
  v.y *= k;
  v.z *= k;
}

void CGameCamera::ComputeDesired(const Vec4& angles, Vec4& eye, Vec4& target, float distance) {
  const Vec4 f = focusOffset_;
  // Distance and zoom add up instead of multiplying: 1.15 with a zoom of 1.5 gives 1.65, and both
  // at 1 leave the offset unscaled.
  const float scale = distance - 1.0f + zoomFactor_;
  Vec4 c(eyeOffset_.x * scale, eyeOffset_.y * scale, eyeOffset_.z * scale, 0);
  if (zoomFramesLeft_ <= 0.000001f) ApplyCrowdFactor(c);
  Mat44 r, inverse;
  Mat44RotationFromVec(r, angles);
  Vec4 p;
  GetFollowPoint(p);
  Mat44Inverse(inverse, r);
  Vec4 fr;
  Vec3TransformNormal(fr, Vec4(f.x, f.y, f.z, 0), inverse);
  // Only the height of the focus offset follows the rotation.
  fr.x = f.x;
  fr.z = f.z;
  Vec4 cr;
  Vec3TransformNormal(cr, c, r);
  eye = Vec4(fr.x + cr.x + p.x, fr.y + cr.y + p.y, fr.z + cr.z + p.z, 1);
  target = Vec4(p.x, p.y + fr.y + 150.0f, p.z, 1);
}

// c is the cosine between the horizontal directions to the follow point and to the current target.
// Looking straight at the point gives f1 0.2 and f3 0.26; looking the opposite way gives 0.1 and
// 1.01, so the target swings back quickly while the eye moves less. Closer than 300 the eye speeds
// up, by 0.3 at 150.
void CGameCamera::ComputeSmoothing(float& f1, float& f2, float& f3, float& f4, const Vec4& eye, const Vec4& target) {
  Vec4 p;
  GetFollowPoint(p);
  const Vec4 v = Normalised(Sub(target, eye));
  Vec4 a = Sub(p, eye), b = Sub(target, eye);
  a.y = b.y = 0;
  float aLength = 0;
  if (Vec3LengthSq(a) > 0.00001f) {
    aLength = Length(a);
    a = Normalised(a);
  }
  if (Vec3LengthSq(b) > 0.00001f) b = Normalised(b);
  const float c = Vec3Dot(a, b);
  f3 = 0.75f - (c + 1.0f) * 0.375f + 0.26f;
  f4 = 0.35f;
  f1 = 0.2f - (0.1f - (c + 1.0f) * 0.05f);
  if (aLength < 300.0f) f1 += 0.6f - aLength * 0.6f / 300.0f;
  f2 = (turned_ || v.y < -0.2f) ? 0.12f : 0.04f;
}

void CGameCamera::BlendPlacement(Vec4& eye, Vec4& target, const Vec4& desiredEye, const Vec4& desiredTarget,
                                 const Vec4& currentEye, const Vec4& currentTarget, float f1, float f2, float f3,
                                 float f4) {
  // A factor of 0.2 becomes a weight of 0.1, a tenth of the way per call; the cap prevents
  // overshoot. f1 and f2 drive the eye horizontally and in height, f3 and f4 the target.
  auto half = [](float f) { return std::fmin(f * 0.5f, 1.0f); };
  f1 = half(f1);
  f2 = half(f2);
  f3 = half(f3);
  f4 = half(f4);
  eye = Vec4(desiredEye.x * f1 + currentEye.x * (1 - f1), desiredEye.y * f2 + currentEye.y * (1 - f2),
             desiredEye.z * f1 + currentEye.z * (1 - f1), desiredEye.w);
  target = Vec4(desiredTarget.x * f3 + currentTarget.x * (1 - f3), desiredTarget.y * f4 + currentTarget.y * (1 - f4),
                desiredTarget.z * f3 + currentTarget.z * (1 - f3), desiredTarget.w);
}

void CGameCamera::UpdateAngles(Vec4& angles, float& change, const Vec4& current, const Vec4& eye,
                               const Vec4& /*target*/) {
  Vec4 p;
  GetFollowPoint(p);
  const float yaw = YawFromVector(Sub(p, eye));
  const float difference = CameraWrapDegrees(CameraYawDegrees(yaw) - CameraYawDegrees(current.y));
  angles = current;
  angles.y = CameraApplyYawDegrees(current.y, difference);
  change = difference / kRadToDeg;
}

void CGameCamera::RollStep(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change, float cap) const {
  Vec4 goal = base;
  const float step = GetFrameStep();
  // Dividing by the frame step makes this a turn rate, so the roll does not depend on frame
  // length. A change of 0.1 at step 1 gives 0.45, and 0.254 radians of roll once kFree is taken
  // off; the subtraction lets the roll grow from zero at the threshold.
  const float s = step > 0 ? change * 4.5f / step : 0.0f;
  constexpr float kFree = 0.19634955f;  // pi/16 of turn rate rolls nothing
  if (!turned_ && std::fabs(s) > kFree) {
    float roll = s - (s > 0 ? kFree : -kFree);
    roll = std::fmax(-cap, std::fmin(cap, roll));
    Mat44 r;
    Mat44SetRotationAxis(r, Vec4(SinFloat(yaw), 0, CosFloat(yaw), 0), roll);
    Vec3TransformNormal(goal, base, r);
  }
  const float t = std::fmin(step * 0.05f, 1.0f);
  up = CameraLerp(current, goal, t);
  up.w = 0;
}

void CGameCamera::ComputeUp(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change) {
  RollStep(up, base, current, yaw, change, 0.5235988f);
}

// Sweeps from the target towards the eye. A wall hit skips the ceiling and ground sweeps, and a
// ceiling hit skips the ground sweep. Without a stage the placement passes through unchanged.
void CGameCamera::Collide(const Vec4& eye, const Vec4& target, const Vec4& /*desiredEye*/,
                          const Vec4& /*desiredTarget*/, const Vec4& /*previousEye*/, const Vec4& /*previousTarget*/,
                          Vec4& outEye, Vec4& outTarget, int& hit) {
  const Vec4 e = eye, t = target;
  outEye = e;
  outTarget = t;
  hit = 0;
  if (!stage_) return;
  const Vec4 v = Normalised(Sub(t, e));
  const Vec4 behind(e.x - 3 * v.x, e.y - 3 * v.y, e.z - 3 * v.z, 1);
  Vec4 h;
  if (camworld::SweepWall(stage_, t, behind, kCameraWallMask, h)) {
    const Vec4 q(h.x + 3 * v.x, h.y + 3 * v.y, h.z + 3 * v.z, 0);
    const float l1 = Length(Sub(q, e)), l2 = Length(Sub(t, e));
    Vec4 g;
    if (camworld::SweepGround(stage_, q, Vec4(q.x, q.y - 50, q.z, 0), g) & kSweepHitGround) {
      outEye = Vec4(g.x, g.y + 50, g.z, 0);
    } else {
      outEye = q;
    }
    // k is the share of the view line by which the eye was pulled in: 150 of 600 gives 0.25, which
    // moves the target's height a quarter of the way to the eye's.
    const float k = l2 > 0 ? l1 / l2 : 0.0f;
    outTarget.y = outEye.y * k + outTarget.y * (1 - k);
    // A negative dot product means the view direction flipped, with the eye now past the target,
    // so the target is mirrored to restore it.
    if (Vec3Dot(Sub(t, e), Sub(outTarget, outEye)) < 0) outTarget = CameraTurnTargetAround(outEye, outTarget);
    hit = 1;
  } else if (camworld::SweepCeiling(stage_, t, Vec4(e.x, e.y + 50, e.z, 1), h)) {
    if (h.y - 50 < e.y) {
      outEye = Vec4(h.x, h.y - 50, h.z, 0);
      hit = 1;
    }
  } else if (camworld::SweepGround(stage_, t, Vec4(e.x, e.y - 50, e.z, 1), h) & kSweepHitGround) {
    if (e.y <= t.y + 50 && e.y < h.y + 50) {
      outEye = Vec4(h.x, h.y + 50, h.z, 0);
      hit = 1;
    }
  }
  if (hit) outEye.w = 0;
}

void CGameCamera::StartZoom(float factor, float frames, float easeFrames) {
  // The comparison uses the current, eased factor: a zoom of 1.5 that has eased down to 1.2 gives
  // way to a new one of 1.3.
  if (zoomFramesLeft_ > 0 && factor < zoomFactor_) return;
  zoomFactor_ = zoomStart_ = factor;
  zoomFramesLeft_ = frames;
  zoomEaseFrames_ = easeFrames;
}

void CGameCamera::StepZoom() {
  if (zoomFactor_ <= 0) return;
  zoomFramesLeft_ -= GetFrameStep();
  if (zoomFramesLeft_ > 0) {
    // A start of 1.5 with 10 ease frames and 4 left gives 0.5 * 4 / 10 + 1 = 1.2.
    if (zoomFramesLeft_ <= zoomEaseFrames_ && zoomEaseFrames_ > 0)
      zoomFactor_ = (zoomStart_ - 1.0f) * zoomFramesLeft_ / zoomEaseFrames_ + 1.0f;
  } else {
    zoomFactor_ = 1.0f;
  }
}

void CGameCamera::PlaceAroundFollowedCast() {
  if (!follow_.cast) return;
  Vec4 eye, target, up, angles;
  GetEye(eye);
  GetTarget(target);
  GetUp(up);
  GetAngles(angles);
  ComputePlacement(1, &eye, &target, &up, &angles);
  eye.w = 0;
  target.w = 0;
  SetTarget(target);
  SetUp(up);
  SetAngles(angles);
  if (eyeFollows_) SetEye(eye);
}

// The zoom steps after the placement, so a zoom started before this call acts at its full factor
// at least once. turned_ is cleared last, so a mark set between updates lasts for one.
void CGameCamera::Update() {
  PlaceAroundFollowedCast();
  CCamera::Update();
  StepZoom();
  turned_ = 0;
}
