/*
 * Keeps a single layout camera in a function-local static and converts points between UI space,
 * viewport fractions and virtual-screen pixels. The camera's matrices are read out afresh for a
 * widget draw, for the renderer and for UiPosToScreen, while the Project functions take theirs
 * from the caller. ProjectToScreen builds on ProjectToViewport, so both share its flip of y and
 * its refusal of a zero clip w.
 */
#include "ui/ui_camera.h"

#include "graphics/ccamera.h"
#include "graphics/scene_shader_constants.h"
#include "ui/layout_widget.h"

namespace {

constexpr float kScreenW = 960.0f, kScreenH = 544.0f;

void Build(CCamera& camera) {
  camera.SetDefaults(CCamera::kViewLookAt, CCamera::kOrthographic);
  camera.SetScreenWindow(-480, 480, 272, -272);
  camera.SetEye(Vec4(0, 0, 1000, 1));
  camera.Update();
}

CCamera& Camera() {
  // Built on first use too, so that a widget drawn before start-up's set-up
  // (a test, a tool) still sees the layout camera.
  static CCamera camera = [] {
    CCamera c;
    Build(c);
    return c;
  }();
  return camera;
}

Vec4 Transform(const Vec4& p, const Mat44& m) {
  // Row vector times matrix, with the translation in r[3], so nested calls apply the view first
  // and the projection second.
  return Vec4(p.x * m.r[0].x + p.y * m.r[1].x + p.z * m.r[2].x + p.w * m.r[3].x,
              p.x * m.r[0].y + p.y * m.r[1].y + p.z * m.r[2].y + p.w * m.r[3].y,
              p.x * m.r[0].z + p.y * m.r[1].z + p.z * m.r[2].z + p.w * m.r[3].z,
              p.x * m.r[0].w + p.y * m.r[1].w + p.z * m.r[2].w + p.w * m.r[3].w);
}

}  // namespace

// Rebuilds the one camera in place, so a pointer taken earlier from GetUiCamera stays valid.
void SetupUiCamera() { Build(Camera()); }
void UpdateUiCamera() { Camera().Update(); }
void ReleaseUiCamera() {}
CCamera* GetUiCamera() { return &Camera(); }
void GetUiViewMatrix(Mat44& out) { Camera().GetViewMatrix(out); }
void GetUiProjMatrix(Mat44& out) { Camera().GetProjectionMatrix(out); }

void ApplyUiCameraMatrices() {
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  SetUiViewMatrix(view);
  SetUiProjMatrix(proj);
}

void DrawWidgetWithUiCamera(CMenuBaseUi* widget) {
  if (!widget) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  widget->Draw(view, proj);
}

bool ProjectToViewport(Vec4& out, const Vec4& point, const Mat44& view, const Mat44& proj) {
  const Vec4 clip = Transform(Transform(point, view), proj);
  if (clip.w == 0.0f) return false;
  // Maps -1..1 to 0..1 and flips y, which grows upwards in clip space. Under the layout camera x =
  // 240 divides to 0.5 and becomes 0.75, which ProjectToScreen scales to pixel 720.
  out.x = clip.x / clip.w * 0.5f + 0.5f;
  out.y = 0.5f - clip.y / clip.w * 0.5f;
  return true;
}

bool ProjectToScreen(Vec4& out, const Vec4& point, const Mat44& view, const Mat44& proj) {
  if (!ProjectToViewport(out, point, view, proj)) return false;
  out.x *= kScreenW;
  out.y *= kScreenH;
  return true;
}

bool UiPosToScreen(const Vec4& point, float* outX, float* outY) {
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Vec4 p(0, 0, 0, 0);
  if (!ProjectToScreen(p, point, view, proj)) return false;
  if (outX) *outX = p.x;
  if (outY) *outY = p.y;
  return true;
}

void ScreenToUiPos(Vec4& out, const Vec4& pixel) { out = Vec4(pixel.x - 480.0f, 272.0f - pixel.y, 0.0f, 1.0f); }

bool ProjectLocalToViewport(Vec4& out, const Vec4& local, const Mat44& world, const Mat44& viewProj) {
  // The w of local is ignored and taken as 1, and the w of the world result is dropped likewise.
  const Vec4 p = Transform(Vec4(local.x, local.y, local.z, 1.0f), world);
  const Vec4 clip = Transform(Vec4(p.x, p.y, p.z, 1.0f), viewProj);
  if (clip.w == 0.0f) return false;
  out = Vec4(clip.x / clip.w * 0.5f + 0.5f, 0.5f - clip.y / clip.w * 0.5f, clip.z / clip.w, clip.w * 0.01f);
  return true;
}

void SetUiCurrentWorldMatrix(const Mat44& m) { SetCurrentWorldMatrix(m); }
