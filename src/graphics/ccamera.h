#pragma once
// The camera base: eye, target and up or a set of angles, near and far, aspect,
// field of view and an orthographic window, from which it builds the view and
// projection matrices and the side planes of its frustum. It answers box
// visibility and maps screen points back into the scene. Every camera of the
// game derives from it; readers (model culling, effects, shader constants)
// use it through the virtual operations.
//
// View space is right-handed (the camera looks down -z); matrices are
// row-vector (translation in row 3).
#include <cstdint>

#include "core/math.h"

class CCamera {
 public:
  enum ViewType : int { kViewAngles = 0, kViewLookAt = 1 };
  enum ProjectionType : int { kPerspective = 0, kOrthographic = 1 };
  // Culling result bits: outside the side plane along x, along y, and in front
  // of the near plane or beyond the far plane.
  static constexpr int kOutsideX = 1, kOutsideY = 2, kOutsideDepth = 4;

  CCamera();
  virtual ~CCamera() = default;

  virtual void SetDefaults(int viewType, int projectionType);
  virtual void Release() {}
  // Rebuilds the view and the projection, and the frustum planes when invalid.
  virtual void Update();

  virtual void SetViewType(int type) { viewType_ = type; }
  virtual int GetViewType() const { return viewType_; }
  virtual void SetProjectionType(int type) { projectionType_ = type; }
  virtual int GetProjectionType() const { return projectionType_; }
  virtual void SetEye(const Vec4& v) { eye_ = v; }
  virtual void GetEye(Vec4& out) const { out = eye_; }
  virtual void SetAngles(const Vec4& v) { angles_ = v; }
  virtual void GetAngles(Vec4& out) const { out = angles_; }
  virtual void SetTarget(const Vec4& v) { target_ = v; }
  virtual void GetTarget(Vec4& out) const { out = target_; }
  virtual void SetUp(const Vec4& v) { up_ = v; }
  virtual void GetUp(Vec4& out) const { out = up_; }
  virtual void SetNearFar(float nearZ, float farZ);
  virtual void GetNearFar(float& nearZ, float& farZ) const;
  virtual void SetAspect(float aspect);
  virtual float GetAspect() const { return aspect_; }
  virtual float QueryAspect(float* out) const;
  virtual void SetFov(float fov);
  virtual float GetFov() const { return fov_; }
  // The window does not change the planes of either projection: they stay valid.
  virtual void SetScreenWindow(float left, float right, float top, float bottom);
  virtual void GetScreenWindow(float& left, float& right, float& top, float& bottom) const;

  virtual void BuildViewMatrix();
  virtual void BuildProjectionMatrix();
  // The camera's placement: rotation of the angles, then the eye (not inverted).
  virtual void GetPlacementMatrix(Mat44& out) const;
  virtual void MulViewMatrix(Mat44& out, const Mat44& m) const;
  virtual void GetViewMatrix(Mat44& out) const { out = view_; }
  virtual void MulPrevViewMatrix(Mat44& out, const Mat44& m) const;
  virtual void GetPrevViewMatrix(Mat44& out) const { out = previousView_; }
  virtual void GetProjectionMatrix(Mat44& out) const { out = projection_; }
  // Normalised (p2 - p0) x (p1 - p0).
  virtual void PlaneFromPoints(Vec4& out, const Vec4& p0, const Vec4& p1, const Vec4& p2) const;
  virtual void BuildFrustumPlanes();
  virtual void BuildFrustumCorners();
  // Outside bits of a box given by its world matrix, local centre and extents.
  // The pass word is accepted for callers that ask twice; it does not change the answer.
  virtual int CullBoxRange(const Mat44& world, const Vec4& centre, const Vec4& extents, float nearZ, float farZ,
                           int pass) const;
  virtual int CullBox(const Mat44& world, const Vec4& centre, const Vec4& extents, int pass) const;
  // x, y in -1..1 (y down), depth 1 at the near plane and 0 at the far plane.
  virtual void Unproject(Vec4& out, float x, float y, float depth) const;
  // A pixel of the current viewport to a point on the near plane (y not flipped, z = +near).
  virtual void ScreenToView(Vec4& out, float px, float py) const;

  // True once two view builds have happened, so the previous view is a real one.
  bool HasPreviousView() const { return buildCounter_ >= 1; }
  bool IsFrustumValid() const { return frustumValid_; }
  const Vec4& FrustumPlane(int i) const { return planes_[i & 3]; }
  const Vec4& FrustumCorner(int i) const { return corners_[i & 7]; }

 protected:
  Mat44 view_;
  Mat44 previousView_;
  Mat44 projection_;
  Vec4 planes_[4];   // top, bottom, left, right
  Vec4 corners_[8];  // near TL, TR, BR, BL, then far
  bool frustumValid_ = false;
  std::int8_t buildCounter_ = -1;
  Vec4 eye_, angles_, target_, up_;
  float near_ = 1.0f, far_ = 16384.0f;
  float aspect_ = 16.0f / 9.0f;
  float fov_ = 0.7853982f;
  float left_ = -5, right_ = 5, top_ = 5, bottom_ = -5;
  int viewType_ = kViewLookAt;
  int projectionType_ = kPerspective;
};
