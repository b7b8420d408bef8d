#pragma once
// The UI's one layout camera and the conversions between UI space (x right,
// y up, origin at the centre of the 960 x 544 virtual screen, one unit per
// pixel), normalised viewport coordinates and virtual-screen pixels.
// The camera looks from (0, 0, 1000) with an orthographic window of -480..480
// by 272..-272.
#include "core/math.h"

class CCamera;
class CMenuBaseUi;

void SetupUiCamera();
// Matrices and frustum; every frame in the system overlay's main update.
void UpdateUiCamera();
void ReleaseUiCamera();
CCamera* GetUiCamera();
void GetUiViewMatrix(Mat44& out);
void GetUiProjMatrix(Mat44& out);
// Hands the camera's matrices to the renderer's 3D-UI matrices.
void ApplyUiCameraMatrices();
void DrawWidgetWithUiCamera(CMenuBaseUi* widget);

// point x view x proj, divided by w: viewport (0, 0) top left, (1, 1) bottom
// right. A point whose clip w is 0 has no place on the screen: false, and
// `out` is left as it was. Writes x and y only.
bool ProjectToViewport(Vec4& out, const Vec4& point, const Mat44& view, const Mat44& proj);
// The same in virtual-screen pixels (x 960, y 544).
bool ProjectToScreen(Vec4& out, const Vec4& point, const Mat44& view, const Mat44& proj);
bool UiPosToScreen(const Vec4& point, float* outX, float* outY);
// Pixel (px, py) is UI point (px - 480, 272 - py, 0, 1).
void ScreenToUiPos(Vec4& out, const Vec4& pixel);
// local transformed by world, then by viewProj: (x, y) as above, z / w and
// w x 0.01. False (out unchanged) when the clip w is 0.
bool ProjectLocalToViewport(Vec4& out, const Vec4& local, const Mat44& world, const Mat44& viewProj);
// The renderer's current world matrix of the 2D and model draws.
void SetUiCurrentWorldMatrix(const Mat44& m);
