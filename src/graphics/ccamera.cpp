/*
 * Stores placement and lens values and derives from them the matrices and side planes used for
 * culling and for mapping screen points. Setters only store; Update builds the matrices each time,
 * but the planes only when frustumValid_ is false. Culling and Unproject therefore answer from the
 * last build, and a changed eye or field of view reaches them only after the next Update. The
 * planes are kept in view space, so moving the camera does not invalidate them.
 */
#include "graphics/ccamera.h"

#include <cmath>

#include "core/geometry.h"
#include "graphics/render_state_cache.h"

namespace {
float Abs(float v) { return v < 0 ? -v : v; }

// RotZ(roll) x RotX(pitch) x RotY(yaw): roll applied first.
Mat44& AngleRotation(Mat44& out, const Vec4& angles) {
  Mat44 z, x, y, zx;
  Mat44SetRotationZ(z, angles.z);
  Mat44SetRotationX(x, angles.x);
  Mat44SetRotationY(y, angles.y);
  Mat44Multiply(zx, z, x);
  return Mat44Multiply(out, zx, y);
}
}  // namespace

CCamera::CCamera() {
  Mat44SetIdentity(view_);
  Mat44SetIdentity(previousView_);
  Mat44SetIdentity(projection_);
  eye_ = angles_ = target_ = up_ = Vec4(0, 0, 0, 0);
  for (Vec4& p : planes_) p = Vec4(0, 0, 0, 0);
  for (Vec4& c : corners_) c = Vec4(0, 0, 0, 0);
  // Not virtual here: a derived camera's constructor runs its own defaults.
  CCamera::SetDefaults(kViewLookAt, kPerspective);
}

void CCamera::SetDefaults(int viewType, int projectionType) {
  SetViewType(viewType);
  SetProjectionType(projectionType);
  SetEye(Vec4(0, 0, 550, 1));
  SetAngles(Vec4(0, 0, 0, 1));
  SetTarget(Vec4(0, 0, 0, 1));
  SetUp(Vec4(0, 1, 0, 1));
  SetNearFar(1.0f, 16384.0f);
  SetAspect(16.0f / 9.0f);
  SetFov(0.7853982f);
  SetScreenWindow(-5, 5, 5, -5);
  // Cleared explicitly because SetProjectionType does not do it, and the planes differ between the
  // two projections.
  frustumValid_ = false;
  // Restarts the count, so the next two builds leave previousView_ as it is.
  buildCounter_ = -1;
}

void CCamera::Update() {
  BuildViewMatrix();
  BuildProjectionMatrix();
  if (!frustumValid_) BuildFrustumPlanes();
}

void CCamera::SetNearFar(float nearZ, float farZ) {
  near_ = nearZ;
  far_ = farZ;
  frustumValid_ = false;
}
void CCamera::GetNearFar(float& nearZ, float& farZ) const {
  nearZ = near_;
  farZ = far_;
}
void CCamera::SetAspect(float aspect) {
  aspect_ = aspect;
  frustumValid_ = false;
}
// The pointer may be null; the aspect is returned either way.
float CCamera::QueryAspect(float* out) const {
  if (out) *out = aspect_;
  return aspect_;
}
void CCamera::SetFov(float fov) {
  fov_ = fov;
  frustumValid_ = false;
}
void CCamera::SetScreenWindow(float left, float right, float top, float bottom) {
  left_ = left;
  right_ = right;
  top_ = top;
  bottom_ = bottom;
}
void CCamera::GetScreenWindow(float& left, float& right, float& top, float& bottom) const {
  left = left_;
  right = right_;
  top = top_;
  bottom = bottom_;
}

// Meant to run once per frame: each counted-in build moves view_ into previousView_, so a second
// build without camera movement would make both equal and lose the earlier view.
void CCamera::BuildViewMatrix() {
  // The first two builds only count; from then on every build keeps the one before.
  if (buildCounter_ > 0)
    previousView_ = view_;
  else
    ++buildCounter_;
  if (viewType_ == kViewLookAt) {
    Mat44LookAtRH(view_, eye_, target_, up_);
  } else if (viewType_ == kViewAngles) {
    Mat44 placement;
    GetPlacementMatrix(placement);
    // The placement takes camera space to the world; the view is the opposite mapping, hence the
    // inverse.
    Mat44Inverse(view_, placement);
  }
}

void CCamera::BuildProjectionMatrix() {
  if (projectionType_ == kPerspective)
    Mat44PerspectiveFovRH(projection_, fov_, aspect_, near_, far_);
  else if (projectionType_ == kOrthographic)
    Mat44OrthoOffCenterRH(projection_, left_, right_, bottom_, top_, near_, far_);
}

void CCamera::GetPlacementMatrix(Mat44& out) const {
  Mat44 r, t;
  AngleRotation(r, angles_);
  Mat44TranslationFromVec(t, eye_);
  // Rotation comes first so the camera turns about itself. In the other order the eye position
  // would swing around the world origin.
  Mat44Multiply(out, r, t);
}

void CCamera::MulViewMatrix(Mat44& out, const Mat44& m) const {
  const Mat44 v = view_;
  Mat44Multiply(out, m, v);
}
void CCamera::MulPrevViewMatrix(Mat44& out, const Mat44& m) const {
  const Mat44 v = previousView_;
  Mat44Multiply(out, m, v);
}

void CCamera::PlaneFromPoints(Vec4& out, const Vec4& p0, const Vec4& p1, const Vec4& p2) const {
  Vec4 a, b, c;
  Vec4Sub(a, p2, p0);
  Vec4Sub(b, p1, p0);
  Vec3Cross(c, a, b);
  // The point order decides which way the normal faces. BuildFrustumPlanes passes the corners so
  // that the normals point out of the frustum, which the culling test relies on.
  Vec3Normalize(out, c);
}

void CCamera::BuildFrustumCorners() {
  const float t = std::tan(fov_ * 0.5f);
  // The field of view is vertical; the width follows from the aspect. With the default 0.7853982
  // and near 1, h is about 0.414 and w about 0.736.
  const float h = t * near_, w = aspect_ * h;
  corners_[0] = Vec4(-w, h, -near_, 1);
  corners_[1] = Vec4(w, h, -near_, 1);
  corners_[2] = Vec4(w, -h, -near_, 1);
  corners_[3] = Vec4(-w, -h, -near_, 1);
  // Far corners lie on the same rays, scaled by far / near. A near distance of 0 would divide by
  // zero, so the scale becomes 0 and the far corners fall onto the view axis.
  const float s = near_ != 0.0f ? far_ / near_ : 0.0f;
  for (int i = 0; i < 4; ++i) corners_[4 + i] = Vec4(corners_[i].x * s, corners_[i].y * s, -far_, 1);
}

void CCamera::BuildFrustumPlanes() {
  if (projectionType_ == kPerspective) {
    BuildFrustumCorners();
    // Perspective side planes all pass through the eye, the origin of view space, so a normal is
    // enough to describe each one.
    const Vec4 o(0, 0, 0, 1);
    PlaneFromPoints(planes_[0], o, corners_[0], corners_[1]);
    PlaneFromPoints(planes_[1], o, corners_[2], corners_[3]);
    PlaneFromPoints(planes_[2], o, corners_[3], corners_[0]);
    PlaneFromPoints(planes_[3], o, corners_[1], corners_[2]);
  } else {
    // Orthographic planes are fixed directions. Their positions are the window edges, which
    // CullBoxRange reads directly, so a new window needs no rebuild.
    planes_[0] = Vec4(0, 1, 0, 1);
    planes_[1] = Vec4(0, -1, 0, 1);
    planes_[2] = Vec4(-1, 0, 0, 1);
    planes_[3] = Vec4(1, 0, 0, 1);
  }
  frustumValid_ = true;
}

int CCamera::CullBoxRange(const Mat44& world, const Vec4& centre, const Vec4& extents, float nearZ, float farZ,
                          int /*pass*/) const {
  Mat44 m;
  MulViewMatrix(m, world);
  Vec4 c;
  Vec4 local(centre.x, centre.y, centre.z, 1);
  Vec3TransformPoint(c, local, m);
  // Half the box's size along view z, from the z column of the combined matrix. The absolute
  // values make it hold for any rotation.
  const float rz = extents.x * Abs(m(0, 2)) + extents.y * Abs(m(1, 2)) + extents.z * Abs(m(2, 2));
  int bits = 0;
  // The camera looks down -z, so c.z - rz is the box's farthest point. With near 1, a centre at
  // -0.5 and half size 0.2, that point is -0.7, still in front of the near plane.
  if (c.z - rz > -nearZ || -farZ > c.z + rz) bits |= kOutsideDepth;

  const bool ortho = projectionType_ != kPerspective;
  Vec4 xPlane, yPlane, xPoint(0, 0, 0, 0), yPoint(0, 0, 0, 0);
  if (!ortho) {
    // Only the plane on the centre's side of each axis is tested, as that is the one the box is
    // more likely to be outside of.
    xPlane = c.x >= 0 ? planes_[3] : planes_[2];
    yPlane = c.y >= 0 ? planes_[0] : planes_[1];
  } else {
    const float cx = (left_ + right_) * 0.5f, cy = (top_ + bottom_) * 0.5f;
    if (cx <= c.x) {
      xPlane = planes_[3];
      xPoint.x = right_;
    } else {
      xPlane = planes_[2];
      xPoint.x = left_;
    }
    if (cy <= c.y) {
      yPlane = planes_[0];
      yPoint.y = top_;
    } else {
      yPlane = planes_[1];
      yPoint.y = bottom_;
    }
  }
  auto outside = [&](const Vec4& n, const Vec4& point) {
    const float distance = (c.x - point.x) * n.x + (c.y - point.y) * n.y + (c.z - point.z) * n.z;
    // The plane normal carried into the box's local space by the transpose of m.
    const float lx = m(0, 0) * n.x + m(0, 1) * n.y + m(0, 2) * n.z;
    const float ly = m(1, 0) * n.x + m(1, 1) * n.y + m(1, 2) * n.z;
    const float lz = m(2, 0) * n.x + m(2, 1) * n.y + m(2, 2) * n.z;
    const float radius = extents.x * Abs(lx) + extents.y * Abs(ly) + extents.z * Abs(lz);
    // The box is outside when its centre is at least its radius beyond the plane, so mere touching
    // counts as outside. For a right edge at 5, a centre at 7 and radius 1.5, the distance 2
    // exceeds the radius.
    return radius <= distance;
  };
  if (outside(xPlane, xPoint)) bits |= kOutsideX;
  if (outside(yPlane, yPoint)) bits |= kOutsideY;
  return bits;
}

int CCamera::CullBox(const Mat44& world, const Vec4& centre, const Vec4& extents, int pass) const {
  return CullBoxRange(world, centre, extents, near_, far_, pass);
}

void CCamera::Unproject(Vec4& out, float x, float y, float depth) const {
  Mat44 vp, inverse;
  Mat44Multiply(vp, view_, projection_);
  Mat44Inverse(inverse, vp);
  // Flips y to point up and reverses depth, so depth 1 becomes clip z 0 at the near plane and
  // depth 0 becomes 1 at the far plane.
  const Vec4 clip(x, -y, 1.0f - depth, 1.0f);
  const float* m = inverse.data();
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = clip.x * m[j] + clip.y * m[4 + j] + clip.z * m[8 + j] + clip.w * m[12 + j];
  // A w of 0 has no finite point; dividing by 1 instead avoids infinities.
  const float w = r[3] != 0.0f ? r[3] : 1.0f;
  out = Vec4(r[0] / w, r[1] / w, r[2] / w, 1.0f);
}

void CCamera::ScreenToView(Vec4& out, float px, float py) const {
  float vp[4];
  GetViewportF(vp);
  const float t = std::tan(fov_ * 0.5f);
  const float hw = vp[2] * 0.5f, hh = vp[3] * 0.5f;
  // The pixel becomes -1 to 1 about the viewport centre, then scales to the near plane's half
  // width. In a 1280 wide viewport starting at 0, pixel 960 gives 0.5. An empty viewport yields 0.
  out.x = hw != 0.0f ? ((px - vp[0]) - hw) / hw * t * near_ * aspect_ : 0.0f;
  out.y = hh != 0.0f ? ((py - vp[1]) - hh) / hh * t * near_ : 0.0f;
  out.z = near_;
  out.w = 1.0f;
}
