#include "net/lounge_view.h"

#include "core/math.h"

namespace {
bool g_started = false;
}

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
void LoungeCharaTurn(float) {}
void SetLoungePreviewCamera(float, float) {}
void GetLoungeCameraMatrices(Mat44& view, Mat44& proj) {
  Mat44SetIdentity(view);
  Mat44SetIdentity(proj);
}
bool LoungeCharaPlayPose(const char*, const char*) { return false; }
