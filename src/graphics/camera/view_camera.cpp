/*
 * Turns pad input into angles, zoom and framing offsets, then overrides the steps of the base
 * camera's placement with its own framing, smoothing and collision. Update reads input, or turns
 * toward a requested yaw while a recenter runs, then places the camera and builds the matrices.
 * ComputeDesired derives the wanted eye and target from zoom_, the offsets and the angles. Collide
 * and AnglesFromPlacement write the slide, pitch and zoom that were really reached back into the
 * same fields, so the next input continues from what is on screen.
 */
#include "graphics/camera/view_camera.h"

#include <cmath>

#include "core/geometry.h"
#include "core/timer.h"
#include "graphics/camera/back_camera.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr std::uint32_t kL1 = 0x40, kR1 = 0x80, kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20;
constexpr std::uint32_t kTriangle = 0x100, kSquare = 0x800;

Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0); }
Vec4 Normalised(const Vec4& v) {
  Vec4 out;
  Vec3Normalize(out, Vec4(v.x, v.y, v.z, 0));
  return out;
}
Vec4 Offset(const Vec4& p, float dx, float dy, float dz) { return Vec4(p.x + dx, p.y + dy, p.z + dz, 1); }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// The angle of v above its horizontal projection (negative below); pi/2 when
// v is vertical.
float Elevation(const Vec4& v) {
  const float length = std::sqrt(Vec3LengthSq(v));
  const float flat = std::sqrt(v.x * v.x + v.z * v.z);
  if (length <= 0.0f) return 0.0f;
  if (flat <= 0.0f) return v.y < 0 ? -kPi / 2 : kPi / 2;
  // The clamp keeps rounding from pushing the ratio outside the domain of acos. For (0, 3, 4) the
  // ratio is 4 / 5 and the angle about 0.64.
  const float a = std::acos(Clamp(flat / length, -1.0f, 1.0f));
  return v.y < 0 ? -a : a;
}
}  // namespace

CViewCamera::CViewCamera() { CViewCamera::SetDefaults(kViewLookAt, kPerspective); }

void CViewCamera::SetDefaults(int viewType, int projectionType) {
  CGameCamera::SetDefaults(viewType, projectionType);
  // Zoom stays 0 until Enter or ResetFraming sets it to 1, or HandleInput clamps it to kZoomMin.
  zoom_ = previousZoom_ = 0;
  inputActive_ = 0;
  inputHold_ = 0;
  sideOffset_ = sideX_ = sideZ_ = 0;
  framedPoint_ = Vec3{0, 0, 0};
  recenterFrames_ = 0;
  recenterRequested_ = 0;
  recenterAngles_ = Vec4(0, 0, 0, 0);
  snap_ = 0;
  defaultEyeHeight_ = 0;
  focusOffset_ = Vec4(0, 0, 0, 0);
  referenceOffset_ = Vec4(0, 0, 0, 0);
  eyeOffset_ = Vec4(0, 0, -680, 0);
}

void CViewCamera::Reset() {
  CGameCamera::Reset();
  recenterFrames_ = 0;
  recenterRequested_ = 0;
}

Vec4 CViewCamera::GetViewPoint() const { return camworld::ViewedMemberPoint(); }

void CViewCamera::Enter() {
  snap_ = 0;
  zoom_ = 1.0f;
  sideOffset_ = sideX_ = sideZ_ = 0;
  camworld::ResetViewedMember();
  camworld::SetViewModeFlag();
  CheckViewPoint();
  ResetFraming();
}

void CViewCamera::CheckViewPoint() {
  Vec4 hit;
  const bool blocked = camworld::SweepWall(stage_, camworld::ViewedMemberPosition(), camworld::ViewedMemberFocus(),
                                           kCameraWallMask, hit) != 0;
  const float height = blocked ? 30.0f : 0.0f;
  // The camera is reset only when the height really changes, so repeated checks in the same
  // situation do not disturb it. The qualified call skips this class's Reset and leaves a running
  // recenter alone.
  if (height != defaultEyeHeight_) {
    defaultEyeHeight_ = height;
    eyeOffset_.y = height;
    CGameCamera::Reset();
  }
  camworld::SetViewPointFlag(blocked ? 0 : 1);
}

void CViewCamera::ResetFraming() {
  zoom_ = 1.0f;
  sideOffset_ = sideX_ = sideZ_ = 0;
  focusOffset_ = Vec4(0, 0, 0, 0);
}

void CViewCamera::HandleInput() {
  const std::uint32_t pressed = camworld::RawPadTrigger();
  if (pressed & (kL1 | kR1)) {
    // L1 wins when both buttons are pressed in the same frame.
    camworld::SelectViewedMember((pressed & kL1) ? 0 : 1);
    CheckViewPoint();
    ResetFraming();
    // The new member can stand far away, so the next blend jumps there instead of gliding.
    snap_ = 1;
  }
  Vec4 angles;
  GetAngles(angles);
  float pitch = angles.x, yaw = angles.y;
  const bool turned = CameraStickTurn(pitch, yaw);
  if (turned) {
    inputActive_ = 1;
    // Counted down by the frame step in Update. ComputeSmoothing follows faster while more than 35
    // is left, so the quicker response outlasts the stick input for about 35 frame steps.
    inputHold_ = 70.0f;
    turned_ = 1;
  }
  Vec4 left(0, 0, 0, 0);
  camworld::StickVector(&left, 0);
  float lx = left.x, ly = left.y;
  const std::uint32_t held = camworld::PadHold();
  // A held button replaces the stick value with full deflection. With opposite buttons held, up
  // wins over down and right over left, because they are tested last.
  if (held & kDown) ly = 1;
  if (held & kUp) ly = -1;
  if (held & kLeft) lx = -1;
  if (held & kRight) lx = 1;

  const float step = GetFrameStep();
  previousZoom_ = zoom_;
  // At 0.025 per frame step, going from zoom 1 to 2 takes 40 steps.
  if (held & kSquare) zoom_ -= step * 0.025f;
  if (held & kTriangle) zoom_ += step * 0.025f;
  zoom_ = Clamp(zoom_, kZoomMin, kZoomMax);

  focusOffset_.y = Clamp(focusOffset_.y - 5.0f * ly, -50.0f, 200.0f);
  sideOffset_ = Clamp(sideOffset_ - 5.0f * lx, -kSideLimit, kSideLimit);
  Vec4 side;
  // The slide runs along the camera's own horizontal side axis, so it is recomputed from the
  // current yaw on each call even when the offset has not changed.
  RotateAboutY(side, Vec4(1, 0, 0, 0), yaw);
  sideX_ = side.x * sideOffset_;
  sideZ_ = side.z * sideOffset_;

  if (yaw < 0) yaw += kTwoPi;
  if (yaw > kTwoPi) yaw -= kTwoPi;
  const float clamped = Clamp(pitch, -kPitchLimit, kPitchLimit);
  // A yaw wrap alone is not stored; the angles are written only after a stick turn or when the
  // pitch had to be clamped.
  if (turned || clamped != pitch) {
    angles.x = clamped;
    angles.y = yaw;
    SetAngles(angles);
  }
}

void CViewCamera::StartRecenter(const Vec4& angles) {
  // While this is above 0, Update skips HandleInput, so the player has no control for 15 frame
  // steps.
  recenterFrames_ = 15;
  recenterAngles_ = angles;
}

void CViewCamera::StepRecenter() {
  Vec4 angles;
  GetAngles(angles);
  // Only the yaw is steered; the pitch of the requested angles is not used.
  angles.y = CameraRecenterYaw(angles.y, recenterAngles_.y);
  SetAngles(angles);
}

void CViewCamera::Update() {
  if (recenterFrames_ <= 0) {
    HandleInput();
  } else {
    StepRecenter();
  }
  // The view camera never rolls: it always counts as turned.
  turned_ = 1;
  PlaceAroundFollowedCast();
  CCamera::Update();
  StepZoom();
  const float step = GetFrameStep();
  inputHold_ -= step;
  recenterFrames_ -= step;
  // Cleared only after the placement, because ComputeSmoothing reads it to tell whether the stick
  // moved in this frame.
  inputActive_ = 0;
}

void CViewCamera::ComputePlacement(int smooth, Vec4* eye, Vec4* target, Vec4* up, Vec4* angles) {
  // Without a followed character the outputs are left untouched.
  if (!follow_.cast) return;
  smoothedDistance_ = DesiredDistance();
  RunPlacement(smooth, smoothedDistance_, eye, target, up, angles);
}

void CViewCamera::ComputeDesired(const Vec4& angles, Vec4& eye, Vec4& target, float /*distance*/) {
  // With zoomFactor_ at 1 the scale equals zoom_: zoom 1.5 turns the offset of -680 into -1020.
  // The zoom limits 0.35 and 2 then give distances of 238 and 1360, the range Collide clamps to.
  const float scale = zoom_ - 1.0f + zoomFactor_;
  const Vec4 c(eyeOffset_.x * scale, eyeOffset_.y * scale, eyeOffset_.z * scale, 0);
  Mat44 r;
  Mat44RotationFromVec(r, angles);
  const Vec4 p = GetViewPoint();
  framedPoint_ = Vec3{p.x + referenceOffset_.x, p.y + referenceOffset_.y + focusOffset_.y, p.z + referenceOffset_.z};
  // The slide is added to the target but not to framedPoint_. The eye is built from the target, so
  // both move sideways together and the view direction is kept.
  target = Vec4(framedPoint_.x + sideX_, framedPoint_.y, framedPoint_.z + sideZ_, 1);
  Vec4 cr;
  Vec3TransformNormal(cr, c, r);
  eye = Offset(target, cr.x, cr.y, cr.z);
}

void CViewCamera::ComputeSmoothing(float& f1, float& f2, float& f3, float& f4, const Vec4& eye, const Vec4& target) {
  const Vec4 p = GetViewPoint();
  const Vec4 v = Normalised(Sub(target, eye));
  Vec4 a = Sub(p, eye), b = Sub(target, eye);
  a.y = b.y = 0;
  float aLength = 0;
  if (Vec3LengthSq(a) > 0.00001f) {
    aLength = std::sqrt(Vec3LengthSq(a));
    a = Normalised(a);
  }
  if (Vec3LengthSq(b) > 0.00001f) b = Normalised(b);
  const float c = Vec3Dot(a, b);
  // This is 0.1 + 0.05 * (c + 1): 0.2 when view point and target lie in the same horizontal
  // direction from the eye, 0.1 when they are opposite.
  f1 = f3 = 0.2f - (0.1f - (c + 1.0f) * 0.05f);
  f4 = 0.35f;
  f2 = (turned_ || v.y < -0.2f) ? 0.12f : 0.04f;
  // Closer than 680 the camera follows faster, by up to 0.6 more at distance 0. At 340 the
  // addition is 0.3, so an aligned view gets 0.5, and active stick input doubles that to 1.
  if (aLength < 680.0f) {
    f1 += 0.6f - aLength * 0.6f / 680.0f;
    f3 += 0.6f - aLength * 0.6f / 680.0f;
  }
  float k = 1.0f;
  if (inputActive_) {
    k = 2.0f;
  } else if (inputHold_ > 35.0f) {
    k = 1.5f;
  }
  f1 = std::fmin(f1 * k, 1.0f);
  f3 = std::fmin(f3 * k, 1.0f);
}

void CViewCamera::BlendPlacement(Vec4& eye, Vec4& target, const Vec4& desiredEye, const Vec4& desiredTarget,
                                 const Vec4& currentEye, const Vec4& currentTarget, float f1, float /*f2*/, float f3,
                                 float /*f4*/) {
  // The factors are halved here, so even a full factor of 1 closes only half the gap per call; a
  // pending snap closes all of it once.
  float fe = std::fmin(f1 * 0.5f, 1.0f), ft = std::fmin(f3 * 0.5f, 1.0f);
  if (snap_) {
    fe = ft = 1.0f;
    snap_ = 0;
  }
  eye = CameraLerp(currentEye, desiredEye, fe);
  target = CameraLerp(currentTarget, desiredTarget, ft);
  eye.w = target.w = 0;
}

void CViewCamera::UpdateAngles(Vec4& angles, float& change, const Vec4& current, const Vec4& /*eye*/,
                               const Vec4& /*target*/) {
  angles = current;
  // Wraps the yaw into -pi to pi. fmod keeps the sign of its input, so a negative remainder needs
  // a full turn added. A yaw of 4 becomes about -2.28.
  float yaw = std::fmod(current.y + kPi, kTwoPi);
  if (yaw < 0) yaw += kTwoPi;
  angles.y = yaw - kPi;
  change = 0;
}

void CViewCamera::ComputeUp(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change) {
  if (recenterFrames_ > 0) {
    up = CameraLerp(current, base, 0.1f);
    up.w = 0;
    return;
  }
  CGameCamera::ComputeUp(up, base, current, yaw, change);
}

void CViewCamera::AnglesFromPlacement(const Vec4& eye, const Vec4& /*target*/, Vec4& angles) {
  const Vec4 framed = GetFramedPoint();
  const Vec4 fromFramed = Sub(eye, framed);
  // The offset's own elevation is subtracted because a raised eye offset already tilts the line
  // from the framed point at pitch 0.
  const float pitch = Elevation(fromFramed) - Elevation(eyeOffset_);
  if (std::fabs(pitch - angles.x) > 0.0001f) angles.x = pitch;
  const float offset = std::sqrt(Vec3LengthSq(eyeOffset_));
  // An eye pulled in to 340 with an offset of length 680 leaves zoom 0.5, so zooming resumes from
  // the visible distance.
  if (offset > 0) zoom_ = std::sqrt(Vec3LengthSq(fromFramed)) / offset;
}

void CViewCamera::Collide(const Vec4& eye, const Vec4& target, const Vec4& desiredEye, const Vec4& desiredTarget,
                          const Vec4& /*previousEye*/, const Vec4& /*previousTarget*/, Vec4& outEye, Vec4& outTarget,
                          int& hit) {
  const Vec4 e0 = eye, t0 = target;
  Vec4 e = eye, t = target;
  hit = 0;
  outEye = e;
  outTarget = t;
  if (!stage_) return;
  const Vec4 v = GetViewPoint();
  Vec4 h;
  // 1. The target stays on the viewed member's side of walls, floors and ceilings.
  if (v.x != t.x || v.y != t.y || v.z != t.z) {
    const Vec4 d = Normalised(Sub(t, v));
    Vec4 moved = t;
    // The sweep reaches 4 past the target to catch a wall just behind it, and the hit is then
    // backed off by the same 4.
    if (camworld::SweepWall(stage_, v, Offset(t, 4 * d.x, 4 * d.y, 4 * d.z), kCameraWallMask, h)) {
      const Vec4 q = Offset(h, -4 * d.x, -4 * d.y, -4 * d.z);
      if (camworld::SweepGround(stage_, q, Offset(q, 0, -1, 0), h) & kSweepHitGround) {
        moved = Offset(h, 0, 1, 0);
      } else if (camworld::SweepCeiling(stage_, q, Offset(q, 0, 1, 0), h)) {
        moved = Offset(h, 0, -1, 0);
      } else {
        moved = q;
      }
    } else if ((camworld::SweepGround(stage_, v, Offset(t, 0, -1, 0), h) & kSweepHitGround) && t.y < h.y + 1) {
      moved = Offset(h, 0, 1, 0);
    } else if (camworld::SweepCeiling(stage_, v, Offset(t, 0, 1, 0), h) && h.y - 1 < t.y) {
      moved = Offset(h, 0, -1, 0);
    }
    if (moved.x != t.x || moved.y != t.y || moved.z != t.z) {
      // The eye moves by the same amount as the target, which keeps view direction and distance.
      e = Offset(e, moved.x - t.x, moved.y - t.y, moved.z - t.z);
      t = moved;
      Vec4 toView = Sub(v, e), toTarget = Sub(t, e), cross;
      toView.y = toTarget.y = 0;
      Vec3Cross(cross, Normalised(toView), Normalised(toTarget));
      const float distance = Vec3Distance(v, t);
      // Stores the distance the walls allowed as the new slide, so the next input starts there.
      // The cross product gives the side: at yaw 0 the eye looks along +z, and a target toward +x
      // gives a positive offset.
      sideOffset_ = cross.y < 0 ? -distance : distance;
      hit = 1;
    }
  }
  // 2. The eye keeps 3 above floors and 3 below ceilings at the same distance.
  const float l = Clamp(Vec3Distance(desiredEye, desiredTarget), 238.0f, 1360.0f);
  auto placeAt = [&](float height) {
    const float dy = t.y - height;
    // Solves for the horizontal distance that keeps the length l at the new height. With l 680 and
    // a height difference of 320 it is 600. If the difference exceeds l it becomes 0 and the eye
    // ends directly above or below the target.
    const float flat = std::sqrt(std::fmax(l * l - dy * dy, 0.0f));
    Vec4 dir(e.x - t.x, 0, e.z - t.z, 0);
    dir = Normalised(dir);
    e = Vec4(t.x + dir.x * flat, height, t.z + dir.z * flat, 0);
    hit = 1;
  };
  // The ceiling is swept only when no floor was hit, even if that floor did not move the eye.
  if (camworld::SweepGround(stage_, t, Offset(e, 0, -3, 0), h) & kSweepHitGround) {
    if (e.y <= t.y + 3 && e.y < h.y + 3) placeAt(h.y + 3);
  } else if (camworld::SweepCeiling(stage_, t, Offset(e, 0, 3, 0), h) && h.y - 3 < e.y) {
    placeAt(h.y - 3);
  }
  // 3. No wall between target and eye.
  const Vec4 n = Normalised(Sub(t, e));
  if (camworld::SweepWall(stage_, t, Offset(e, -3 * n.x, -3 * n.y, -3 * n.z), kCameraWallMask, h)) {
    e = Vec4(h.x + 3 * n.x, h.y + 3 * n.y, h.z + 3 * n.z, 0);
    // With a wall less than 3 from the target, the pulled-in eye lands beyond the target and the
    // view would flip. The negative dot product against the original direction detects this, and
    // the target is moved instead.
    if (Vec3Dot(Sub(t0, e0), Sub(t, e)) < 0) t = CameraTurnTargetAround(e, t);
    hit = 1;
  }
  outEye = e;
  outTarget = t;
}
