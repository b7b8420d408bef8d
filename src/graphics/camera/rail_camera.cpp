/*
 * Moves the eye along preset rails while looking at a followed character. Each Update searches all
 * segments for the one that best fits the character, cuts to it through Reset when it differs from
 * the current one, and then eases the eye and target towards their places. The searches and the
 * placement share one cursor per rail, which NearestOnSegment overwrites, so the order of those
 * calls matters.
 */
#include "graphics/camera/rail_camera.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "core/region.h"
#include "core/timer.h"

namespace {
constexpr int kRailRegion = 4;

Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0); }
}  // namespace

CRailCamera::CRailCamera() { CRailCamera::SetDefaults(kViewLookAt, kPerspective); }

// Clears the array pointers without freeing them, so loaded rails must go through Release first.
void CRailCamera::SetDefaults(int viewType, int projectionType) {
  CCamera::SetDefaults(viewType, projectionType);
  follow_ = nullptr;
  paths_ = nullptr;
  cursors_ = nullptr;
  spheres_ = nullptr;
  railCount_ = 0;
  segmentCounts_ = nullptr;
  currentRail_ = currentSegment_ = 0;
  SetFov(0.8975979f);
}

// The sphere lists go first, while spheres_ and railCount_ can still reach them. Clearing the
// fields makes a second call harmless.
void CRailCamera::Release() {
  if (spheres_) {
    for (int i = 0; i < railCount_; ++i) {
      if (spheres_[i]) RegionFree(kRailRegion, spheres_[i]);
    }
  }
  for (void* block : {static_cast<void*>(paths_), static_cast<void*>(cursors_), static_cast<void*>(spheres_),
                      static_cast<void*>(segmentCounts_)}) {
    if (block) RegionFree(kRailRegion, block);
  }
  paths_ = nullptr;
  cursors_ = nullptr;
  spheres_ = nullptr;
  segmentCounts_ = nullptr;
  railCount_ = 0;
}

// Takes ownership: Release frees these blocks from kRailRegion, so they must come from there. A
// missing array leaves the count at 0, which turns off the searches and the placement in Update.
void CRailCamera::SetRails(RailObject* paths, RailPosition* cursors, SegmentSphere** spheres, int* segmentCounts,
                           int count) {
  Release();
  paths_ = paths;
  cursors_ = cursors;
  spheres_ = spheres;
  segmentCounts_ = segmentCounts;
  railCount_ = (paths && cursors && spheres && segmentCounts && count > 0) ? count : 0;
}

// Treats the segment as a straight line between its ends and projects p onto it. With ends at x 0
// and 100, a p at x 130 gives t 1.3, clamped to 1, so the end point is returned. If the far end
// cannot be evaluated, the start is used. Success also moves the rail's cursor.
bool CRailCamera::NearestOnSegment(int rail, int segment, const Vec4& p, Vec4& out) {
  if (rail < 0 || rail >= railCount_) return false;
  const RailObject& path = paths_[rail];
  RailPosition& cursor = cursors_[rail];
  RailPosition start{};
  start.rail = &path;
  start.rail_index = rail;
  start.segment = segment;
  Vec4 a, b;
  if (!RailEvaluate(path, start, &a)) return false;
  start.t = 1.0f;
  if (!RailEvaluate(path, start, &b)) b = a;
  const Vec4 ab = Sub(b, a);
  const float l2 = Vec3LengthSq(ab);
  float t = l2 > 0 ? Vec3Dot(Sub(p, a), ab) / l2 : 0.0f;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  cursor = start;
  cursor.t = t;
  out = Vec4(a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t, 1);
  return true;
}

// Stops at the first match, which need not be the nearest, and leaves that rail's cursor on it.
bool CRailCamera::FindRail(const Vec4& position) {
  for (int r = 0; r < railCount_; ++r) {
    for (int s = 0; s < segmentCounts_[r]; ++s) {
      const SegmentSphere& sphere = spheres_[r][s];
      if (Vec3DistanceSq(position, sphere.centre) >= sphere.radius * sphere.radius) continue;
      Vec4 a;
      if (NearestOnSegment(r, s, position, a) && Vec3Distance(a, position) <= 1200.0f) return true;
    }
  }
  return false;
}

// A segment whose sphere holds the position wins over a closer one whose sphere does not: 300 away
// inside beats 200 away outside. Ties keep the earlier segment, and 0, 0 is the fallback.
void CRailCamera::FindNearestSegment(const Vec4& position, int& rail, int& segment) {
  rail = segment = 0;
  float bestInside = FLT_MAX, bestAny = FLT_MAX;
  int insideRail = -1, insideSegment = 0, anyRail = -1, anySegment = 0;
  for (int r = 0; r < railCount_; ++r) {
    for (int s = 0; s < segmentCounts_[r]; ++s) {
      Vec4 a;
      if (!NearestOnSegment(r, s, position, a)) continue;
      const float d = Vec3Distance(a, position);
      const SegmentSphere& sphere = spheres_[r][s];
      if (Vec3DistanceSq(position, sphere.centre) < sphere.radius * sphere.radius && d < bestInside) {
        bestInside = d;
        insideRail = r;
        insideSegment = s;
      }
      if (d < bestAny) {
        bestAny = d;
        anyRail = r;
        anySegment = s;
      }
    }
  }
  if (insideRail >= 0) {
    rail = insideRail;
    segment = insideSegment;
  } else if (anyRail >= 0) {
    rail = anyRail;
    segment = anySegment;
  }
}

void CRailCamera::Reset() {
  const Vec4 p = camworld::Position(follow_);
  FindNearestSegment(p, currentRail_, currentSegment_);
  Vec4 eye, target, up;
  ComputeRailPlacement(0, eye, target, up);
  SetTarget(target);
  SetEye(eye);
  SetUp(up);
}

void CRailCamera::ComputeRailPlacement(int smooth, Vec4& eye, Vec4& target, Vec4& up) {
  Vec4 e0, t0, u0;
  GetEye(e0);
  GetTarget(t0);
  GetUp(u0);
  // Preset to the current placement, so a failed rail lookup leaves the camera where it is.
  eye = e0;
  target = t0;
  up = u0;
  const Vec4 p = camworld::Position(follow_);
  const float yaw = camworld::Rotation(follow_).y;
  Vec4 a;
  if (!NearestOnSegment(currentRail_, currentSegment_, p, a)) return;
  const float d = Vec3Distance(a, p);
  const Vec4 f(SinFloat(yaw), 0, CosFloat(yaw), 0);
  Vec4 b;
  // Projects a point ahead of the character, a third of the rail distance away. Facing along a
  // straight rail 600 away shifts the target by 200; facing straight at the rail shifts it by
  // nothing.
  if (!NearestOnSegment(currentRail_, currentSegment_, Vec4(p.x + f.x * d / 3, p.y, p.z + f.z * d / 3, 1), b)) b = a;
  // The cursor ends on the character's own point.
  NearestOnSegment(currentRail_, currentSegment_, p, a);
  Vec4 t(p.x + (b.x - a.x), p.y + 100.0f, p.z + (b.z - a.z), 1);
  Vec4 e(a.x, p.y + a.y, a.z, 1);
  // The eye ends up at a.y plus p.y limited to 200 either way: a p.y of 350 adds 200.
  e.y = std::fmax(a.y - 200.0f, std::fmin(a.y + 200.0f, e.y));
  const Vec4 u(0, 1, 0, 0);

  const float r = Vec3Distance(t, e);
  float ft = std::fmax(0.2f - r / 600.0f * 0.1f, 0.1f);
  float fe = std::fmax(0.3f - r / 600.0f * 0.1f, 0.2f);
  Vec4 h = Sub(p, e0), v = Sub(t0, e0);
  h.y = v.y = 0;
  Vec3Normalize(h, h);
  Vec3Normalize(v, v);
  const float c = Vec3Dot(h, v);
  const float step = GetFrameStep();
  // Looking straight at the character adds nothing, and looking away adds 0.8 here but 0.1 for the
  // eye. The cap at 1 stops a long frame from overshooting.
  ft = std::fmin(step * (0.8f - (c + 1) * 0.4f + ft), 1.0f);
  fe = std::fmin(step * (0.1f - (c + 1) * 0.05f + fe), 1.0f);
  const float fu = std::fmin(step * 0.2f, 1.0f);
  if (smooth) {
    target = CameraLerp(t0, t, ft);
    eye = CameraLerp(e0, e, fe);
    up = CameraLerp(u0, u, fu);
  } else {
    target = t;
    eye = e;
    up = u;
  }
}

void CRailCamera::Update() {
  if (railCount_ > 0 && follow_) {
    int rail = 0, segment = 0;
    FindNearestSegment(camworld::Position(follow_), rail, segment);
    if (rail != currentRail_ || segment != currentSegment_) {
      currentRail_ = rail;
      currentSegment_ = segment;
      // Jumps to the new segment, so the smoothed placement below starts from there instead of
      // sweeping across.
      Reset();
    }
    Vec4 eye, target, up;
    ComputeRailPlacement(1, eye, target, up);
    SetTarget(target);
    SetEye(eye);
    SetUp(up);
  }
  CCamera::Update();
}
