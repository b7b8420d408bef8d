/*
 * Frames a player and a locked enemy by replacing most steps of the CGameCamera pipeline. Each
 * Update first bounds the stored angles, then runs the base update, which comes back through the
 * overrides here, and last advances the lock clock. ComputePlacement picks the near or far mode
 * before the other steps run, because UpdateAngles and ComputeUp depend on it. extraDistance_ and
 * yawVelocity_ carry over from one call to the next, so the framing depends on earlier frames.
 */
#include "graphics/camera/lock_on_camera.h"

#include <cmath>
#include <initializer_list>

#include "core/geometry.h"
#include "core/timer.h"

namespace {
constexpr float kTwoPi = 6.2831855f;

Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0); }
Vec4 Normalised(const Vec4& v) {
  Vec4 out;
  Vec3Normalize(out, Vec4(v.x, v.y, v.z, 0));
  return out;
}
Vec4 AddScaled(const Vec4& p, const Vec4& d, float s) { return Vec4(p.x + d.x * s, p.y + d.y * s, p.z + d.z * s, 1); }
// The angle at `at` between the directions to a and to b; NaN when undefined.
float AngleAt(const Vec4& at, const Vec4& a, const Vec4& b) {
  const Vec4 da = Normalised(Sub(a, at)), db = Normalised(Sub(b, at));
  // Rounding can push the dot product of two parallel unit vectors just over 1, where acos gives
  // NaN, so callers test the result.
  return std::acos(Vec3Dot(da, db));
}
}  // namespace

CLockOnCamera::CLockOnCamera() { CLockOnCamera::SetDefaults(kViewLookAt, kPerspective); }

void CLockOnCamera::SetDefaults(int viewType, int projectionType) {
  CGameCamera::SetDefaults(viewType, projectionType);
  framesSinceChange_ = 0;
  subMode_ = 0;
  near_ = 0;
  yawVelocity_ = 0;
  extraDistance_ = 0;
  focusOffset_ = Vec4(0, 0, 0, 0);
  referenceOffset_ = Vec4(0, 0, 0, 0);
  eyeOffset_ = Vec4(0, 0, -600, 0);
  framingMode_ = 4;
}

// Repeating the same target and point leaves the clock running, so this may be called every frame.
// A real change restarts it, which holds the far mode for the next 10 frames.
void CLockOnCamera::SetLockTarget(CCast* target, int point) {
  if (target != follow_.cast || point != follow_.value) framesSinceChange_ = 0;
  follow_.cast = target;
  follow_.value = point;
}

// The near mode adds to the yaw without wrapping, and this brings it back by one turn. Pitch is
// held between -45 and 15 degrees.
void CLockOnCamera::ClampAngles() {
  Vec4 angles;
  GetAngles(angles);
  if (angles.y < 0) angles.y += kTwoPi;
  if (angles.y > kTwoPi) angles.y -= kTwoPi;
  angles.x = std::fmax(-0.7853982f, std::fmin(0.2617994f, angles.x));
  SetAngles(angles);
}

void CLockOnCamera::Update() {
  ClampAngles();
  CGameCamera::Update();
  framesSinceChange_ += GetFrameStep();
}

// The gap between 400 and 600 keeps the mode from flickering: at 500 the camera stays near if it
// was near and far if it was far. The early return also protects the later steps, since
// ComputeSmoothing and UpdateAngles use Target() without a test.
void CLockOnCamera::ComputePlacement(int smooth, Vec4* eye, Vec4* target, Vec4* up, Vec4* angles) {
  if (!Target() || !Player()) return;
  const float d = Vec3Distance(camworld::Position(Target()), camworld::Position(Player()));
  if (framesSinceChange_ < 10.0f) {
    near_ = 0;
  } else if (d < 400.0f) {
    near_ = 1;
  } else if (d > 600.0f) {
    near_ = 0;
  }
  subMode_ = near_ ? kNear : kFar;
  CGameCamera::ComputePlacement(smooth, eye, target, up, angles);
}

float CLockOnCamera::DesiredDistance() {
  if (!Target() || !Player()) return 1.0f;
  const Vec4 player = camworld::Position(Player());
  const int kind = camworld::Kind(Player());
  float w = 0;
  const int count = camworld::ListCount(1);
  for (int i = 0; i < count; ++i) {
    CCast* other = camworld::ListEntry(1, i);
    if (!other || !camworld::IsCharacter(other) || camworld::Kind(other) == kind) continue;
    if (camworld::HitPoints(other) <= 0) continue;
    if (Vec3Distance(camworld::Position(other), player) > 1300.0f) continue;
    w += 5.0f;
  }
  // Each living character of another kind within 1300 adds 5 to w, so four give 1.03 and twenty or
  // more give 1.15. The loop below adds up to 0.15 per cast, for at most 1.45.
  float k = w < 101.0f ? w / 100.0f * 1.15f + (1.0f - w / 100.0f) : 1.15f;
  const float l = 100.0f * GetScaledFrameStep();
  for (CCast* c : {Target(), Player()}) {
    const float away = Vec3Distance(camworld::Position(c), camworld::HomePosition(c));
    k += (l > 0 ? std::fmin(away / l, 1.0f) : 1.0f) * 0.15f;
  }
  return k;
}

void CLockOnCamera::ComputeDesired(const Vec4& /*angles*/, Vec4& eye, Vec4& target, float /*distance*/) {
  CCast* enemy = Target();
  CCast* player = Player();
  if (!enemy || !player) return;
  int index = follow_.value;
  std::uint32_t key = 0;
  bool hasKey = camworld::PointGaugeKey(enemy, index, &key);
  if (hasKey) {
    const int gauge = camworld::FindGauge(enemy, key);
    if (gauge >= 0 && camworld::Gauge(enemy, gauge) <= 0.0f) {
      // The part is broken: aim at the body.
      index = 0;
      key = 0;
      hasKey = camworld::PointGaugeKey(enemy, 0, &key);
    }
  }
  const Vec4 point = camworld::TargetPoint(enemy, index);
  camworld::PublishLockTarget(enemy, point, hasKey ? key : 0);

  const Vec4 b = camworld::Position(player);
  const float h = camworld::BodyHeight(player);
  const Vec4 chest(b.x, b.y + 0.9f * h, b.z, 1);
  const Vec4 level(point.x, chest.y, point.z, 1);
  const Vec4 away = Normalised(Sub(chest, level));
  // level has the chest's height, so away is horizontal. The lift of 0.1 h on top of the chest's
  // 0.9 h puts the eye one body height above the player's position.
  eye = AddScaled(chest, away, 600.0f + extraDistance_);
  eye.y += 0.1f * h;
  target = Vec4(b.x + (point.x - b.x) * 0.35f, b.y + (point.y - b.y) * 0.35f, b.z + (point.z - b.z) * 0.35f, 1);

  // The reference angle is taken from an eye at the plain 600. When the real angle is at least 1.2
  // times as large, the camera backs off by 10 per call, up to 500, and otherwise it creeps back.
  // The eye is already set, so the new distance shows in the next call.
  const Vec4 l0 = AddScaled(chest, away, 600.0f);
  float a0 = AngleAt(l0, level, b);
  if (std::isnan(a0)) a0 = 0.5f;
  const float a1 = AngleAt(eye, target, b);
  if (std::isnan(a1)) return;
  if (a1 >= 1.2f * a0) {
    extraDistance_ = std::fmin(extraDistance_ + 10.0f, 500.0f);
  } else {
    extraDistance_ = std::fmax(extraDistance_ - 10.0f, 0.0f);
  }
}

// Facing the enemy gives f1 0.27 and f3 0.16; facing away gives 0 and 0.91, so the view turns back
// before the eye travels. Within 600 of the enemy f1 rises, by 0.3 at 300.
void CLockOnCamera::ComputeSmoothing(float& f1, float& f2, float& f3, float& f4, const Vec4& eye, const Vec4& target) {
  const Vec4 p = camworld::Position(Target());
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
  f3 = 0.75f - (c + 1.0f) * 0.375f + 0.16f;
  f4 = 0.25f;
  f1 = (c + 1.0f) * 0.135f;
  if (aLength < 600.0f) f1 += 0.6f - aLength * 0.6f / 600.0f;
  f2 = (turned_ || v.y < -0.2f) ? 0.18f : 0.06f;
}

void CLockOnCamera::UpdateAngles(Vec4& angles, float& change, const Vec4& current, const Vec4& eye,
                                 const Vec4& /*target*/) {
  angles = current;
  if (subMode_ == kNear) {
    // Close in, the camera keeps its last turn and lets it die out.
    angles.y = current.y + yawVelocity_;
    change = yawVelocity_;
    yawVelocity_ *= 0.9f;
    return;
  }
  const Vec4 p = camworld::Position(Target());
  const float goal = YawFromVector(Sub(p, eye));
  // Takes 40 percent of the remaining turn per call: 50 degrees off turns by 20.
  const float difference = CameraWrapDegrees(CameraYawDegrees(goal) - CameraYawDegrees(current.y)) * 0.4f;
  angles.y = CameraApplyYawDegrees(current.y, difference);
  change = difference * (3.14159265f / 180.0f);
  yawVelocity_ = change;
}

void CLockOnCamera::ComputeUp(Vec4& up, const Vec4& base, const Vec4& current, float yaw, float change) {
  if (subMode_ == kNear) {
    up = CameraLerp(current, Vec4(0, 1, 0, 0), std::fmin(0.05f * GetFrameStep(), 1.0f));
    up.w = 0;
    return;
  }
  RollStep(up, base, current, yaw, change, 0.34906587f);
}

// Sweeps from the middle of the player's body, not from the target, so the player stays in view.
// hit stays 0 here, so the yaw from UpdateAngles stands.
void CLockOnCamera::Collide(const Vec4& eye, const Vec4& target, const Vec4& /*desiredEye*/,
                            const Vec4& /*desiredTarget*/, const Vec4& /*previousEye*/, const Vec4& /*previousTarget*/,
                            Vec4& outEye, Vec4& outTarget, int& hit) {
  const Vec4 e = eye;
  outEye = eye;
  outTarget = target;
  hit = 0;
  if (!stage_ || !Player()) return;
  const Vec4 player = camworld::Position(Player());
  const Vec4 s(player.x, player.y + camworld::HalfBodyHeight(Player()), player.z, 1);
  const Vec4 v = Normalised(Sub(s, e));
  Vec4 h;
  if (!camworld::SweepWall(stage_, s, AddScaled(e, v, -5.0f), kCameraWallMask, h)) {
    // Floors and ceilings only move the eye up or down.
    if (camworld::SweepCeiling(stage_, s, Vec4(e.x, e.y + 50, e.z, 1), h)) {
      outEye.y = h.y - 50;
    } else if ((camworld::SweepGround(stage_, Vec4(e.x, player.y, e.z, 1), Vec4(e.x, e.y - 50, e.z, 1), h) &
                kSweepHitGround) &&
               h.y > e.y - 50) {
      outEye.y = h.y + 50;
    }
    return;
  }
  const Vec4 q = AddScaled(h, v, 5.0f);
  const float l1 = Vec3Distance(q, e), l2 = Vec3Distance(s, e);
  Vec4 g;
  if (camworld::SweepGround(stage_, q, Vec4(q.x, q.y - 50, q.z, 1), g) & kSweepHitGround) {
    outEye = Vec4(q.x, g.y + 50, q.z, 0);
  } else {
    const float ground = camworld::GroundHeight(player);
    // With no ground found within 50 below, the eye is kept at least 50 above the ground height
    // taken at the player.
    outEye = Vec4(q.x, ground + 50 > q.y ? ground + 50 : q.y, q.z, 0);
  }
  const float k = l2 > 0 ? l1 / l2 : 0.0f;
  outTarget.y = outEye.y * k + outTarget.y * (1 - k);
  if (Vec3Dot(Sub(s, e), Sub(outTarget, outEye)) < 0) outTarget = CameraTurnTargetAround(outEye, outTarget);
}
