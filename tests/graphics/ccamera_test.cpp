// The camera base: default view and projection, the previous view, box culling
// for both projections, unprojection and screen points.
#include "graphics/ccamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry.h"
#include "graphics/render_state_cache.h"

namespace {

Vec4 Through(const Mat44& m, const Vec4& p) {
  Vec4 out;
  Vec3TransformPoint(out, p, m);
  return out;
}

TEST(CCamera, NewCameraLooksAtTheOriginFrom550) {
  CCamera cam;
  cam.Update();
  Mat44 view, proj;
  cam.GetViewMatrix(view);
  cam.GetProjectionMatrix(proj);
  const Vec4 origin = Through(view, Vec4(0, 0, 0, 1));
  EXPECT_NEAR(origin.z, -550.0f, 1e-3f);
  EXPECT_NEAR(Through(view, Vec4(0, 10, 0, 1)).y, 10.0f, 1e-4f);
  const float h = 1.0f / std::tan(0.7853982f / 2);
  EXPECT_NEAR(proj(1, 1), h, 1e-4f);
  EXPECT_NEAR(proj(0, 0), h / (16.0f / 9.0f), 1e-4f);
  EXPECT_EQ(proj(2, 3), -1.0f);
  EXPECT_NEAR(proj(3, 2), 16384.0f / (1 - 16384.0f), 1e-3f);
  EXPECT_TRUE(cam.IsFrustumValid());
  float n = 0, f = 0;
  cam.GetNearFar(n, f);
  EXPECT_EQ(n, 1.0f);
  EXPECT_EQ(f, 16384.0f);
}

TEST(CCamera, PreviousViewStartsAtTheThirdBuild) {
  CCamera cam;
  Mat44 identity, prev, view;
  Mat44SetIdentity(identity);
  for (int i = 0; i < 2; ++i) {
    cam.SetEye(Vec4(100.0f * i, 0, 550, 1));
    cam.Update();
    cam.GetPrevViewMatrix(prev);
    EXPECT_EQ(std::memcmp(&prev, &identity, sizeof prev), 0) << i;
  }
  EXPECT_TRUE(cam.HasPreviousView());
  Mat44 second;
  cam.GetViewMatrix(second);
  cam.SetEye(Vec4(300, 0, 550, 1));
  cam.Update();
  cam.GetPrevViewMatrix(prev);
  cam.GetViewMatrix(view);
  EXPECT_EQ(std::memcmp(&prev, &second, sizeof prev), 0);
  EXPECT_NE(std::memcmp(&view, &second, sizeof view), 0);
}

// A camera at the origin looking down -z: its view is the identity.
CCamera AtOrigin(float fov, float aspect) {
  CCamera cam;
  cam.SetEye(Vec4(0, 0, 0, 1));
  cam.SetTarget(Vec4(0, 0, -1, 1));
  cam.SetFov(fov);
  cam.SetAspect(aspect);
  cam.Update();
  return cam;
}

TEST(CCamera, PerspectiveBoxCulling) {
  CCamera cam = AtOrigin(1.5707964f, 1.0f);
  Mat44 world;
  Mat44SetIdentity(world);
  const Vec4 unit(1, 1, 1, 1);
  const struct {
    Vec4 centre, extents;
    int bits;
  } cases[] = {
      {Vec4(0, 0, -100, 1), Vec4(10, 10, 10, 1), 0},
      // Behind the camera: beyond the near plane and outside both side planes.
      {Vec4(0, 0, 20, 1), Vec4(5, 5, 5, 1), CCamera::kOutsideDepth | CCamera::kOutsideX | CCamera::kOutsideY},
      {Vec4(0, 0, -0.5f, 1), Vec4(0.2f, 0.2f, 0.2f, 1), CCamera::kOutsideDepth},
      {Vec4(0, 0, -20000, 1), unit, CCamera::kOutsideDepth},
      {Vec4(101, 0, -100, 1), unit, 0},  // straddles the right plane
      {Vec4(103, 0, -100, 1), unit, CCamera::kOutsideX},
      {Vec4(-103, 0, -100, 1), unit, CCamera::kOutsideX},
      {Vec4(0, 103, -100, 1), unit, CCamera::kOutsideY},
      {Vec4(-103, -103, -100, 1), unit, CCamera::kOutsideX | CCamera::kOutsideY},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cam.CullBox(world, c.centre, c.extents, 0), c.bits)
        << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    EXPECT_EQ(cam.CullBox(world, c.centre, c.extents, 1), c.bits);  // the pass word does not change the answer
  }
  // The box's own matrix moves it: a box at the origin placed 103 to the right.
  Mat44 moved;
  Mat44TranslationFromVec(moved, Vec4(103, 0, -100, 1));
  EXPECT_EQ(cam.CullBox(moved, Vec4(0, 0, 0, 1), unit, 0), CCamera::kOutsideX);
}

TEST(CCamera, OrthographicCullingUsesTheWindow) {
  CCamera cam = AtOrigin(1.0f, 1.0f);
  cam.SetProjectionType(CCamera::kOrthographic);
  cam.SetNearFar(1, 1000);  // invalidates the planes: the next update builds the box planes
  cam.SetScreenWindow(-480, 480, 272, -272);
  cam.Update();
  Mat44 world;
  Mat44SetIdentity(world);
  const Vec4 unit(1, 1, 1, 1);
  EXPECT_EQ(cam.CullBox(world, Vec4(400, 200, -10, 1), unit, 0), 0);
  EXPECT_EQ(cam.CullBox(world, Vec4(482, 0, -10, 1), unit, 0), CCamera::kOutsideX);
  EXPECT_EQ(cam.CullBox(world, Vec4(0, -274, -10, 1), unit, 0), CCamera::kOutsideY);
  EXPECT_EQ(cam.FrustumPlane(3).x, 1.0f);
  // The window alone keeps the frustum valid.
  cam.SetScreenWindow(-10, 10, 10, -10);
  cam.Update();
  EXPECT_TRUE(cam.IsFrustumValid());
  EXPECT_EQ(cam.CullBox(world, Vec4(12, 0, -10, 1), unit, 0), CCamera::kOutsideX);
  Mat44 proj;
  cam.GetProjectionMatrix(proj);
  EXPECT_NEAR(proj(0, 0), 2.0f / 20.0f, 1e-6f);
}

TEST(CCamera, UnprojectAndScreenPoints) {
  CCamera cam = AtOrigin(1.5707964f, 1.0f);
  cam.SetNearFar(2, 200);
  cam.Update();
  Vec4 p;
  cam.Unproject(p, 0, 0, 1);
  EXPECT_NEAR(p.z, -2.0f, 1e-3f);
  EXPECT_NEAR(p.x, 0.0f, 1e-4f);
  cam.Unproject(p, 0, 0, 0);
  EXPECT_NEAR(p.z, -200.0f, 0.05f);
  cam.Unproject(p, 1, 1, 1);  // bottom right of the near plane (y grows downwards)
  EXPECT_NEAR(p.x, 2.0f, 1e-3f);
  EXPECT_NEAR(p.y, -2.0f, 1e-3f);

  SetViewportF(0, 0, 960, 544);
  cam.ScreenToView(p, 960, 272);
  EXPECT_NEAR(p.x, 2.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
  EXPECT_EQ(p.z, 2.0f);
}

// View type 0: yaw a quarter turn points the camera down -x.
TEST(CCamera, AnglesViewTurnsWithYaw) {
  CCamera cam;
  cam.SetDefaults(CCamera::kViewAngles, CCamera::kPerspective);
  cam.SetEye(Vec4(0, 0, 0, 1));
  cam.SetAngles(Vec4(0, 1.5707964f, 0, 0));
  cam.Update();
  Mat44 view;
  cam.GetViewMatrix(view);
  const Vec4 ahead = Through(view, Vec4(-100, 0, 0, 1));
  EXPECT_NEAR(ahead.z, -100.0f, 1e-3f);
  Mat44 placement;
  cam.GetPlacementMatrix(placement);
  EXPECT_NEAR(placement(2, 0), 1.0f, 1e-5f);  // row 2 = (cx sy, -sx, cx cy)
}

}  // namespace
