#include "net/lounge_view.h"

#include "core/math.h"

namespace {
bool g_started = false;
struct PreviewCamera {
  float turn = 0.0f, side = 0.0f, height = 75.0f, distance = 0.0f;
};
PreviewCamera g_camera;
}  // namespace

void StartLoungeView() { g_started = true; }
void StopLoungeView() { g_started = false; }
bool IsLoungeViewStarted() { return g_started; }

void LoungeCharaRelease() {}
void LoungeCharaApplySetup(int, const FormHalf&, int, int, int, bool) {}
void LoungeCharaStartLoad(bool, int) {}
bool IsLoungeCharaActive() { return false; }
void LoungeCharaStep(float) {}
void LoungeCharaShowParts(bool) {}
void DrawLoungeChara(bool) {}
void LoungeCharaTurn(float delta) { g_camera.turn += delta; }
void SetLoungePreviewCamera(float height, float extraDistance) {
  g_camera.height = height;
  g_camera.distance = extraDistance;
}
void GetLoungeCameraMatrices(Mat44& view, Mat44& proj) {
  Mat44SetIdentity(view);
  Mat44SetIdentity(proj);
}
bool LoungeCharaPlayPose(const char*, const char*) { return false; }

CCatAsset* PreviewModelCat() { return nullptr; }
Vec4 PreviewModelPosition() { return Vec4(0.0f, 0.0f, 0.0f, 1.0f); }
bool PreviewJointMatrix(int, Mat44*) { return false; }

void PreviewCamSetSide(float side) { g_camera.side = side; }
void PreviewCamSetHeight(float height) { g_camera.height = height; }
void PreviewCamSetDistance(float distance) { g_camera.distance = distance; }
float PreviewCamGetSide() { return g_camera.side; }
float PreviewCamGetHeight() { return g_camera.height; }
float PreviewCamGetDistance() { return g_camera.distance; }
void PreviewCamReset() { g_camera = PreviewCamera{}; }
Vec4 PreviewCamEye() { return Vec4(0.0f, g_camera.height, 500.0f + g_camera.distance, 1.0f); }
